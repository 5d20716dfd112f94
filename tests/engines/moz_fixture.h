// The fixture of the Gecko stand-in's tests: a widget whose eight signals are logged in
// order, a temporary directory of files, and the main loop run until a load has ended. The
// page is shown by the web helper; what it shows is read through the page's own script.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "standin/gtkmozembed.h"
#include "support.h"
#include "tests/support/gstring.h"

namespace moztest {

using enginetest::Drain;
using enginetest::RunUntil;

// Built once, before main runs, and shared by all the sources that include this header. It holds
// the bytes of the image file, ready for Write or for a server's reply.
inline const std::string kRedPng = enginetest::MakePng(24, 24, 0xd02020);

// A null text is logged as "(null)", since a std::string cannot be made from a null pointer.
inline std::string TakeText(char* text) {
    std::string result = text ? text : "(null)";
    std::free(text);  // the engine's text is the caller's, to be freed with free()
    return result;
}

// RunUntil for conditions that change in another process or on a server's thread: the main
// loop wakes to look.
inline bool RunUntilPolled(const std::function<bool()>& done) {
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool result = RunUntil(done);
    g_source_remove(tick);
    return result;
}

// Runs the main loop for `ms` whatever happens: time for what should not come to show.
inline void RunFor(int ms) {
    bool over = false;
    g_timeout_add(ms, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &over);
    RunUntil([&] { return over; });
}

class MozTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every server here is on 127.0.0.1: no proxy of the caller's environment in between.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        gchar* dir = g_dir_make_tmp("standin-moz-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        dir_ = dir;
        g_free(dir);
        Write("sample.html", enginetest::ReadFixture("sample.html"));
        Write("images/red.png", kRedPng);
        embed_ = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), "");
        ASSERT_NE(standin_moz_get_helper_pid(), 0) << "the web helper did not start";
    }

    void TearDown() override {
        for (GtkWidget* window : windows_) gtk_widget_destroy(window);
        Drain();
        std::filesystem::remove_all(dir_);
        // Later tests get a session with no cookies of this one.
        standin_moz_clear_data();
    }

    // Connects the eight signals as the viewer does and logs them (prefix tells widgets apart).
    GtkMozEmbed* Track(GtkMozEmbed* embed, const std::string& prefix) {
        gpointer data = this;
        GtkObject* object = GTK_OBJECT(embed);
        g_object_set_data_full(G_OBJECT(embed), "test-prefix", g_strdup(prefix.c_str()), g_free);
        struct Signal {
            const char* name;
            GtkSignalFunc handler;
        };
        const Signal signals[] = {
            {"open_uri", GTK_SIGNAL_FUNC(OnOpenUri)},   {"visibility", GTK_SIGNAL_FUNC(OnVisibility)},
            {"title", GTK_SIGNAL_FUNC(OnTitle)},        {"progress", GTK_SIGNAL_FUNC(OnProgress)},
            {"net_start", GTK_SIGNAL_FUNC(OnNetStart)}, {"net_stop", GTK_SIGNAL_FUNC(OnNetStop)},
            {"location", GTK_SIGNAL_FUNC(OnLocation)},  {"new_window", GTK_SIGNAL_FUNC(OnNewWindow)},
        };
        for (const Signal& s : signals)
            EXPECT_NE(0u, gtk_signal_connect_full(object, s.name, s.handler, nullptr, data, nullptr, 0, 0)) << s.name;
        return embed;
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = std::filesystem::path(dir_) / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a load can open it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string FileUrl(const std::string& name) const { return "file://" + dir_ + "/" + name; }

    GtkWidget* Show(GtkMozEmbed* embed, int width = 640, int height = 720) {
        GtkWidget* window = enginetest::ShowInWindow(GTK_WIDGET(embed), width, height);
        windows_.push_back(window);
        return window;
    }

    // Runs the main loop until the main widget's next load has ended (each call waits for one
    // more "net_stop" than the calls before, so a load that ended early still counts).
    bool WaitLoad() {
        // The target grows by one with every call: the third call waits for stops_ to reach 3 and
        // returns at once if it already has. The result is also false when the main widget is
        // loading again by then.
        int target = ++waited_;
        return RunUntil([&] { return stops_ >= target; }) && !standin_moz_is_loading(embed_);
    }

    // Loads `url` into the main widget and waits for its "net_stop"; the log starts afresh.
    bool Load(const std::string& url) {
        log_.clear();
        gtk_moz_embed_load_url(embed_, url.c_str());
        return WaitLoad();
    }

    // Compares whole entries, prefix included, so "net_stop" counts the main widget's only as long
    // as other widgets have a prefix.
    int Count(const std::string& entry) const {
        int n = 0;
        for (const std::string& e : log_) n += e == entry;
        return n;
    }

    std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        // The swap leaves the log empty, so later counts start afresh. stops_ is kept apart from
        // it, so taking the log does not upset WaitLoad.
        log.swap(log_);
        return log;
    }

    // The log without its "progress" entries: how many there are is the engine's business.
    std::vector<std::string> Milestones() const {
        std::vector<std::string> kept;
        for (const std::string& e : log_)
            if (e.rfind("progress:", 0) != 0) kept.push_back(e);
        return kept;
    }

    std::vector<std::string> Progress() const {
        std::vector<std::string> progress;
        for (const std::string& e : log_)
            if (e.rfind("progress:", 0) == 0) progress.push_back(e);
        return progress;
    }

    std::string Location() { return TakeText(gtk_moz_embed_get_location(embed_)); }
    std::string Title() { return TakeText(gtk_moz_embed_get_title(embed_)); }
    std::string Text(GtkMozEmbed* embed) { return testsupport::TakeGString(standin_moz_get_text(embed)); }
    std::string Script(GtkMozEmbed* embed, const std::string& script) {
        return testsupport::TakeGString(standin_moz_run_script(embed, script.c_str()));
    }
    // The natural widths of the page's pictures, 0 for one that did not decode: "[24,0]".
    std::string Pictures(GtkMozEmbed* embed) {
        return Script(embed, "[...document.images].map(i => i.complete ? i.naturalWidth : -1)");
    }

    // The handlers are static because GTK calls plain C functions; the data pointer given in Track
    // leads back to the fixture.
    static MozTest* Self(gpointer data) { return static_cast<MozTest*>(data); }
    static std::string Prefix(GtkMozEmbed* embed) {
        // The widget must have gone through Track, as the string is made from the stored pointer
        // without a null check.
        return static_cast<const char*>(g_object_get_data(G_OBJECT(embed), "test-prefix"));
    }
    static gint OnOpenUri(GtkMozEmbed* embed, const char* uri, gpointer data) {
        MozTest* t = Self(data);
        t->log_.push_back(Prefix(embed) + "open_uri:" + uri);
        // A true result refuses the load. While refuse_ is unset, nothing is refused.
        return t->refuse_ && t->refuse_(uri);
    }
    static void OnVisibility(GtkMozEmbed* embed, gboolean visible, gpointer data) {
        Self(data)->log_.push_back(Prefix(embed) + "visibility:" + (visible ? "1" : "0"));
    }
    static void OnTitle(GtkMozEmbed* embed, gpointer data) {
        Self(data)->log_.push_back(Prefix(embed) + "title:" + TakeText(gtk_moz_embed_get_title(embed)));
    }
    static void OnProgress(GtkMozEmbed* embed, gint cur, gint max, gpointer data) {
        Self(data)->log_.push_back(Prefix(embed) + "progress:" + std::to_string(cur) + "/" + std::to_string(max));
    }
    static void OnNetStart(GtkMozEmbed* embed, gpointer data) {
        Self(data)->log_.push_back(Prefix(embed) + "net_start");
    }
    static void OnNetStop(GtkMozEmbed* embed, gpointer data) {
        MozTest* t = Self(data);
        t->log_.push_back(Prefix(embed) + "net_stop");
        // Only the main widget's loads count, so one ending in a popup cannot satisfy WaitLoad.
        if (embed == t->embed_) ++t->stops_;
    }
    static void OnLocation(GtkMozEmbed* embed, gpointer data) {
        Self(data)->log_.push_back(Prefix(embed) + "location:" + TakeText(gtk_moz_embed_get_location(embed)));
    }
    static void OnNewWindow(GtkMozEmbed* embed, GtkMozEmbed** slot, guint mask, gpointer data) {
        MozTest* t = Self(data);
        // Logged before the slot is overwritten, as the entry tells whether it already held a
        // widget. Without newWindow_ the slot becomes null.
        t->log_.push_back(Prefix(embed) + "new_window:" + std::to_string(mask) + (*slot ? " slot set" : ""));
        *slot = t->newWindow_ ? t->newWindow_() : nullptr;
    }

    std::string dir_;
    GtkMozEmbed* embed_ = nullptr;
    int stops_ = 0;
    int waited_ = 0;
    std::vector<GtkWidget*> windows_;
    std::vector<std::string> log_;
    std::function<bool(const std::string&)> refuse_;
    std::function<GtkMozEmbed*()> newWindow_;
};

}  // namespace moztest
