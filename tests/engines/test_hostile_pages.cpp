// Pages built to hurt the engine: each gets a bounded time and a defined picture, never a
// blocked window, a stack overflow or a crash. The time each took is printed (not checked:
// speed belongs to the benchmarks) so that a regression shows in the log.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "standin/gtkhtml3.h"
#include "support.h"
#include "tests/support/gstring.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;

// A 1-bit grey PNG of any size, made row by row so that a picture of gigapixels costs its
// compressed size only.
std::string MakeHugePng(unsigned width, unsigned height) {
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xff);
        std::string body = type + data;
        out += body;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
        return out;
    };
    std::string header;
    for (unsigned v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    std::string row(1 + (width + 7) / 8, '\xff');
    row[0] = 0;
    z_stream z = {};
    deflateInit(&z, 6);
    std::string compressed;
    char buffer[1 << 16];
    for (unsigned y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(y < height ? &row[0] : nullptr);
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            compressed.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

class HostilePageTest : public ::testing::Test {
public:
    void SetUp() override {
        html_ = GTK_HTML(gtk_html_new());
        scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled_), GTK_WIDGET(html_));
        g_signal_connect(html_, "url_requested", G_CALLBACK(OnUrl), this);
        window_ = enginetest::ShowInWindow(scrolled_, 640, 480);
    }
    void TearDown() override {
        gtk_widget_destroy(window_);
        Drain();
    }

    // Answered inside the handler, as the viewer does.
    static void OnUrl(GtkHTML*, const gchar* url, GtkHTMLStream* stream, gpointer self) {
        HostilePageTest* t = static_cast<HostilePageTest*>(self);
        ++t->requests_;
        const std::string& bytes = t->picture_;
        for (size_t at = 0; at < bytes.size(); at += 1 << 20)
            gtk_html_stream_write(stream, bytes.data() + at, std::min<size_t>(1 << 20, bytes.size() - at));
        gtk_html_stream_close(stream, bytes.empty() ? GTK_HTML_STREAM_ERROR : GTK_HTML_STREAM_OK);
        (void)url;
    }

    std::string Text() {
        return testsupport::TakeGString(standin_html3_get_text(html_));
    }

    // The width and height the page was laid out to.
    void PageSize(guint* width, guint* height) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(html_));
        gtk_layout_get_size(GTK_LAYOUT(children->data), width, height);
        g_list_free(children);
    }

    // The height the page was laid out to, which must be no wider than the window.
    guint HeightInWindow() {
        guint width = 0, height = 0;
        PageSize(&width, &height);
        EXPECT_LE(width, 700u);
        return height;
    }

    GtkHTML* html_ = nullptr;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::string picture_;
    int requests_ = 0;
};

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Tables `levels` deep, each with its number in a cell before the cell holding the next.
std::string NestedTables(int levels) {
    std::string page;
    for (int i = 1; i <= levels; ++i) page += "<table border=1><tr><td>" + std::to_string(i) + "</td><td>";
    return page + "deep" + Repeat("</td></tr></table>", levels) + "<p>after</p>";
}

// How many of NestedTables' levels the page text shows as tables: their number ends a cell.
int TableLevelsShown(const std::string& text, int levels) {
    int shown = 0;
    for (int i = 1; i <= levels; ++i)
        if (text.find("\n" + std::to_string(i) + "\t") != std::string::npos ||
            text.rfind(std::to_string(i) + "\t", 0) == 0)
            ++shown;
    return shown;
}

