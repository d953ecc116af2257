#!/usr/bin/env python3
"""Writes the hostile inputs of the picture decoder's corpus (corpus/picture/). The seeds of the
admitted formats in the same folder were made with ImageMagick; these are built byte by byte so that
each says exactly what it claims."""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture")


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# A GIF whose screen and only image claim 65535 x 65535: 29 bytes.
gif = b"GIF89a" + struct.pack("<HHBBB", 0xFFFF, 0xFFFF, 0, 0, 0)
gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, 0xFFFF, 0xFFFF, 0)
gif += b"\x08\x02\x4C\x01\x00\x3B"
assert len(gif) == 29
write("bomb-65535x65535.gif", gif)

# A baseline TIFF claiming 100000 x 100000 grey pixels in one strip it does not hold.
entries = [
    (256, 4, 1, 100000),  # ImageWidth
    (257, 4, 1, 100000),  # ImageLength
    (258, 3, 1, 8),  # BitsPerSample
    (259, 3, 1, 1),  # Compression: none
    (262, 3, 1, 1),  # Photometric: black is zero
    (273, 4, 1, 130),  # StripOffsets
    (277, 3, 1, 1),  # SamplesPerPixel
    (278, 4, 1, 100000),  # RowsPerStrip
    (279, 4, 1, 0xFFFFFFF0),  # StripByteCounts
]
ifd = struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    ifd += struct.pack("<HHI", tag, kind, count)
    ifd += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
ifd += struct.pack("<I", 0)
tiff = b"II*\x00" + struct.pack("<I", 8) + ifd
tiff += b"\x00" * (138 - len(tiff))
write("bomb-100000x100000.tif", tiff)

# A PNG claiming 20000 x 20000 RGB pixels, with the first rows of them.
ihdr = struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0)
rows = zlib.compress(b"\x00" + b"\x00" * (20000 * 3), 9) [:-4]  # a stream that stops early
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", rows) + chunk(b"IEND", b"")
write("bomb-20000x20000.png", png)

# An icon of one 16 x 16 entry whose bitmap header claims more rows and colours than the 214 bytes
# hold: the kind of file that overran a buffer in an icon reader.
entry = struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, 40 + 152, 22)
header = struct.pack("<IiiHHIIiiII", 40, 16, 1024, 1, 32, 0, 0, 0, 0, 0, 0)
ico = struct.pack("<HHH", 0, 1, 1) + entry + header + b"\xAB" * 152
assert len(ico) == 214
write("overrun-214-bytes.ico", ico)

# An SVG that names local files; no reader of the program may open it at all.
write("references.svg", b'<svg xmlns="http://www.w3.org/2000/svg" '
      b'xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">'
      b'<image xlink:href="file:///etc/shadow" width="10" height="10"/></svg>\n')
