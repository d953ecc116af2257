#pragma once
// The sizing rules by which photographs are shown and printed. Sides are in whatever unit the caller
// works in (pixels, dialog units, thousandths of an inch); fractions are cut off, and a side that would
// come out below 1 is 1, so that a very narrow picture still has something to show.

#include <QSize>

namespace platform {

// Fits a picture inside a frame without ever enlarging it, the width first: a picture wider than
// maxWidth becomes maxWidth wide with its height in proportion; then, when it is still higher than
// maxHeight, it becomes maxHeight high with its width in proportion.
// An empty picture gives 0 x 0; a frame without area leaves the picture as it is.
QSize fitInside(int width, int height, int maxWidth, int maxHeight);

// Fits a picture to a region by its shape: a wide picture takes the region's width, a tall one the
// region's height, the other side in proportion; a square one becomes as wide and as high as the
// region is wide. The other side is not compared with the region, so the result can stand out of it.
// A picture that already has exactly the region's size, an empty picture and a region without area
// keep their size.
QSize fitToRegion(int width, int height, int regionWidth, int regionHeight);

} // namespace platform
