// Pages built to hurt the engine: each gets a bounded time and a defined picture, never a
// blocked window, a stack overflow or a crash. The time each took is printed (not checked:
// speed belongs to the benchmarks) so that a regression shows in the log.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/resource.h"
#include "failing_new.h"
#include "standin/gtkhtml2.h"
#include "standin/gtkhtml3.h"
#include "support.h"
#include "tests/support/gstring.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;

std::string PngChunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xff);
    std::string body = type + data;
    out += body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
    return out;
}

// A small picture of `size` bytes: a private chunk that decoders pass over makes up the rest.
std::string PaddedPng(size_t size) {
    std::string png = enginetest::MakePng(10, 10, 0x30c060);
    const size_t afterHeader = 8 + 25;  // the signature and IHDR
    size_t padding = size - png.size() - 12;
    return png.substr(0, afterHeader) + PngChunk("prVt", std::string(padding, 'p')) + png.substr(afterHeader);
}

// A 1-bit grey PNG of any size, made row by row so that a picture of gigapixels costs its
// compressed size only.
std::string MakeHugePng(unsigned width, unsigned height) {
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
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", compressed) +
           PngChunk("IEND", "");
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

    std::string Text() { return testsupport::TakeGString(standin_html3_get_text(html_)); }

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
        // The same depth behind markup a careless reading of tags would pass through whole.
        {"100 000 nested elements after a style element opened past the depth bound",
         [] { return Repeat("<div>", 500) + "<style>" + Repeat("<div>", 100000) + "deep text<p>after</p>"; },
         nullptr, 0, [](HostilePageTest& t) { EXPECT_NE(t.Text().find("deep text"), std::string::npos); }},
        {"100 000 nested elements inside a tag with a quote in an attribute name",
         [] { return "<i a'b>" + Repeat("<div>", 100000) + "deep text<p x='>after</p>"; }, nullptr, 0,
         [](HostilePageTest& t) { EXPECT_NE(t.Text().find("deep text"), std::string::npos); }},
        {"100 000 nested elements after a comment ended by --!>",
         [] { return "<!-- a --!>" + Repeat("<div>", 100000) + "deep text<p>after</p>-->"; }, nullptr, 0,
         [](HostilePageTest& t) { EXPECT_NE(t.Text().find("deep text"), std::string::npos); }},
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


// --- both GtkHTML stand-ins, driven alike ---

// Runs the main loop until nothing is left to do; false when it is still busy after 20 s
// (a page laid out again and again).
bool Settles() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (g_main_context_iteration(nullptr, FALSE)) continue;
        gdk_window_process_all_updates();
        gdk_flush();
        if (!g_main_context_pending(nullptr)) return true;
    }
    return false;
}

// One stand-in in a scrolled window set up as the viewer sets it up. Each resource is answered
// inside the request handler from `files`, by its name after the page's base; a name that is
// not there fails.
class Stand {
public:
    virtual ~Stand() { gtk_widget_destroy(window_); }
    virtual void Load(const std::string& base, const std::string& page) = 0;
    virtual std::string Text() = 0;
    virtual int Layouts() = 0;
    virtual int Images() = 0;
    virtual StandinImageInfo Image(int index) = 0;

    void ScrollToEnd() {
        GtkAdjustment* v =
            gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(gtk_bin_get_child(GTK_BIN(window_))));
        gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v));
    }
    // Form controls on the page that are shown (mapped) now.
    int ShownControls() {
        GList* inner = gtk_container_get_children(GTK_CONTAINER(engine_));
        GList* controls = gtk_container_get_children(GTK_CONTAINER(inner->data));
        int shown = 0;
        for (GList* c = controls; c; c = c->next) shown += gtk_widget_get_mapped(GTK_WIDGET(c->data)) ? 1 : 0;
        g_list_free(controls);
        g_list_free(inner);
        return shown;
    }

    std::map<std::string, std::string> files;
    std::string others;  // the answer for every name not in `files`; none when empty
    int requests = 0;
    bool hold = false;  // streams stay open after their bytes until CloseHeld()
    virtual void CloseHeld() = 0;

