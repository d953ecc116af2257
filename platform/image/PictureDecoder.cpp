#include "platform/image/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <climits>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct Signature {
    PictureFormat format;
    const char* bytes;
    int length;
};

// Classic TIFF and BigTIFF, in both byte orders; BMP (a .dib file carries the same file header).
constexpr Signature kSignatures[] = {
    {PictureFormat::Jpeg, "\xFF\xD8\xFF", 3},
    {PictureFormat::Png, "\x89PNG\r\n\x1A\n", 8},
    {PictureFormat::Gif, "GIF87a", 6},
    {PictureFormat::Gif, "GIF89a", 6},
    {PictureFormat::Tiff, "II*\0", 4},
    {PictureFormat::Tiff, "MM\0*", 4},
    {PictureFormat::Tiff, "II+\0", 4},
    {PictureFormat::Tiff, "MM\0+", 4},
    {PictureFormat::Bmp, "BM", 2},
};

// The name of Qt's reader for each format. The reader is named, never guessed from the bytes, so no
// other reader (SVG, ICO, ...) is ever given them.
const char* readerName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::None:
        break;
    }
    return nullptr;
}

bool admissible(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxPictureSide &&
           size.height() <= MaxPictureSide && qint64(size.width()) * size.height() <= MaxPicturePixels;
}

// Qt's readers refuse on their own to allocate more than this for one picture: a second fence behind
// the header check, wide enough for the largest admitted picture at 16 bits per channel.
constexpr int kAllocationLimitMiB = int(MaxPicturePixels * 8 / (1024 * 1024)) + 1;

void setAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < kAllocationLimitMiB)
            QImageReader::setAllocationLimit(kAllocationLimitMiB);
    });
}

// libjpeg decodes a JPEG that ends early by filling the missing part with grey and says so only in a
// warning, so a cut-off photograph would load as a picture. Walks the segments up to the end marker
// instead; bytes after the end marker do not matter.
bool jpegIsComplete(const uchar* p, qsizetype n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    bool inScan = false;
    while (i < n) {
        if (inScan) {
            // Entropy-coded data: 0xFF 0x00 is a stuffed byte, 0xFF 0xD0..0xD7 a restart marker;
            // any other marker ends the scan.
            if (p[i] != 0xFF) {
                const void* mark = std::memchr(p + i, 0xFF, std::size_t(n - i));
                if (!mark)
                    return false;
                i = static_cast<const uchar*>(mark) - p;
            }
            if (i + 1 >= n)
                return false;
            const uchar next = p[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            if (next == 0xFF) {
                ++i;
                continue;
            }
            inScan = false;
        }
        if (p[i] != 0xFF) {
            // Stray bytes between segments, which libjpeg skips as well.
            ++i;
            continue;
        }
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const uchar marker = p[i++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (i + 2 > n)
            return false;
        const qsizetype length = (qsizetype(p[i]) << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (marker == 0xDA)
            inScan = true;
    }
    return false;
}

quint16 be16(const uchar* p) {
    return quint16((p[0] << 8) | p[1]);
}

quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

qint32 le32(const uchar* p) {
    return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
}

// The density of the JFIF segments before the first scan, converted as Qt's JPEG reader converts
// it: dots per inch or per centimetre to whole dots per metre; no unit states no resolution.
QSize jpegDotsPerMeter(const uchar* p, qsizetype n) {
    QSize dpm(0, 0);
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) {
            ++i;
            continue;
        }
        const uchar marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const qsizetype length = be16(p + i + 2);
        const uchar* data = p + i + 4;
        if (length < 2 || i + 2 + length > n)
            break;
        if (marker == 0xE0 && length - 2 >= 14 && std::memcmp(data, "JFIF\0", 5) == 0) {
            const int unit = data[7];
            const int x = be16(data + 8), y = be16(data + 10);
            if (unit == 1)
                dpm = QSize(int(100. * x / 2.54), int(100. * y / 2.54));
            else if (unit == 2)
                dpm = QSize(int(100. * x), int(100. * y));
            else
                dpm = QSize(0, 0);
        }
        i += 2 + length;
    }
    return dpm;
}

// The pHYs chunk before the pixels: a resolution in dots per metre, or none in any other unit.
QSize pngDotsPerMeter(const uchar* p, qsizetype n) {
    qsizetype i = 8;
    while (i + 8 <= n) {
        const quint32 length = be32(p + i);
        const uchar* type = p + i + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        if (qint64(length) > n - i - 12)
            break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9) {
            const uchar* data = p + i + 8;
            if (data[8] != 1)
                return {0, 0};
            const quint32 x = be32(data), y = be32(data + 4);
            return QSize(x <= quint32(INT_MAX) ? int(x) : 0, y <= quint32(INT_MAX) ? int(y) : 0);
        }
        i += 12 + qsizetype(length);
    }
    return {0, 0};
}

