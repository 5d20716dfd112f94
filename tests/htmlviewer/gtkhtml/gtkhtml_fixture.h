// Drives a GtkHTML viewer control through the loaded htmlviewer.so, with one GtkHTML
// stand-in on the library path (CTest runs every test once with generation 3 and once with
// generation 2), in a real window under X. Records the control's events in order.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "standin/hooks.h"
#include "tests/htmlviewer/control/control_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/stock_server.h"
#include "tests/support/temp_dir.h"

namespace gtkhtmltest {

using controltest::gEventLog;
using controltest::Show;

// The stand-in's test hooks for the generation the viewer opened, called on the engine widget
// (the GtkHTML widget or the HtmlView).
struct Engine {
    int generation = 0;
    gchar* (*get_text)(void*) = nullptr;
    int (*link_count)(void*) = nullptr;
    gboolean (*click_link)(void*, const char*) = nullptr;
    gboolean (*set_field)(void*, int, const char*, const char*) = nullptr;
    gboolean (*submit_form)(void*, int, const char*) = nullptr;
    int (*form_count)(void*) = nullptr;
    int (*image_count)(void*) = nullptr;
    gboolean (*get_image)(void*, int, StandinImageInfo*) = nullptr;

    // False (with the reason) unless the library of `generation` is loaded with every hook.
    bool Resolve(int generation, std::string* missing);
};

// The generation the library path offers, from the command line (0: not given).
extern int gExpectedGeneration;
// A host whose sockets report a closed connection only through the last error code (102),
// never through the closed event: the client must stop reading on the code alone.
extern bool gClosedOnlyByErrorCode;

// Whether the page text shows `part`.
inline bool Shows(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "127.0.0.1:port", a URL's server without a scheme.
inline std::string HostPort(int port) { return "127.0.0.1:" + std::to_string(port); }

// A small PNG of the given size, as file bytes.
std::string PngBytes(int width, int height);

class GtkHTMLControl : public controltest::ControlFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    int Generation() const { return engine_.generation; }

    // A page of the temporary site, written now, as its file URL.
    std::string FilePage(std::string const& relative, std::string const& html) {
        return "file://" + site_.Write(relative, html);
    }

    // The viewer's location, as GetLocation gives it ("<nil>" for none); the reference it
    // comes with is given back.
    std::string Location();

    // The engine's view of the page.
    std::string Text();
    // Clicks the link with that href, as a user would, and lets the view settle.
    bool Click(const std::string& href);
    bool Submit(int form, const std::vector<std::pair<std::string, std::string>>& fields);
    std::vector<StandinImageInfo> Images();
    // Runs the main loop until it is idle: engine work that comes from idle sources is done.
    void Settle();

    // How far the view is scrolled down, in pixels.
    double ScrollTop();
    // Makes the control instance_ in a window of its own, with the recording handlers (also
    // after a test destroyed the first one).
    void OpenViewer();

    // The three events of a load that was neither cancelled nor refused.
    static std::vector<std::string> Loaded(const std::string& url) {
        return {"CancelLoad " + url, "DocumentBegin " + url, "DocumentComplete " + url};
    }

    testsupport::TempDir site_;
    testhost::Host::Balance before_{};
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* html_ = nullptr;   // the engine widget inside the scrolled window
    Engine engine_;
};

}  // namespace gtkhtmltest
