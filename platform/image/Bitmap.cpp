#include "platform/image/Bitmap.h"

#include "platform/image/PictureDecoder.h"

#include <FreeImage.h>

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// FreeImage reports every oddity of a file it reads (unknown markers, short data) through one
// process-wide callback. Those are not the user's business; they stay visible on demand with
// QT_LOGGING_RULES="kestrova.image.debug=true".
Q_LOGGING_CATEGORY(lcImage, "kestrova.image", QtWarningMsg)

void DLL_CALLCONV freeImageMessage(FREE_IMAGE_FORMAT fif, const char* message) {
    qCDebug(lcImage) << "FreeImage" << int(fif) << (message ? message : "");
}

// Debian's FreeImage reads TIFF through the system libtiff, whose own handlers print straight to
// stderr (a line for every Exif tag it does not know, on every TIFF read). There is no libtiff header
// in the stack, so the two setters are looked up in the already loaded library.
using TiffHandler = void (*)(const char* module, const char* format, va_list args);
using TiffSetHandler = TiffHandler (*)(TiffHandler);

void tiffMessage(const char* module, const char* format, va_list args) {
    if (!lcImage().isDebugEnabled() || !format)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(lcImage) << "libtiff" << (module ? module : "") << text;
}

void quietenLibtiff() {
    for (const char* setter : {"TIFFSetWarningHandler", "TIFFSetErrorHandler"})
        if (void* symbol = dlsym(RTLD_DEFAULT, setter))
            reinterpret_cast<TiffSetHandler>(symbol)(tiffMessage);
}

void ensureFreeImage() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A no-op in the shared library on Linux, needed by a static one.
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(freeImageMessage);
        quietenLibtiff();
    });
}

// FreeImage_TagToString formats into one buffer of its own.
std::mutex g_tagTextMutex;

// A FreeImage picture holding the pixels of a decoded picture: 24 bits, or 32 when it has
// transparency, with its resolution and its text entries as comments.
FIBITMAP* fromDecoded(const QImage& decoded) {
    if (decoded.isNull())
        return nullptr;
    ensureFreeImage();
    const bool transparent = decoded.hasAlphaChannel();
    // In memory FreeImage keeps B, G, R (and A) per pixel, which on a little-endian machine are
    // exactly Qt's BGR888 and ARGB32.
    static_assert(FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR && Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    const QImage image = decoded.convertToFormat(transparent ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull())
        return nullptr;
    const int w = image.width();
    const int h = image.height();
    const int bpp = transparent ? 32 : 24;
    FIBITMAP* dib = FreeImage_Allocate(w, h, bpp);
    if (!dib)
        return nullptr;
    const size_t rowBytes = size_t(w) * size_t(bpp / 8);
    for (int y = 0; y < h; ++y) // FreeImage keeps the bottom row first
        std::memcpy(FreeImage_GetScanLine(dib, h - 1 - y), image.constScanLine(y), rowBytes);
    if (decoded.dotsPerMeterX() > 0 && decoded.dotsPerMeterY() > 0) {
        FreeImage_SetDotsPerMeterX(dib, unsigned(decoded.dotsPerMeterX()));
        FreeImage_SetDotsPerMeterY(dib, unsigned(decoded.dotsPerMeterY()));
    }
    for (const QString& key : decoded.textKeys()) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = decoded.text(key).toUtf8();
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib, k.constData(), v.constData());
    }
    return dib;
}

FREE_IMAGE_FORMAT saveFormat(const QString& fileName) {
    if (fileName.isEmpty())
        return FIF_UNKNOWN;
    ensureFreeImage();
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(QFile::encodeName(fileName).constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif) ||
        !FreeImage_FIFSupportsExportType(fif, FIT_BITMAP))
        return FIF_UNKNOWN;
    return fif;
}

int saveFlags(FREE_IMAGE_FORMAT fif) {
    return fif == FIF_JPEG ? 90 : 0; // JPEG quality; FreeImage's default is 75
}

QByteArray encodeOnce(FIBITMAP* dib, FREE_IMAGE_FORMAT fif) {
    QByteArray bytes;
    if (FIMEMORY* stream = FreeImage_OpenMemory()) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_SaveToMemory(fif, dib, stream, saveFlags(fif)) &&
            FreeImage_AcquireMemory(stream, &data, &size) && size > 0)
            bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        FreeImage_CloseMemory(stream);
    }
    return bytes;
}