// The pixels per metre of a BMP's information header; the oldest header (12 bytes) has none.
QSize bmpDotsPerMeter(const uchar* p, qsizetype n) {
    if (n < 18 || le32(p + 14) < 40 || n < 46)
        return {0, 0};
    return QSize(le32(p + 38), le32(p + 42));
}

// A reader over the bytes that uses the format's own reader and no other.
class Reader {
public:
    Reader(const QByteArray& bytes, PictureFormat format) {
        setAllocationLimit();
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat(readerName(format));
        m_reader.setAutoDetectImageFormat(false);
        m_reader.setAutoTransform(false);
    }
    QImageReader* operator->() { return &m_reader; }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
};

} // namespace

PictureFormat pictureFormatOf(const QByteArray& bytes) {
    for (const Signature& s : kSignatures)
        if (bytes.size() >= s.length && std::memcmp(bytes.constData(), s.bytes, size_t(s.length)) == 0)
            return s.format;
    return PictureFormat::None;
}

PictureHeader readPictureHeader(const QByteArray& bytes) {
    const PictureFormat format = pictureFormatOf(bytes);
    if (format == PictureFormat::None)
        return {};
    Reader reader(bytes, format);
    const QSize size = reader->size();
    if (!admissible(size))
        return {};
    PictureHeader header{format, size};
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    header.resolutionRead = true;
    switch (format) {
    case PictureFormat::Jpeg:
        header.dotsPerMeter = jpegDotsPerMeter(p, bytes.size());
        break;
    case PictureFormat::Png:
        header.dotsPerMeter = pngDotsPerMeter(p, bytes.size());
        break;
    case PictureFormat::Bmp:
        header.dotsPerMeter = bmpDotsPerMeter(p, bytes.size());
        break;
    default:
        header.resolutionRead = false;
        break;
    }
    return header;
}

bool pictureIsComplete(const QByteArray& bytes) {
    return pictureFormatOf(bytes) != PictureFormat::Jpeg ||
           jpegIsComplete(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

QImage decodePicture(const QByteArray& bytes, const QSize& scaledSize) {
    const PictureFormat format = pictureFormatOf(bytes);
    if (format == PictureFormat::None)
        return {};
    if (!pictureIsComplete(bytes))
        return {};
    Reader reader(bytes, format);
    const QSize size = reader->size();
    if (!admissible(size))
        return {};
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty() && scaledSize != size;
    if (scaled) {
        if (!admissible(scaledSize))
            return {};
        reader->setScaledSize(scaledSize);
    }
    QImage image;
    if (!reader->read(&image) || image.isNull() || image.size() != (scaled ? scaledSize : size))
        return {};
    // Every kind of pixel a reader gives (16 bits or floating point per channel, grey, a palette)
    // becomes the 8-bit form that is shown, printed and handed to the picture operations.
    const QImage::Format shown = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != shown)
        image = image.convertToFormat(shown);
    return image;
}

} // namespace platform
