#include "platform/image/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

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
                ++i;
                continue;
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
    return {format, size};
}

QImage decodePicture(const QByteArray& bytes, const QSize& scaledSize) {
    const PictureFormat format = pictureFormatOf(bytes);
    if (format == PictureFormat::None)
        return {};
    if (format == PictureFormat::Jpeg &&
        !jpegIsComplete(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()))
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
