// plughost view, run as a user runs it: headless, on the bundled sample site.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;   // standard output and error together
};

Outcome Plughost(const std::string& args) {
    Outcome r;
    std::string command = std::string(PLUGHOST_PATH) + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string TempPng(const char* name) {
    return std::string(testing::TempDir()) + "/" + name + "-" + std::to_string(getpid()) + ".png";
}

// Distinct colours in a sample of the image's pixels.
size_t Colours(GdkPixbuf* image) {
    std::set<uint32_t> seen;
    const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
    const guchar* px = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            const guchar* p = px + y * stride + x * channels;
            seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    return seen.size();
}

}  // namespace

TEST(ViewCommand, ShowsTheSampleSiteHeadlessAndSavesTheWindow) {
    const std::string png = TempPng("site");
    Outcome r = Plughost("view " SAMPLE_SITE "/index.html --size 640x480 --timeout 30 --screenshot " + png);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("DocumentBegin file://"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DocumentComplete file://"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TitleChanged Sample site"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("DocumentBegin"), r.out.find("DocumentComplete"));

    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), &error);
    ASSERT_NE(image, nullptr) << (error ? error->message : "no image");
    EXPECT_EQ(gdk_pixbuf_get_width(image), 640);
    EXPECT_EQ(gdk_pixbuf_get_height(image), 480);
    EXPECT_GT(Colours(image), 10u) << "text, images and the form make many colours";
    g_object_unref(image);
    unlink(png.c_str());
}

TEST(ViewCommand, ClearErrors) {
    struct Row {
        const char* label;
        const char* args;
        int status;
        const char* says;
    } rows[] = {
        {"no target", "view", 2, "usage: plughost view"},
        {"unknown option", "view x.html --colour red", 2, "unknown option --colour"},
        {"unknown backend", "view x.html --backend lynx", 2, "unknown backend"},
        {"missing file", "view /nonexistent/page.html --screenshot /tmp/never.png", 1, "no such file: /nonexistent/page.html"},
        {"unreachable server", "view http://127.0.0.1:1/ --screenshot /tmp/never.png", 1, "cannot connect to 127.0.0.1:1"},
        {"unknown command", "browse x", 2, "unknown command"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Outcome r = Plughost(row.args);
        EXPECT_EQ(r.status, row.status) << r.out;
        EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    }
}
