#pragma once
// The one way in for the bytes of a picture that came from outside (a photograph stored in the
// database, a file the user picked): every window that shows, prints or edits a photograph decodes it
// here. Only JPEG, PNG, GIF, TIFF and BMP are admitted, recognised by their first bytes and never by a
// file name; the header is read first, and a picture too large to hold is refused before any of its
// pixels is decoded. The pixels are decoded by Qt's image readers and come out in 8 bits per channel,
// whatever the file held (16 bits, floating point, a palette, grey).
//
// A refused picture is no picture: the caller treats it as bytes the image library cannot read.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform {

enum class PictureFormat { None, Jpeg, Png, Gif, Tiff, Bmp };

// The largest picture admitted: at most this many pixels, and no side longer than MaxPictureSide.
constexpr qint64 MaxPicturePixels = 100'000'000;
constexpr int MaxPictureSide = 30'000;

struct PictureHeader {
    PictureFormat format = PictureFormat::None;
    QSize size; // in pixels
    // The resolution the file states, in dots per metre as the decoded picture carries it; 0 where
    // the file states none. Read for JPEG (its JFIF density), PNG and BMP; for the other formats
    // resolutionRead is false and only decoding the picture tells it.
    QSize dotsPerMeter{0, 0};
    bool resolutionRead = false;

    // False for bytes that are no admitted picture, a header that cannot be read, or a picture too
    // large to admit.
    bool isValid() const { return format != PictureFormat::None; }
};

// The admitted format that the bytes begin like; None for anything else (SVG, ICO, text, ...).
PictureFormat pictureFormatOf(const QByteArray& bytes);

// The picture's format, size and (where the header tells it) resolution from its header alone: no
// pixel is decoded.
PictureHeader readPictureHeader(const QByteArray& bytes);

// False for a JPEG whose bytes end before its end marker (libjpeg would fill the rest with grey);
// true for every other picture.
bool pictureIsComplete(const QByteArray& bytes);

// The picture, ARGB32 when it has transparency and RGB32 otherwise, with the resolution the file
// gives. With a valid scaledSize it comes out at that size (a JPEG is then decoded at a reduced scale
// where it can be, which needs far less memory). A null image when the bytes are refused, cut short
// or damaged.
QImage decodePicture(const QByteArray& bytes, const QSize& scaledSize = QSize());

} // namespace platform