// The file's bytes in the first depth that fif takes: the picture's own, then 24 bits, then 256
// colours. The depth test alone is not enough: JPEG "takes" 32 bits, but only as CMYK, and refuses a
// picture with transparency.
QByteArray encode(FIBITMAP* dib, FREE_IMAGE_FORMAT fif) {
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (FreeImage_FIFSupportsExportBPP(fif, int(bpp))) {
        QByteArray bytes = encodeOnce(dib, fif);
        if (!bytes.isEmpty())
            return bytes;
    }
    const bool takes24 = FreeImage_FIFSupportsExportBPP(fif, 24);
    const bool takes8 = FreeImage_FIFSupportsExportBPP(fif, 8);
    if (!takes24 && !takes8)
        return {};
    FIBITMAP* rgb = bpp == 24 ? dib : FreeImage_ConvertTo24Bits(dib);
    if (!rgb)
        return {};
    if (rgb != dib)
        FreeImage_CloneMetadata(rgb, dib);
    QByteArray bytes = takes24 && rgb != dib ? encodeOnce(rgb, fif) : QByteArray();
    if (bytes.isEmpty() && takes8) {
        if (FIBITMAP* palette = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT)) {
            FreeImage_CloneMetadata(palette, dib);
            bytes = encodeOnce(palette, fif);
            FreeImage_Unload(palette);
        }
    }
    if (rgb != dib)
        FreeImage_Unload(rgb);
    return bytes;
}

struct MetadataGroup {
    FREE_IMAGE_MDMODEL model;
    const char* name;
};

constexpr MetadataGroup kMetadataGroups[] = {
    {FIMD_COMMENTS, "Comments"},
    {FIMD_EXIF_MAIN, "Exif-Main"},
    {FIMD_EXIF_EXIF, "Exif"},
    {FIMD_EXIF_GPS, "GPS"},
    {FIMD_EXIF_MAKERNOTE, "MakerNote"},
    {FIMD_EXIF_INTEROP, "Interop"},
    {FIMD_IPTC, "IPTC"},
    {FIMD_XMP, "XMP"},
};

} // namespace