protected:
    void Show(GtkWidget* engine) {
        engine_ = engine;
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(scrolled), engine);
        window_ = enginetest::ShowInWindow(scrolled, 640, 480);
    }
    // Writes the answer for `url` in pieces; false when there is none.
    template <typename Write>
    bool Answer(const std::string& url, Write write) {
        ++requests;
        std::string name = url.compare(0, base_.size(), base_) == 0 ? url.substr(base_.size()) : url;
        auto found = files.find(name);
        if (found == files.end() && others.empty()) return false;
        const std::string& bytes = found != files.end() ? found->second : others;
        for (size_t at = 0; at < bytes.size(); at += 1 << 20)
            write(bytes.data() + at, std::min<size_t>(1 << 20, bytes.size() - at));
        return true;
    }

    std::string base_;
    GtkWidget* engine_ = nullptr;
    GtkWidget* window_ = nullptr;
};

class Html3Stand final : public Stand {
public:
    Html3Stand() : html_(GTK_HTML(gtk_html_new())) {
        g_signal_connect(html_, "url_requested", G_CALLBACK(OnUrl), this);
        Show(GTK_WIDGET(html_));
    }
    ~Html3Stand() override { CloseHeld(); }
    void Load(const std::string& base, const std::string& page) override {
        base_ = base;
        gtk_html_set_base(html_, base.c_str());
        gtk_html_load_from_string(html_, page.data(), static_cast<gint>(page.size()));
    }
    std::string Text() override { return testsupport::TakeGString(standin_html3_get_text(html_)); }
    int Layouts() override { return standin_html3_get_layout_count(html_); }
    int Images() override { return standin_html3_get_image_count(html_); }
    StandinImageInfo Image(int index) override {
        StandinImageInfo info = {};
        EXPECT_TRUE(standin_html3_get_image(html_, index, &info));
        return info;
    }

private:
    static void OnUrl(GtkHTML* html, const gchar* url, GtkHTMLStream* stream, gpointer self) {
        Html3Stand* stand = static_cast<Html3Stand*>(self);
        bool found =
            stand->Answer(url, [&](const char* data, size_t size) { gtk_html_stream_write(stream, data, size); });
        if (stand->hold)
            stand->held_.push_back(stream);
        else
            gtk_html_stream_close(stream, found ? GTK_HTML_STREAM_OK : GTK_HTML_STREAM_ERROR);
        (void)html;
    }
    void CloseHeld() override {
        for (GtkHTMLStream* stream : held_) gtk_html_stream_close(stream, GTK_HTML_STREAM_OK);
        held_.clear();
    }

    GtkHTML* html_;
    std::vector<GtkHTMLStream*> held_;
};

class Html2Stand final : public Stand {
public:
    Html2Stand() : view_(HTML_VIEW(html_view_new())), document_(html_document_new()) {
        g_signal_connect(document_, "request_url", G_CALLBACK(OnRequest), this);
        Show(GTK_WIDGET(view_));
        html_view_set_document(view_, document_);
    }
    ~Html2Stand() override {
        CloseHeld();
        g_object_unref(document_);
    }
    void Load(const std::string& base, const std::string& page) override {
        base_ = base;
        html_document_open_stream(document_, "text/html");
        html_document_write_stream(document_, page.data(), static_cast<gint>(page.size()));
        html_document_close_stream(document_);
    }
    std::string Text() override { return testsupport::TakeGString(standin_html2_get_text(view_)); }
    int Layouts() override { return standin_html2_get_layout_count(view_); }
    int Images() override { return standin_html2_get_image_count(view_); }
    StandinImageInfo Image(int index) override {
        StandinImageInfo info = {};
        EXPECT_TRUE(standin_html2_get_image(view_, index, &info));
        return info;
    }

private:
    // The viewer resolves what the document asks for against the page's address.
    static void OnRequest(HtmlDocument*, const gchar* url, HtmlStream* stream, gpointer self) {
        Html2Stand* stand = static_cast<Html2Stand*>(self);
        std::string name = url;
        if (name.find(':') == std::string::npos) name = stand->base_ + name;
        stand->Answer(
            name, [&](const char* data, size_t size) { html_stream_write(stream, data, static_cast<guint>(size)); });
        if (stand->hold)
            stand->held_.push_back(stream);
        else
            html_stream_close(stream);
    }
    void CloseHeld() override {
        for (HtmlStream* stream : held_) html_stream_close(stream);
        held_.clear();
    }

