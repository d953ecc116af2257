#include "platform/image/Bitmap.h"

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

// libjpeg decodes a JPEG that ends early by filling the missing part with grey and says so only
// in a warning, so a cut-off photograph would load as a picture. Walks the segments up to the end
// marker instead; bytes after the end marker do not matter.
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

// Every picture is kept as a plain 24-bit bitmap, or 32 bits when it has transparency, so that all
// operations (which FreeImage offers for some depths only) apply to whatever was loaded.
FIBITMAP* standardise(FIBITMAP* dib) {
    if (!dib)
        return nullptr;
    if (!FreeImage_HasPixels(dib) || FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0) {
        FreeImage_Unload(dib);
        return nullptr;
    }
    auto replace = [&dib](FIBITMAP* converted) {
        if (converted && converted != dib)
            FreeImage_CloneMetadata(converted, dib);
        if (converted != dib)
            FreeImage_Unload(dib);
        dib = converted;
    };
    if (FreeImage_GetImageType(dib) != FIT_BITMAP)
        replace(FreeImage_ConvertToStandardType(dib, TRUE));
    if (!dib)
        return nullptr;
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (bpp == 32)
        return dib;
    if (FreeImage_IsTransparent(dib))
        replace(FreeImage_ConvertTo32Bits(dib));
    else if (bpp != 24)
        replace(FreeImage_ConvertTo24Bits(dib));
    return dib;
}

FIBITMAP* decode(const QByteArray& bytes, const QString& fileName) {
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<DWORD>::max()))
        return nullptr;
    ensureFreeImage();
    // FreeImage only reads from the memory stream; the bytes outlive it.
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                            DWORD(bytes.size()));
    if (!stream)
        return nullptr;
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(stream, 0);
    if (fif == FIF_UNKNOWN && !fileName.isEmpty())
        fif = FreeImage_GetFIFFromFilename(QFile::encodeName(fileName).constData());
    FIBITMAP* dib = nullptr;
    if (fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fif) &&
        (fif != FIF_JPEG || jpegIsComplete(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size())))
        dib = FreeImage_LoadFromMemory(fif, stream, 0);
    FreeImage_CloseMemory(stream);
    return standardise(dib);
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
    return Bitmap(decode(file.readAll(), fileName));
}

Bitmap Bitmap::fromMemory(const QByteArray& bytes) {
    return Bitmap(decode(bytes, QString()));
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
    return image;
}

} // namespace platform
