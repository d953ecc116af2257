// Fuzz target: the picture decoder on any bytes, then what the program does with a picture it
// admitted: the handoff to FreeImage, a rescale, and the copy back for display.

#include "platform/image/Bitmap.h"
#include "platform/image/ImageFit.h"
#include "platform/image/PictureDecoder.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image readers are plugins, which want an application object to be found.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers' complaints about damaged input are the point of the exercise, not news.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::PictureHeader header = platform::readPictureHeader(bytes);
    if (!header.isValid())
        return 0;
    // At a reduced size, the way the preview and the report ask for it.
    const QSize small = platform::fitInside(header.size.width(), header.size.height(), 64, 48);
    platform::decodePicture(bytes, small);
    const QImage image = platform::decodePicture(bytes);
    if (image.isNull())
        return 0;
    platform::Bitmap bitmap = platform::Bitmap::fromImage(image);
    bitmap.rescale(std::max(1, bitmap.width() / 2), std::max(1, bitmap.height() / 2));
    bitmap.toQImage();
    return 0;
}
