#pragma once
// Small pictures whose pixels are known, shared by the image tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>

namespace imagetest {

inline const QColor TopLeft{255, 0, 0};
inline const QColor TopRight{0, 255, 0};
inline const QColor BottomLeft{0, 0, 255};
inline const QColor BottomRight{255, 255, 255};

// Four solid quadrants of side/2 pixels in the colours above.
inline QImage quadrants(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    const int half = side / 2;
    QPainter p(&image);
    p.fillRect(0, 0, half, half, TopLeft);
    p.fillRect(half, 0, side - half, half, TopRight);
    p.fillRect(0, half, half, side - half, BottomLeft);
    p.fillRect(half, half, side - half, side - half, BottomRight);
    return image;
}

inline QImage solid(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red across, green down and a fine blue chequer: no two regions alike, so that any turn shows.
inline QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 2 ? 200 : 40));
    return image;
}

inline bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace imagetest