TEST_F(HostilePageTest, EachGetsABoundedTimeAndADefinedPicture) {
    struct Case {
        const char* label;
        std::function<std::string()> page;
        std::function<std::string()> picture;  // what every picture request gets
        int requests;                          // pictures the page asks for
        std::function<void(HostilePageTest&)> check;
        double bound = 0;  // seconds it must finish in (0: the guards above only)
    };
    const Case cases[] = {
        {"a 10 MB word without a break", [] { return "<p>" + std::string(10 << 20, 'x') + "</p><p>after</p>"; },
         nullptr, 0,
         [](HostilePageTest& t) {
             // Cut at the page limit and wrapped in pieces: as wide as the window, many lines tall.
             EXPECT_GT(t.HeightInWindow(), 10000u);
             EXPECT_EQ(t.Text().compare(0, 4, "xxxx"), 0);
         }},
        {"10 000 pictures in one paragraph",
         [] {
             std::string page = "<p>";
             for (int i = 0; i < 10000; ++i) page += "<img src='p" + std::to_string(i) + ".png'> ";
             return page + "</p><p>after</p>";
         },
         [] { return enginetest::MakePng(10, 10, 0x3060c0); }, 10000,
         [](HostilePageTest& t) {
             ASSERT_EQ(standin_html3_get_image_count(t.html_), 10000);
             StandinImageInfo last = {};
             ASSERT_TRUE(standin_html3_get_image(t.html_, 9999, &last));
             EXPECT_EQ(last.state, STANDIN_IMAGE_SHOWN);
             EXPECT_EQ(last.width, 10);
             guint width = 0, height = 0;
             t.PageSize(&width, &height);
             EXPECT_GT(height, 10000u / 40 * 10);  // wrapped onto many lines, none on another
             EXPECT_NE(t.Text().find("after"), std::string::npos);
         }},
        {"100 000 nested elements",
         [] { return Repeat("<div>", 100000) + "deep text" + Repeat("</div>", 100000) + "<p>after</p>"; }, nullptr, 0,
         [](HostilePageTest& t) {
             std::string text = t.Text();
             EXPECT_NE(text.find("deep text"), std::string::npos);
             EXPECT_NE(text.find("after"), std::string::npos);
         }},
        {"a 20000 x 20000 PNG", [] { return std::string("<img src='huge.png' alt='huge'><p>after</p>"); },
         [] { return MakeHugePng(20000, 20000); }, 1,
         [](HostilePageTest& t) {
             StandinImageInfo info = {};
             ASSERT_TRUE(standin_html3_get_image(t.html_, 0, &info));
             EXPECT_EQ(info.state, STANDIN_IMAGE_SHOWN);
             EXPECT_EQ(info.width, 20000);  // laid out at its natural size, decoded smaller
             EXPECT_EQ(info.height, 20000);
         }},
        {"12 nested tables", [] { return NestedTables(12); }, nullptr, 0,
         [](HostilePageTest& t) { EXPECT_EQ(TableLevelsShown(t.Text(), 12), 8); }, 20},
        {"1 000 nested tables", [] { return NestedTables(1000); }, nullptr, 0,
         [](HostilePageTest& t) {
             // Fewer levels: the deeper content would cost too much laid out in eight.
             std::string text = t.Text();
             int levels = TableLevelsShown(text, 1000);
             EXPECT_GE(levels, 1);
             EXPECT_LT(levels, 8);
             EXPECT_NE(text.find("1000"), std::string::npos);  // past the nesting bound: text
             EXPECT_NE(text.find("deep"), std::string::npos);
             EXPECT_NE(text.find("after"), std::string::npos);
         },
         20},
        {"1 000 nested CSS table cells",
         [] {
             return "<style>div { display: table-cell }</style>" + Repeat("<div>", 1000) + "deep" +
                    Repeat("</div>", 1000) + "<p>after</p>";
         },
         nullptr, 0,
         [](HostilePageTest& t) {
             std::string text = t.Text();
             EXPECT_NE(text.find("deep"), std::string::npos);
             EXPECT_NE(text.find("after"), std::string::npos);
         },
         20},
        {"10 000 floats of different sizes",
         [] {
             std::string page;
             for (int i = 0; i < 10000; ++i)
                 page += std::string("<div style='float:") + (i % 2 ? "left" : "right") +
                         ";width:" + std::to_string(5 + i % 37) + "px;height:" + std::to_string(5 + i % 23) +
                         "px'></div>";
             return page + "<p>after</p>";
         },
         nullptr, 0,
         [](HostilePageTest& t) {
             // Floated, all of them would fit in a few thousand pixels; the ones after the
             // bound stand one under the other.
             EXPECT_GT(t.HeightInWindow(), 100000u);
             EXPECT_NE(t.Text().find("after"), std::string::npos);
         },
         20},
        {"a 300 MB page",
         [] { return "<title>big</title>" + Repeat("<p>words of a very long page</p>\n", 300u * 1000 * 1000 / 33); },
         nullptr, 0,
         [](HostilePageTest& t) {
             std::string text = t.Text();
             EXPECT_EQ(text.compare(0, 26, "words of a very long page\n"), 0);
             // Cut where the layout engine's share of memory is used up: not 300 megabytes.
             EXPECT_LT(text.size(), 4u << 20);
             EXPECT_GT(text.size(), 512u << 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        picture_ = c.picture ? c.picture() : std::string();
        requests_ = 0;
        std::string page = c.page();
        auto start = std::chrono::steady_clock::now();
        gtk_html_load_from_string(html_, page.data(), static_cast<gint>(page.size()));
        std::string().swap(page);
        ASSERT_TRUE(RunUntil([&] { return requests_ >= c.requests; }));
        Drain();
        c.check(*this);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ hostile  ] %-36s %.2f s\n", c.label, seconds);
        if (c.bound > 0) {
            EXPECT_LT(seconds, c.bound);
        }
        gtk_html_load_from_string(html_, "", 0);
        Drain();
    }
}

}  // namespace