Bitmap::~Bitmap() {
    if (m_dib)
        FreeImage_Unload(m_dib);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : m_dib(std::exchange(other.m_dib, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        if (m_dib)
            FreeImage_Unload(m_dib);
        m_dib = std::exchange(other.m_dib, nullptr);
    }
    return *this;
}

Bitmap Bitmap::fromFile(const QString& fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return fromMemory(file.readAll());
}

Bitmap Bitmap::fromMemory(const QByteArray& bytes) {
    return fromImage(decodePicture(bytes));
}

Bitmap Bitmap::fromImage(const QImage& image) {
    return Bitmap(fromDecoded(image));
}

bool Bitmap::canSave(const QString& fileName) {
    return saveFormat(fileName) != FIF_UNKNOWN;
}

bool Bitmap::save(const QString& fileName) const {
    const FREE_IMAGE_FORMAT fif = saveFormat(fileName);
    if (!m_dib || fif == FIF_UNKNOWN)
        return false;
    const QByteArray bytes = encode(m_dib, fif);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

int Bitmap::width() const {
    return m_dib ? int(FreeImage_GetWidth(m_dib)) : 0;
}

int Bitmap::height() const {
    return m_dib ? int(FreeImage_GetHeight(m_dib)) : 0;
}

Bitmap Bitmap::clone() const {
    return Bitmap(m_dib ? FreeImage_Clone(m_dib) : nullptr);
}

bool Bitmap::replaceWith(FIBITMAP* dib) {
    if (!dib)
        return false;
    if (dib != m_dib) {
        FreeImage_CloneMetadata(dib, m_dib);
        FreeImage_Unload(m_dib);
        m_dib = dib;
    }
    return true;
}

bool Bitmap::rescale(int width, int height) {
    if (!m_dib || width <= 0 || height <= 0)
        return false;
    if (width == this->width() && height == this->height())
        return true;
    return replaceWith(FreeImage_Rescale(m_dib, width, height, FILTER_BILINEAR));
}

bool Bitmap::flipVertical() {
    return m_dib && FreeImage_FlipVertical(m_dib);
}

bool Bitmap::flipHorizontal() {
    return m_dib && FreeImage_FlipHorizontal(m_dib);
}

bool Bitmap::invert() {
    if (!m_dib)
        return false;
    if (FreeImage_GetBPP(m_dib) != 32)
        return FreeImage_Invert(m_dib);
    // FreeImage_Invert turns the alpha channel over too, which would make the opaque parts of a
    // transparent picture vanish.
    FIBITMAP* alpha = FreeImage_GetChannel(m_dib, FICC_ALPHA);
    if (!alpha)
        return false;
    const bool ok = FreeImage_Invert(m_dib) && FreeImage_SetChannel(m_dib, alpha, FICC_ALPHA);
    FreeImage_Unload(alpha);
    return ok;
}

bool Bitmap::adjustBrightness(double percentage) {
    return adjustColors(percentage, 0.0, 1.0);
}

bool Bitmap::adjustContrast(double percentage) {
    return adjustColors(0.0, percentage, 1.0);
}

bool Bitmap::adjustGamma(double gamma) {
    return adjustColors(0.0, 0.0, gamma);
}

bool Bitmap::adjustColors(double brightness, double contrast, double gamma) {
    if (!m_dib || !std::isfinite(brightness) || !std::isfinite(contrast) || !std::isfinite(gamma) ||
        brightness < -100.0 || brightness > 100.0 || contrast < -100.0 || contrast > 100.0 || gamma <= 0.0)
        return false;
    // FreeImage reports "nothing to do" as a failure.
    if (brightness == 0.0 && contrast == 0.0 && gamma == 1.0)
        return true;
    return FreeImage_AdjustColors(m_dib, brightness, contrast, gamma, FALSE);
}

bool Bitmap::rotate(double angle) {
    if (!m_dib || !std::isfinite(angle))
        return false;
    return replaceWith(FreeImage_Rotate(m_dib, angle, nullptr));
}

bool Bitmap::rotateSkew(double angle, double shiftX, double shiftY) {
    if (!m_dib || !std::isfinite(angle) || !std::isfinite(shiftX) || !std::isfinite(shiftY))
        return false;
    const double originX = width() / 2.0;
    const double originY = height() / 2.0;
    return replaceWith(FreeImage_RotateEx(m_dib, angle, shiftX, shiftY, originX, originY, TRUE));
}

QList<MetadataTag> Bitmap::metadata() const {
    QList<MetadataTag> tags;
    if (!m_dib)
        return tags;
    std::lock_guard lock(g_tagTextMutex);
    for (const MetadataGroup& group : kMetadataGroups) {
        FITAG* tag = nullptr;
        FIMETADATA* search = FreeImage_FindFirstMetadata(group.model, m_dib, &tag);
        if (!search)
            continue;
        do {
            const char* key = FreeImage_GetTagKey(tag);
            const char* value = FreeImage_TagToString(group.model, tag, nullptr);
            tags.append({QString::fromLatin1(group.name), QString::fromUtf8(key ? key : ""),
                         QString::fromUtf8(value ? value : "")});
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
    return tags;
}

QImage Bitmap::toQImage() const {
    if (!m_dib)
        return {};
    FIBITMAP* rgba = FreeImage_GetBPP(m_dib) == 32 ? m_dib : FreeImage_ConvertTo32Bits(m_dib);
    if (!rgba)
        return {};
    const int w = int(FreeImage_GetWidth(rgba));
    const int h = int(FreeImage_GetHeight(rgba));
    const bool transparent = FreeImage_IsTransparent(m_dib);
    QImage image(w, h, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!image.isNull()) {
        for (int y = 0; y < h; ++y) {
            // FreeImage keeps the bottom row first.
            const BYTE* src = FreeImage_GetScanLine(rgba, h - 1 - y);
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // B, G, R, A in memory is exactly a little-endian 0xAARRGGBB.
            std::memcpy(dst, src, size_t(w) * 4);
#else
            for (int x = 0; x < w; ++x, src += 4)
                dst[x] = qRgba(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE], src[FI_RGBA_ALPHA]);
#endif
            if (!transparent) {
                // RGB32 wants its unused byte at 0xFF; a 32-bit picture without transparency may hold
                // anything there.
                for (int x = 0; x < w; ++x)
                    dst[x] |= 0xFF000000u;
            }
        }
    }
    if (rgba != m_dib)
        FreeImage_Unload(rgba);
    if (!image.isNull() && FreeImage_GetDotsPerMeterX(m_dib) > 0 && FreeImage_GetDotsPerMeterY(m_dib) > 0) {
        image.setDotsPerMeterX(int(FreeImage_GetDotsPerMeterX(m_dib)));
        image.setDotsPerMeterY(int(FreeImage_GetDotsPerMeterY(m_dib)));
    }
    return image;
}

} // namespace platform