    HtmlView* view_;
    std::vector<HtmlStream*> held_;
    HtmlDocument* document_;
};

struct StandKind {
    const char* label;
    std::unique_ptr<Stand> (*make)();
} const kStands[] = {
    {"GtkHTML 3", [] { return std::unique_ptr<Stand>(new Html3Stand); }},
    {"GtkHTML 2", [] { return std::unique_ptr<Stand>(new Html2Stand); }},
};

const char* const kBases[] = {"file:///site/", "http://127.0.0.1:8080/site/"};

bool Shows(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A paragraph per sheet name that the sheet of that name hides.
std::string Marked(int from, int to) {
    std::string page;
    for (int i = from; i <= to; ++i)
        page += "<p class=s" + std::to_string(i) + ">shown s" + std::to_string(i) + ".</p>";
    return page;
}

std::string Hides(int i) { return ".s" + std::to_string(i) + " { display: none }\n"; }

// Sheets that import each other in circles or very deep: each is read at most once on a
// chain, and a chain ends after 16 sheets; the page keeps every sheet that was read.
TEST(HostileSheets, ImportCyclesAndDeepChainsEnd) {
    struct Case {
        const char* label;
        std::string page;
        std::map<std::string, std::string> files;
        std::function<void(const std::string& text)> check;
    };
    auto chain = [](int length, int importsEach) {
        std::map<std::string, std::string> files;
        for (int i = 1; i <= length; ++i) {
            std::string next = "@import \"s" + std::to_string(i + 1) + ".css\";\n";
            std::string sheet;
            for (int k = 0; k < importsEach; ++k) sheet += next;
            files["s" + std::to_string(i) + ".css"] = sheet + Hides(i);
        }
        return files;
    };
    const Case cases[] = {
        {"a sheet importing itself",
         "<link rel=stylesheet href=s1.css>" + Marked(1, 1) + "<p>after</p>",
         {{"s1.css", "@import url(s1.css);\n" + Hides(1)}},
         [](const std::string& text) { EXPECT_FALSE(Shows(text, "shown s1")) << text; }},
        {"A -> B -> A",
         "<style>@import 's1.css';</style>" + Marked(1, 2) + "<p>after</p>",
         {{"s1.css", "@import 's2.css';\n" + Hides(1)}, {"s2.css", "@import 's1.css' screen;\n" + Hides(2)}},
         [](const std::string& text) {
             EXPECT_FALSE(Shows(text, "shown s1")) << text;
             EXPECT_FALSE(Shows(text, "shown s2")) << text;
         }},
        {"a chain of 40 sheets", "<style>@import url('s1.css');</style>" + Marked(1, 40) + "<p>after</p>", chain(40, 1),
         [](const std::string& text) {
             EXPECT_FALSE(Shows(text, "shown s16.")) << text;
             EXPECT_TRUE(Shows(text, "shown s17.")) << text;
             EXPECT_TRUE(Shows(text, "shown s40.")) << text;
         }},
        {"each sheet importing the next twice, 30 deep",
         "<link rel=stylesheet href=s1.css>" + Marked(1, 30) + "<p>after</p>", chain(30, 2),
         [](const std::string& text) {
             EXPECT_FALSE(Shows(text, "shown s16.")) << text;
             EXPECT_TRUE(Shows(text, "shown s17.")) << text;
         }},
    };
    for (const StandKind& kind : kStands) {
        for (const char* base : kBases) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(kind.label) + ", " + base + ": " + c.label);
                std::unique_ptr<Stand> stand = kind.make();
                stand->files = c.files;
                auto start = std::chrono::steady_clock::now();
                stand->Load(base, c.page);
                ASSERT_TRUE(Settles());
                std::string text = stand->Text();
                EXPECT_TRUE(Shows(text, "after")) << text;
                c.check(text);
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("[ hostile  ] %-10s %-48s %.2f s\n", kind.label, c.label, seconds);
            }
        }
    }
}

