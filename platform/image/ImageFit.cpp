#include "platform/image/ImageFit.h"

#include <algorithm>

namespace platform {
namespace {

// Integer arithmetic: a ratio taken in floating point can land just under a whole number
// (0.3 x 200 = 59.999...) and lose a pixel when its fraction is cut off.
int proportional(qint64 side, qint64 numerator, qint64 denominator) {
    return int(std::max<qint64>(1, side * numerator / denominator));
}

} // namespace

QSize fitInside(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    if (maxWidth <= 0 || maxHeight <= 0)
        return {width, height};
    int w = width;
    int h = height;
    if (w > maxWidth) {
        h = proportional(h, maxWidth, w);
        w = maxWidth;
    }
    // The second step works on the result of the first, as a square picture shows: 3000 x 3000 in
    // 2500 x 2000 goes to 2500 x 2500 and from there to 2000 x 2000.
    if (h > maxHeight) {
        w = proportional(w, maxHeight, h);
        h = maxHeight;
    }
    return {w, h};
}

QSize fitToRegion(int width, int height, int regionWidth, int regionHeight) {
    if (width <= 0 || height <= 0 || regionWidth <= 0 || regionHeight <= 0 ||
        (width == regionWidth && height == regionHeight))
        return {std::max(width, 0), std::max(height, 0)};
    if (width > height)
        return {regionWidth, proportional(regionWidth, height, width)};
    if (width == height)
        return {regionWidth, regionWidth};
    return {proportional(regionHeight, width, height), regionHeight};
}

} // namespace platform
