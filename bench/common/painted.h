// When a page counts as shown, for the first-paint benchmarks: the same test on both sides
// (the widget's window in the i386 program, the native peer's own window), on pixels read
// back from the X server. The sample site's first page opens with a large black heading at
// the top left: dark letters on white. Before it is drawn that corner is a new window's black,
// the socket's grey or an empty view's white, none of which is both.
// Header only: the native peer is a project of its own.
#pragma once

namespace bench {

// The corner of the view that is read, in pixels from its top left.
constexpr int kProbeWidth = 400;
constexpr int kProbeHeight = 80;
// The heading's letters make some thousands of dark pixels, a stray border a few dozen; the
// page around them is white.
constexpr int kProbeDarkPixels = 300;
constexpr int kProbeWhitePercent = 60;

// `pixels`: rows of `stride` bytes, `channels` (3 or 4) bytes a pixel, red first.
inline bool ShowsHeading(const unsigned char* pixels, int width, int height, int stride, int channels) {
    int dark = 0, white = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + y * stride + x * channels;
            dark += p[0] < 96 && p[1] < 96 && p[2] < 96;
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        }
    return dark >= kProbeDarkPixels && white * 100 >= kProbeWhitePercent * width * height;
}

}  // namespace bench