// Pages whose layout once ran away: each settles (the main loop goes idle) after a few
// layouts, whatever the page asks for.
TEST(HostileLayouts, EachPageSettles) {
    struct Case {
        const char* label;
        std::function<std::string()> page;
        int layouts;  // at most, for the page and the scroll bar it brings or not
        std::function<void(Stand&)> check;
    };
    auto inputs = [](int count) {
        std::string page = "<form>";
        for (int i = 0; i < count; ++i) page += "<input name=f" + std::to_string(i) + "> ";
        return page + "</form><p>after</p>";
    };
    auto shows = [](const char* part) {
        return [part](Stand& stand) {
            std::string text = stand.Text();
            EXPECT_TRUE(Shows(text, part)) << text.substr(0, 200);
        };
    };
    const Case cases[] = {
        {"a font of 2 097 152 px", [] { return std::string("<p style='font-size: 2097152px'>W</p><p>after</p>"); }, 3,
         shows("after")},
        {"a font of 2 000 000 000 px",
         [] { return std::string("<p style='font-size: 2000000000px'>W</p><p>after</p>"); }, 3, shows("after")},
        {"a font of 100 000 000 pt",
         [] { return std::string("<h1 style='font-size: 100000000pt'>W</h1><p>after</p>"); }, 3, shows("after")},
        {"70 KB of style and one input, fitting the window",
         [] { return "<style>" + Repeat("p.unused { color: red }\n", 3000) + "</style><input><p>after</p>"; }, 3,
         shows("after")},
        {"a page taller than the window only while no scroll bar narrows it",
         [] {
             return std::string(
                 "<body style='margin: 0'><img src=wide.png style='width: 100%; display: block'>"
                 "<p style='position: absolute; top: 0'>after</p>");
         },
         6, shows("after")},
        {"10 000 inputs", [&] { return inputs(10000); }, 3,
         [](Stand& stand) {
             // The controls in view are shown, wherever the view is, and not the others.
             for (int end = 0; end < 2; ++end) {
                 if (end) stand.ScrollToEnd();
                 ASSERT_TRUE(Settles());
                 int shown = stand.ShownControls();
                 EXPECT_GT(shown, 20) << (end ? "at the end" : "at the top");
                 EXPECT_LT(shown, 1000) << (end ? "at the end" : "at the top");
             }
             EXPECT_TRUE(Shows(stand.Text(), "after"));
         }},
    };
    for (const StandKind& kind : kStands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.label) + ": " + c.label);
            std::unique_ptr<Stand> stand = kind.make();
            stand->files["wide.png"] = enginetest::MakePng(1000, 760, 0x808080);
            enginetest::WarningCounter counter;
            auto start = std::chrono::steady_clock::now();
            stand->Load(kBases[0], c.page());
            ASSERT_TRUE(Settles());
            EXPECT_EQ(counter.warnings() + counter.criticals(), 0) << counter.last();
            EXPECT_LE(stand->Layouts(), c.layouts);
            EXPECT_GE(stand->Layouts(), 1);
            c.check(*stand);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[ hostile  ] %-10s %-48s %.2f s, %d layouts\n", kind.label, c.label, seconds,
                        stand->Layouts());
        }
    }
}

