#pragma once
// One picture held by FreeImage for the picture operations of the image control and for saving. It
// owns its FIBITMAP. Pictures are read by the picture decoder (PictureDecoder.h), never by FreeImage's
// own readers; a picture that could not be read is simply empty.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

struct FIBITMAP;

namespace platform {

// One metadata entry of a picture, as text. group is "Comments" for the text entries the decoder
// reads (a PNG's texts, a JPEG's comment); the other groups ("Exif-Main", "Exif", "GPS", "MakerNote",
// "Interop", "IPTC", "XMP") stay empty, since no reader of untrusted bytes fills them.
struct MetadataTag {
    QString group;
    QString key;
    QString value;
};

class Bitmap {
public:
    Bitmap() = default;
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // An empty picture when the file or the bytes cannot be read, are truncated, are no picture or
    // one that the decoder refuses.
    static Bitmap fromFile(const QString& fileName);
    static Bitmap fromMemory(const QByteArray& bytes);
    // The pixels of a decoded picture, in 24 bits (32 with transparency); empty for a null image.
    static Bitmap fromImage(const QImage& image);

    // Writes the picture as it is now, in the format that the file name's extension names. The file is
    // replaced only once the whole picture has been written.
    bool save(const QString& fileName) const;
    // Whether save() knows a format for the extension of fileName.
    static bool canSave(const QString& fileName);

    bool isNull() const { return m_dib == nullptr; }
    int width() const;
    int height() const;
    Bitmap clone() const;

    // Every operation returns false, and leaves the picture as it was, when it cannot be done.
    bool rescale(int width, int height); // bilinear filter
    bool flipVertical();                 // upside down: the top row becomes the bottom row
    bool flipHorizontal();               // mirrored left to right
    bool invert();                       // the colours; transparency stays as it is
    // Percentages from -100 to 100; gamma above 0, 1 leaving the picture as it is.
    bool adjustBrightness(double percentage);
    bool adjustContrast(double percentage);
    bool adjustGamma(double gamma);
    bool adjustColors(double brightness, double contrast, double gamma);
    // Degrees, around the centre; the picture grows to hold the turned picture.
    bool rotate(double angle);
    // Degrees around the centre, then shifted by shiftX and shiftY pixels; the size stays and the
    // uncovered parts are black.
    bool rotateSkew(double angle, double shiftX, double shiftY);

    QList<MetadataTag> metadata() const;

    // A copy for display: 32 bits, top row first (ARGB32 when the picture has transparency, else RGB32).
    QImage toQImage() const;

    FIBITMAP* handle() const { return m_dib; }

private:
    explicit Bitmap(FIBITMAP* dib) : m_dib(dib) {}
    // Takes a picture made from this one (nullptr when that failed) in place of this one.
    bool replaceWith(FIBITMAP* dib);

    FIBITMAP* m_dib = nullptr;
};

} // namespace platform
