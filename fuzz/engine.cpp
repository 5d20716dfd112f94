// The stand-in engines' rendering core on a page's bytes: decoded and bounded, laid out by
// litehtml in a shown window (style sheets, pictures, form controls, the scroll bar), drawn,
// its text, links and forms read and its forms submitted. The sheets and pictures it may
// ask for are a small fixed set answered at once from memory, among them sheets that import
// themselves or each other and a picture larger than the decoder's bound; any other name is
// missing. Each input must end (libFuzzer's -timeout) without a fault.
#include <gtk/gtk.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engines/core/page.h"
#include "engines/core/resource.h"
#include "engines/core/view.h"
#include "fuzz_check.h"

namespace {

std::string Picture(int width, int height, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    FUZZ_CHECK(pixbuf);
    gdk_pixbuf_fill(pixbuf, 0x3060c0ff);
    gchar* bytes = nullptr;
    gsize length = 0;
    FUZZ_CHECK(gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &length, type, nullptr, nullptr));
    std::string out(bytes, length);
    g_free(bytes);
    g_object_unref(pixbuf);
    return out;
}

// What the page may ask for, by the last part of its name.
const std::map<std::pair<std::string, standin::ResourceKind>, std::string>& Resources() {
    using standin::ResourceKind;
    static const auto* resources = [] {
        auto* r = new std::map<std::pair<std::string, ResourceKind>, std::string>;
        (*r)[{"a.css", ResourceKind::Stylesheet}] =
            "body { background: url(p.png) } p { margin: 1em; font: 12px serif } td { padding: 2px }\n"
            "div.f { float: left; width: 20px } .t { display: table } .c { display: table-cell }";
        (*r)[{"self.css", ResourceKind::Stylesheet}] = "@import url(self.css); p { color: red }";
        (*r)[{"b.css", ResourceKind::Stylesheet}] = "@import 'c.css'; b { font-size: 200% }";
        (*r)[{"c.css", ResourceKind::Stylesheet}] = "@import 'b.css'; i { font-size: 3000000px }";
        std::string png = Picture(8, 8, "png");
        (*r)[{"p.png", ResourceKind::Image}] = png;
        (*r)[{"p.png", ResourceKind::Stylesheet}] = png;  // a picture named as a sheet
        (*r)[{"p.jpg", ResourceKind::Image}] = Picture(16, 8, "jpeg");
        (*r)[{"cut.png", ResourceKind::Image}] = png.substr(0, png.size() / 2);
        (*r)[{"big.png", ResourceKind::Image}] = Picture(4100, 64, "png");  // decoded scaled down
        return r;
    }();
    return *resources;
}

class Host final : public standin::ViewHost {
public:
    void LinkActivated(const std::string&, const std::string&) override {}
    void FormSubmitted(const standin::Submission& submission) override {
        FUZZ_CHECK(submission.method == "GET" || submission.method == "POST");
    }
    standin::Resource* GetResource(const std::string& src, standin::ResourceKind kind) override {
        std::string name = src.substr(src.rfind('/') + 1);  // npos + 1: all of it
        auto known = Resources().find({name, kind});
        if (known == Resources().end()) return nullptr;
        auto& slot = asked_[{name, kind}];
        if (!slot) {
            slot = std::make_unique<standin::Resource>(src, src, kind, nullptr);
            slot->Append(known->second.data(), known->second.size());
            slot->Finish(true, 0);
        }
        return slot.get();
    }
    void Forget() { asked_.clear(); }

private:
    std::map<std::pair<std::string, standin::ResourceKind>, std::unique_ptr<standin::Resource>> asked_;
};

struct Engine {
    Host host;
    standin::View view{host};
    GtkWidget* window = nullptr;

    Engine() {
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(scrolled), view.Widget());
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_widget_show_all(window);
        Drain();
    }

    // What the main loop has to do: layouts, size changes, drawing. Bounded, so that a layout
    // that never settles shows as the time it takes, not as a loop of its own here.
    static void Drain() {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {}
            gdk_window_process_all_updates();
        }
    }
};

Engine& TheEngine() {
    static Engine* engine = [] {
        if (!gtk_init_check(nullptr, nullptr)) {
            fprintf(stderr, "fuzz_engine needs an X display (run it under xvfb-run)\n");
            exit(1);
        }
        return new Engine();
    }();
    return *engine;
}

}  // namespace

// No leak checks, as in the i386 sanitizer suite: GTK, Pango and fontconfig keep caches for
// the life of the process, and scanning their heap after every input took most of the run.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine& engine = TheEngine();
    auto page = standin::Page::Parse(reinterpret_cast<const char*>(data), size);
    engine.view.Render(*page);
    engine.view.Flush();
    Engine::Drain();
    std::string text = engine.view.Text();
    FUZZ_CHECK(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
    for (int i = 0; i < engine.view.LinkCount(); ++i) FUZZ_CHECK(engine.view.LinkHref(i));
    engine.view.HasAnchor("a");
    engine.view.ScrollToAnchor("a");
    for (int form = 0; form < engine.view.FormCount(); ++form) {
        engine.view.SetField(form, "q", "fuzz");
        engine.view.SetChecked(form, "c", nullptr, true);
        engine.view.SubmitForm(form, nullptr);
    }
    Engine::Drain();
    engine.view.Clear(false);
    engine.host.Forget();
    return 0;
}
