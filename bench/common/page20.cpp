/*
 * Builds a whole web site in memory: the HTML page is assembled in a loop that also makes a noise
 * PNG for each picture it names. Page and pictures are stored as complete HTTP responses keyed by
 * path, with the paths listed in load order.
 */
#include "bench/common/page20.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

#include "bench/common/data.h"

namespace bench {

namespace {

// A different picture per seed.
std::string NoisePng(uint64_t seed) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kPage20ImageSide, kPage20ImageSide);
    Random rng(seed);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Rows start `stride` bytes apart, which may exceed the 3 * 64 = 192 bytes of pixels, so only
    // those are written and row padding is left alone.
    for (int y = 0; y < kPage20ImageSide; ++y)
        for (int x = 0; x < 3 * kPage20ImageSide; ++x) pixels[y * stride + x] = static_cast<guchar>(rng.Next());
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
        std::fprintf(stderr, "bench: cannot make a PNG\n");
        std::exit(1);
    }
    g_object_unref(pixbuf);
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

}  // namespace

// Content-Length counts the body's bytes, so binary bodies with zero bytes pass whole.
std::string Response(const std::string& type, const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

Site MakePage20Site() {
    Site site;
    std::string html = "<html><head><title>Twenty pictures</title></head><body><h1>Twenty pictures</h1>\n";
    site.paths.push_back("/page.html");
    for (int i = 0; i < kPage20Images; ++i) {
        std::string name = "img/picture" + std::to_string(i) + ".png";
        html += "<p>Picture " + std::to_string(i) + "</p><img src=\"" + name + "\">\n";
        site.paths.push_back("/" + name);
        // The page names pictures relative to its own path, "img/picture0.png", while the key is
        // the absolute "/img/picture0.png" that is requested.
        site.responses["/" + name] = Response("image/png", NoisePng(0x5EED0100 + i));
    }
    html += "</body></html>\n";
    site.responses["/page.html"] = Response("text/html", html);
    return site;
}

}  // namespace bench
