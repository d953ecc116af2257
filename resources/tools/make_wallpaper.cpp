// Draws the frame's wallpaper: a dark slate gradient under faint contour lines, as on a topographic
// map. Run once by hand; the PNG it writes is kept in the source tree.
//
//   make_wallpaper <out.png> [width height]

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Hill {
    double x, y, height, spread;
};

// A smooth landscape over the unit height of the picture: a few hills and hollows on gentle waves.
double terrain(double x, double y) {
    // A gentle warp of the plane keeps the hills from looking like targets.
    const double wx = x + 0.06 * std::sin(3.1 * y + 0.4) + 0.03 * std::sin(7.7 * y + 1.3);
    const double wy = y + 0.06 * std::sin(2.7 * x + 1.1) + 0.03 * std::sin(6.9 * x + 0.2);
    x = wx;
    y = wy;
    static const Hill hills[] = {
        {0.32, 0.30, 0.80, 0.21},  {1.05, 0.62, 0.85, 0.26}, {0.62, 0.88, -0.55, 0.20},
        {1.42, 0.18, 0.60, 0.18},  {0.10, 0.85, 0.45, 0.25}, {1.30, 1.00, -0.40, 0.22},
        {0.80, 0.35, -0.30, 0.15}, {1.58, 0.70, 0.35, 0.16},
    };
    double h = 0.0;
    for (const Hill& hill : hills) {
        const double dx = x - hill.x;
        const double dy = y - hill.y;
        h += hill.height * std::exp(-(dx * dx + dy * dy) / (2.0 * hill.spread * hill.spread));
    }
    h += 0.18 * std::sin(2.1 * x + 1.3 * y) + 0.10 * std::sin(3.7 * x - 2.9 * y + 0.7) +
         0.05 * std::sin(7.3 * x + 5.1 * y + 1.9);
    return h;
}

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_wallpaper <out.png> [width height]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 1920;
    const int height = argc == 4 ? std::atoi(argv[3]) : 1200;
    if (width < 16 || height < 16) {
        std::fprintf(stderr, "make_wallpaper: size too small\n");
        return 2;
    }

    // The terrain on a grid one sample larger than the picture, so that each pixel has its gradient.
    const double scale = 1.0 / height;
    std::vector<double> field(static_cast<size_t>(width + 1) * (height + 1));
    for (int y = 0; y <= height; ++y)
        for (int x = 0; x <= width; ++x)
            field[static_cast<size_t>(y) * (width + 1) + x] = terrain(x * scale, y * scale);
    auto at = [&](int x, int y) { return field[static_cast<size_t>(y) * (width + 1) + x]; };

    const double levelsPerUnit = 9.0; // contour lines per unit of height
    const QColor top(0x24, 0x31, 0x43);
    const QColor bottom(0x10, 0x18, 0x24);
    const QColor glow(0x2e, 0x40, 0x58);
    const QColor ink(0x9c, 0xb8, 0xd6);

    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;

            // Base: a diagonal gradient, a soft light at the upper left, darker corners.
            const double d = smooth(0.65 * v + 0.35 * u);
            double r = mix(top.redF(), bottom.redF(), d);
            double g = mix(top.greenF(), bottom.greenF(), d);
            double b = mix(top.blueF(), bottom.blueF(), d);
            const double gx = (u - 0.28) * 1.6, gy = (v - 0.22) * 1.9;
            const double light = 0.55 * std::exp(-(gx * gx + gy * gy) * 2.2);
            r = mix(r, glow.redF(), light);
            g = mix(g, glow.greenF(), light);
            b = mix(b, glow.blueF(), light);
            const double cx = u - 0.5, cy = v - 0.5;
            const double vignette = 1.0 - 0.28 * smooth((cx * cx + cy * cy) * 2.4);
            r *= vignette;
            g *= vignette;
            b *= vignette;

            // Contour lines: distance in pixels to the nearest level, from the local slope.
            const double t = at(x, y) * levelsPerUnit;
            const double tx = at(x + 1, y) * levelsPerUnit - t;
            const double ty = at(x, y + 1) * levelsPerUnit - t;
            const double slope = std::max(std::sqrt(tx * tx + ty * ty), 1e-6);
            const double nearest = std::round(t);
            const double pixels = std::abs(t - nearest) / slope;
            const bool index = static_cast<long>(nearest) % 5 == 0;
            const double halfWidth = index ? 0.95 : 0.6;
            double alpha = std::clamp(halfWidth + 0.5 - pixels, 0.0, 1.0) * (index ? 0.085 : 0.05);
            // Where the lines crowd together they would read as a smudge: let them fade there.
            alpha *= std::clamp(2.0 - slope * 15.0, 0.0, 1.0);
            r = mix(r, ink.redF(), alpha);
            g = mix(g, ink.greenF(), alpha);
            b = mix(b, ink.blueF(), alpha);

            line[x] = qRgb(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
        }
    }

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG", 9)) {
        std::fprintf(stderr, "make_wallpaper: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