// Many large pictures share one budget: the raw bytes of those still arriving and the pixels
// of those decoded. What has no room is shown broken; the page stays and the rest of it shows.
TEST(HostilePictures, APageResourcesShareOneBudget) {
    const size_t kHuge = 4000;  // a 1-bit picture of 2 KB that decodes to 48 MB or more
    struct Case {
        const char* label;
        int pictures;
        std::function<std::string()> picture;
        bool hold;  // every picture's bytes arrive before the first is complete
        std::function<void(int shown, int broken)> check;
    };
    const Case cases[] = {
        {"60 pictures of 4000 x 4000", 60, [&] { return MakeHugePng(kHuge, kHuge); }, false,
         [&](int shown, int broken) {
             EXPECT_GE(shown, 1);
             EXPECT_LE(shown * kHuge * kHuge * 3, standin::kPageResourceBytes);
             EXPECT_EQ(shown + broken, 60);
         }},
        {"24 pictures of 30 MB, one after another", 24, [] { return PaddedPng(30u << 20); }, false,
         [](int shown, int broken) {
             // Decoded, a picture keeps its pixels only.
             EXPECT_EQ(shown, 24);
             EXPECT_EQ(broken, 0);
         }},
        {"24 pictures of 30 MB, all at once", 24, [] { return PaddedPng(30u << 20); }, true,
         [](int shown, int broken) {
             EXPECT_EQ(static_cast<size_t>(shown), standin::kPageResourceBytes / (30u << 20));
             EXPECT_EQ(shown + broken, 24);
         }},
    };
    for (const StandKind& kind : kStands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.label) + ": " + c.label);
            std::unique_ptr<Stand> stand = kind.make();
            std::string page;
            for (int i = 0; i < c.pictures; ++i) page += "<img src=p" + std::to_string(i) + ".png alt=x> ";
            stand->others = c.picture();
            stand->hold = c.hold;
            auto start = std::chrono::steady_clock::now();
            stand->Load(kBases[1], page + "<p>after</p>");
            ASSERT_TRUE(RunUntil([&] { return stand->requests >= c.pictures; }));
            stand->CloseHeld();
            ASSERT_TRUE(Settles());
            int shown = 0, broken = 0;
            for (int i = 0; i < stand->Images(); ++i) {
                StandinImageInfo info = stand->Image(i);
                shown += info.state == STANDIN_IMAGE_SHOWN ? 1 : 0;
                broken += info.state == STANDIN_IMAGE_BROKEN ? 1 : 0;
            }
            c.check(shown, broken);
            EXPECT_TRUE(Shows(stand->Text(), "after"));
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[ hostile  ] %-10s %-48s %.2f s, %d shown\n", kind.label, c.label, seconds, shown);
        }
    }
}

// Memory that runs out inside the engine (here: every allocation of 1 MiB or more fails)
// ends in the engine: the page that could not be made is empty, the picture broken, and the
// next page shows as usual.
TEST(HostileMemory, MemoryRunningOutEndsInTheEngine) {
    struct Case {
        const char* label;
        std::string page;
        std::function<void(Stand&)> check;
    };
    const Case cases[] = {
        {"a page of 4 MB", "<pre>" + std::string(4 << 20, 'x') + "</pre><p>after</p>",
         [](Stand& stand) { EXPECT_FALSE(Shows(stand.Text(), "after")); }},
        {"a picture of 4 MB", "<img src=big.png alt=big><p>after</p>",
         [](Stand& stand) {
             EXPECT_TRUE(Shows(stand.Text(), "after"));
             ASSERT_EQ(stand.Images(), 1);
             EXPECT_EQ(stand.Image(0).state, STANDIN_IMAGE_BROKEN);
         }},
    };
    for (const StandKind& kind : kStands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.label) + ": " + c.label);
            std::unique_ptr<Stand> stand = kind.make();
            stand->files["big.png"] = PaddedPng(4u << 20);
            enginetest::FailAllocationsFrom(1u << 20);
            stand->Load(kBases[0], c.page);
            bool settled = Settles();
            enginetest::FailAllocationsFrom(0);
            ASSERT_TRUE(settled);
            c.check(*stand);
            stand->Load(kBases[0], "<p>the next page</p><img src=big.png>");
            ASSERT_TRUE(Settles());
            EXPECT_TRUE(Shows(stand->Text(), "the next page"));
            EXPECT_EQ(stand->Image(0).state, STANDIN_IMAGE_SHOWN);
        }
    }
}

}  // namespace
