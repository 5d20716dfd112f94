// The Gecko stand-in: a current engine in the web helper, shown in the widget's socket. Loads
// from files and from an HTTP server on 127.0.0.1, its signals in order, links through
// "open_uri", the engine's history, streamed content, scripts, modern layout read off the
// screen, new windows, typing through the socket, and resizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "moz_fixture.h"
#include "tests/support/http_server.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;
using moztest::kRedPng;
using moztest::MozTest;
using moztest::RunFor;
using moztest::RunUntilPolled;
using moztest::TakeText;

// The signals of one load after its "open_uri": "net_start", the location before any
// progress, progress in percent up to 100 before "net_stop", and one title in between.
::testing::AssertionResult IsLoad(const std::vector<std::string>& log, const std::string& url,
                                  const std::string& title) {
    // Adds the whole signal log to the reason, one entry per line, so a failed check shows the
    // order that arrived and not just the entry it stopped at.
    auto failure = [&](const std::string& why) {
        ::testing::AssertionResult r = ::testing::AssertionFailure() << why << "; signals:";
        for (const std::string& e : log) r << "\n  " << e;
        return r;
    };
    size_t i = 0;
    // A leading "open_uri:" is skipped but not required, so the same check serves history moves,
    // which load without it. Tests that care about it compare the front of the log themselves.
    if (i < log.size() && log[i].rfind("open_uri:", 0) == 0) ++i;
    // Requiring four entries from i on keeps log[i + 1] and log[log.size() - 2] in range below.
    // With an "open_uri:" in front, i is 1 and the log needs at least five.
    if (i + 4 > log.size() || log[i] != "net_start") return failure("net_start first");
    if (log[i + 1] != "location:" + url) return failure("then the location");
    if (log.back() != "net_stop") return failure("net_stop last");
    // The last entry before "net_stop" may be the final progress or the title, since the title can
    // come after 100 percent. That 100 percent was reported at all is checked after the loop.
    if (log[log.size() - 2] != "progress:100/100" && log[log.size() - 2] != "title:" + title)
        return failure("progress up to 100 of 100 before net_stop");
    int titles = 0, progress = 0;
    // Starts behind "net_start" and the location and stops short of "net_stop", so a second start,
    // stop or location falls through to "unexpected".
    for (size_t j = i + 2; j + 1 < log.size(); ++j) {
        // "progress:" has 9 characters and "/100" has 4, so a size above 13 means at least one
        // character of percent: "progress:5/100" has 14 and passes, "progress:/100" has 13 and
        // fails. A title other than the expected one is rejected here too, not just left
        // uncounted.
        if (log[j] == "title:" + title)
            ++titles;
        else if (log[j].rfind("progress:", 0) == 0 && log[j].size() > 13 && log[j].substr(log[j].size() - 4) == "/100")
            ++progress;
        else
            return failure("unexpected " + log[j]);
    }
    if (titles != 1) return failure("one title");
    if (progress == 0 || std::find(log.begin(), log.end(), "progress:100/100") == log.end())
        return failure("progress up to 100 of 100");
    return ::testing::AssertionSuccess();
}

TEST_F(MozTest, FilePageLoadsOnceRealizedWithTheSignalsInOrder) {
    std::string url = FileUrl("sample.html");
    EXPECT_EQ(Location(), "(null)");
    EXPECT_EQ(Title(), "(null)");
    gtk_moz_embed_load_url(embed_, url.c_str());
    // Runs the main loop for a fixed time, because the absence of a signal gives nothing to wait
    // for. Even "open_uri" must hold back until the widget is realized.
    RunFor(100);
    EXPECT_TRUE(log_.empty());  // not realized yet: the URL waits
    Show(embed_);
    ASSERT_TRUE(WaitLoad());
    ASSERT_FALSE(log_.empty());
    // Checked apart from IsLoad, which would also accept a log without the "open_uri".
    EXPECT_EQ(log_[0], "open_uri:" + url);
    EXPECT_TRUE(IsLoad(log_, url, "Sample page"));
    EXPECT_EQ(Location(), url);
    EXPECT_EQ(Title(), "Sample page");
    std::string text = Text(embed_);
    EXPECT_NE(text.find("Stand-in sample"), std::string::npos) << text;
    EXPECT_NE(text.find("script text must not show"), std::string::npos) << "this engine runs the page's scripts";
    // The red square twice (once scaled by its attributes), the missing one broken.
    EXPECT_EQ(Pictures(embed_), "[24,0,24]");

    EXPECT_EQ(standin_moz_get_history_length(embed_), 1);
    EXPECT_FALSE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));
    EXPECT_FALSE(enginetest::SaveScreenshot(windows_[0], "gecko-sample").empty());
}

TEST_F(MozTest, HttpPageFollowsLinksThroughOpenUriAndKeepsHistory) {
    testsupport::HttpServer server;
    // The links are relative to /docs/ while the picture's path starts at the server's root, so
    // both ways of resolving an address are exercised.
    const std::string index =
        "<title>Served</title><p>From the server <img src='/img.png'>"
        " <a href='second.html'>second</a> <a href='refused.html'>refused</a></p>";
    server.Page("/docs/index.html", index);
    server.Page("/img.png", kRedPng, "image/png");
    server.Page("/docs/second.html", "<title>Second</title><p>the second page</p>");
    server.Page("/docs/other.html", "<title>Other</title><p>another page</p>");
    // True from this callback refuses the address. Just the one link contains "refused", so the
    // other loads in this test pass through the same handler unhindered.
    refuse_ = [](const std::string& uri) { return uri.find("refused") != std::string::npos; };
    Show(embed_);
    std::string first = server.Url("/docs/index.html");
    ASSERT_TRUE(Load(first));
    EXPECT_TRUE(IsLoad(log_, first, "Served"));
    std::vector<std::string> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    // 31 is the length of the whole request line with its line end, so path and protocol version
    // are both compared in full.
    EXPECT_EQ(requests[0].compare(0, 31, "GET /docs/index.html HTTP/1.1\r\n"), 0) << requests[0];
    // The leading line break makes the match start at a header's beginning. The port belongs in
    // Host because it is not HTTP's default one.
    EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    EXPECT_EQ(server.Count("/img.png"), 1);
    EXPECT_EQ(Pictures(embed_), "[24]");

    // Refused by the handler: nothing else happens.
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, "refused.html"));
    // First waits for the click to arrive as a signal, then keeps running for a while, so that a
    // load started in spite of the refusal would show up in the log and in the server's count.
    ASSERT_TRUE(RunUntil([&] { return !log_.empty(); }));
    RunFor(300);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:" + server.Url("/docs/refused.html")});
    EXPECT_EQ(Location(), first);
    EXPECT_EQ(server.Count("/docs/refused.html"), 0);

    // Allowed: resolved against the page and loaded.
    std::string second = server.Url("/docs/second.html");
    // The log starts empty here because TakeLog above emptied it, which is what lets the front of
    // the log be this click's "open_uri".
    ASSERT_TRUE(standin_moz_click_link(embed_, "second.html"));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.front(), "open_uri:" + second);
    EXPECT_TRUE(IsLoad(log_, second, "Second"));
    EXPECT_NE(Text(embed_).find("the second page"), std::string::npos);
    EXPECT_TRUE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));

    // History moves load again, with the load signals and no "open_uri".
    log_.clear();
    // The history is now index.html, second.html with the second one current. Going back moves the
    // index to 0 and keeps both entries, so forward becomes possible.
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.front(), "net_start");
    EXPECT_TRUE(IsLoad(log_, first, "Served"));
    EXPECT_EQ(standin_moz_get_history_index(embed_), 0);
    EXPECT_FALSE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_TRUE(gtk_moz_embed_can_go_forward(embed_));
    gtk_moz_embed_go_forward(embed_);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Location(), second);

    // A new load after going back drops the forward entries.
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    std::string other = server.Url("/docs/other.html");
    ASSERT_TRUE(Load(other));
    // Before this load the entries were index.html and second.html, with index 0 current. The new
    // page replaces second.html at index 1, so the length stays 2 and does not grow to 3.
    ASSERT_EQ(standin_moz_get_history_length(embed_), 2);
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, 0)), first);
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, 1)), other);
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));
}

TEST_F(MozTest, OpenUriForLoadUrlCanBeRefusedOrSwitchedOff) {
    // Refuses every address. It stays in place for the rest of the test, so the later load can
    // succeed just because the question is no longer asked.
    refuse_ = [](const std::string&) { return true; };
    Show(embed_);
    std::string url = FileUrl("sample.html");
    gtk_moz_embed_load_url(embed_, url.c_str());
    // A refused load has no "net_stop" to wait for, hence the fixed time.
    RunFor(300);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:" + url});
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    EXPECT_EQ(Location(), "(null)");

    standin_moz_set_open_uri_on_load(embed_, FALSE);
    ASSERT_TRUE(Load(url));
    EXPECT_EQ(log_.front(), "net_start") << "asked neither here nor by the engine";
    // Switching the signal off for loads does not stop an explicit emission. It still reaches the
    // handler, whose refusal comes back as the return value.
    EXPECT_TRUE(standin_moz_emit_open_uri(embed_, "http://x/"));
    // Drops the entries of the load and of the first emission, so the comparison below shows that
    // one call gives exactly one "open_uri".
    log_.clear();
    standin_moz_emit_open_uri(embed_, "http://x/");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:http://x/"});
}

TEST_F(MozTest, ScriptsChangeThePageAndItsTitle) {
    Write("scripted.html",
          "<title>Before</title><p id='p'>as written</p>"
          "<script>document.getElementById('p').textContent = 'written by the script';"
          "setTimeout(() => { document.title = 'After'; document.body.insertAdjacentHTML('beforeend',"
          " '<p>added later</p>'); }, 200);</script>");
    Show(embed_);
    ASSERT_TRUE(Load(FileUrl("scripted.html")));
    // The inline script runs while the page is parsed, but its timer renames the page 200 ms
    // later. The load itself must therefore report just "Before". Progress entries are not part of
    // this list.
    EXPECT_EQ(Milestones(), (std::vector<std::string>{"open_uri:" + FileUrl("scripted.html"), "net_start",
                                                      "location:" + FileUrl("scripted.html"), "title:Before",
                                                      "net_stop"}));
    // After the load the script renames the page: one "title" more, read through the getter.
    ASSERT_TRUE(RunUntil([&] { return Count("title:After") == 1; }));
    EXPECT_EQ(Title(), "After");
    std::string text = Text(embed_);
    // The first text is replaced during parsing and the last paragraph is added by the timer.
    // Waiting for "title:After" covers the latter, as both changes are queued in the same
    // callback.
    EXPECT_NE(text.find("written by the script"), std::string::npos) << text;
    EXPECT_EQ(text.find("as written"), std::string::npos);
    EXPECT_NE(text.find("added later"), std::string::npos);
    EXPECT_EQ(Count("net_start"), 1) << "a script's change is no load";
}

// The page's pixels as the engine draws them.
struct Pixels {
    // Goes through a file: the engine writes a PNG into dir and gdk-pixbuf reads it back. If
    // either step fails, pixbuf stays null, so callers must check it before using At().
    Pixels(GtkMozEmbed* embed, const std::string& dir) {
        std::string path = dir + "/snapshot.png";
        if (standin_moz_save_snapshot(embed, path.c_str())) pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    }
    // Releases the reference that gdk_pixbuf_new_from_file() handed to this object.
    ~Pixels() {
        if (pixbuf) g_object_unref(pixbuf);
    }
    // Needs a loaded pixbuf and a point inside it, as nothing is checked here. Rows are stepped by
    // the rowstride because they may be padded beyond width times channels, and the channel count
    // allows for a picture with alpha.
    guint32 At(int x, int y) const {
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                          x * gdk_pixbuf_get_n_channels(pixbuf);
        // Packs the color as 0xRRGGBB and leaves alpha out: bytes d0, 20, 20 give 0xd02020, the
        // form the expected values are written in.
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    GdkPixbuf* pixbuf = nullptr;
};

TEST_F(MozTest, GridAndFlexAreLaidOutAsABrowserDoes) {
    // Two grid columns of a quarter and three quarters, a 10 px gap; a flex row of two boxes
    // pushed to its ends; a box centred in a flex container.
    Write("layout.html",
          "<style>body{margin:0;background:#fff} .g{display:grid;grid-template-columns:1fr 3fr;gap:10px;height:100px}"
          ".g div{background:#d02020} .g div+div{background:#2020d0}"
          ".f{display:flex;justify-content:space-between;height:50px} .f span{width:100px;background:#20a020}"
          ".c{display:flex;justify-content:center;align-items:center;height:100px}"
          ".c span{width:40px;height:40px;background:#000}</style>"
          "<div class=g><div></div><div></div></div><div class=f><span></span><span></span></div>"
          "<div class=c><span></span></div>");
    // The width makes the columns come out whole: 410 less the 10 px gap leaves 400, so 1fr is 100
    // and 3fr is 300. The first column covers x 0 to 100, the gap 100 to 110, the second column
    // 110 to 410.
    GtkWidget* window = Show(embed_, 410, 300);
    ASSERT_TRUE(Load(FileUrl("layout.html")));
    // The coordinates below hold just for this page width, so a different one ends the test here
    // and not in a row of puzzling color mismatches.
    ASSERT_EQ(Script(embed_, "innerWidth"), "410");
    Pixels screen(embed_, dir_);
    ASSERT_NE(screen.pixbuf, nullptr);
    // Also shows that one CSS pixel is one picture pixel, which the sample points rely on.
    ASSERT_EQ(gdk_pixbuf_get_width(screen.pixbuf), 410);
    // The flex row lies at y 100 to 150, with its boxes at x 0 to 100 and 310 to 410. The last
    // container spans y 150 to 250, so its 40 px box sits at x 185 to 225 and y 180 to 220. The
    // points keep some distance from these edges.
    struct Row {
        const char* label;
        int x, y;
        guint32 rgb;
    } const rows[] = {
        {"first column", 50, 50, 0xd02020},   {"the gap", 104, 50, 0xffffff},
        {"second column", 300, 50, 0x2020d0}, {"flex start", 10, 125, 0x20a020},
        {"between the ends", 205, 125, 0xffffff}, {"flex end", 400, 125, 0x20a020},
        {"centred box", 205, 200, 0x000000},  {"beside it", 150, 200, 0xffffff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The second reading is there for the failure message: it prints the color in hex, where
        // the comparison alone prints decimal numbers.
        EXPECT_EQ(screen.At(row.x, row.y), row.rgb) << std::hex << screen.At(row.x, row.y);
    }
    enginetest::SaveScreenshot(window, "gecko-layout");
}

TEST_F(MozTest, StreamedContentIsShownWithItsBase) {
    // Lenient where the real widget is not: streams work before the widget is realized.
    std::string base = FileUrl("");
    const std::string page = "<title>Streamed</title><p>streamed text <img src='images/red.png'></p>";
    gtk_moz_embed_open_stream(embed_, base.c_str(), "text/html");
    // The first 20 bytes end at "</tit", inside the closing title tag. The title can come out
    // right just if the two pieces are joined before or while being parsed.
    gtk_moz_embed_append_data(embed_, page.data(), 20);
    gtk_moz_embed_append_data(embed_, page.data() + 20, static_cast<guint32>(page.size() - 20));
    gtk_moz_embed_close_stream(embed_);
    ASSERT_TRUE(WaitLoad());
    // The base address given to the stream is reported as the location, as if the page had been
    // loaded from there.
    EXPECT_TRUE(IsLoad(log_, base, "Streamed"));
    EXPECT_NE(Text(embed_).find("streamed text"), std::string::npos);
    EXPECT_EQ(Pictures(embed_), "[24]") << "relative to the base";

    log_.clear();
    // 18 is the exact length of the markup without its terminating zero. The call opens, fills and
    // closes in one go, and its load ends with the same "net_stop" as a stream.
    gtk_moz_embed_render_data(embed_, "<p>all at once</p>", 18, "file:///", "text/html");
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Text(embed_), "all at once");
    EXPECT_EQ(Location(), "file:///");
    EXPECT_EQ(Title(), "(null)");
    EXPECT_EQ(Count("title:(null)"), 1) << "a page without a title says so once";

    // Has to exist before the two misuses so that it counts them. Each call without an open stream
    // is to give one critical message, hence two.
    enginetest::WarningCounter counter;
    gtk_moz_embed_append_data(embed_, "x", 1);  // no stream open
    gtk_moz_embed_close_stream(embed_);
    EXPECT_EQ(counter.criticals(), 2);
}

TEST_F(MozTest, LinksAndScriptsAskForANewWindow) {
    Write("opener.html",
          "<p><a href='popup.html' target='_blank'>pop</a> <button onclick=\"window.open('popup.html?js')\">"
          "open</button></p>");
    Write("popup.html", "<title>Popup</title><p>in the new window</p>");
    Show(embed_);
    ASSERT_TRUE(Load(FileUrl("opener.html")));

    // Declined: the open fails, this widget stays where it is.
    log_.clear();
    // No newWindow_ callback is set yet, which is how the handler declines.
    ASSERT_TRUE(standin_moz_click_link(embed_, "popup.html"));
    ASSERT_TRUE(RunUntil([&] { return !log_.empty(); }));
    RunFor(200);
    // The request for a window is the sole entry: the opener gets no "open_uri" and no load for an
    // address meant for another window.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"new_window:" + std::to_string(GTK_MOZ_EMBED_FLAG_ALLCHROME)});
    EXPECT_EQ(Location(), FileUrl("opener.html"));

    // Both rows end up showing popup.html. The "?js" makes the second address different, so the
    // location check can tell which way the window was opened.
    struct Row {
        const char* label;
        std::function<bool()> open;
        std::string url;
    } const rows[] = {
        {"a link with target _blank", [&] { return standin_moz_click_link(embed_, "popup.html"); },
         FileUrl("popup.html")},
        {"window.open from a click", [&] {
             // The script reports a point 5 px inside the button's top left corner as "x y". A
             // real click is used because browsers commonly block window.open() when no user
             // action led to it.
             std::string at = Script(embed_, "(r => Math.round(r.left + 5) + ' ' + Math.round(r.top + 5))"
                                             "(document.querySelector('button').getBoundingClientRect())");
             int x = 0, y = 0;
             // Both numbers must be read before clicking, so a script error or an empty answer
             // fails the row and does not click at 0,0.
             return std::sscanf(at.c_str(), "%d %d", &x, &y) == 2 && standin_moz_click_at(embed_, x, y);
         }, FileUrl("popup.html?js")},
    };
    // Increased before use, so the new widgets log as "2:" and "3:", while the entries of embed_
    // carry no prefix.
    int n = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Accepted: the page opens in the widget the handler gave, which the engine shows.
        std::string prefix = std::to_string(++n) + ":";
        GtkMozEmbed* created = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), prefix);
        // The widget must be ready before the click, because the handler has to answer with it
        // during the "new_window" emission.
        newWindow_ = [created] { return created; };
        log_.clear();
        ASSERT_TRUE(row.open());
        // Shown just after the open was requested, so the widget is handed over before it is on
        // the screen and the page still has to arrive in it.
        Show(created, 320, 240);
        ASSERT_TRUE(RunUntil([&] { return Count(prefix + "net_stop") == 1; }));
        EXPECT_EQ(log_.front(), "new_window:" + std::to_string(GTK_MOZ_EMBED_FLAG_ALLCHROME));
        EXPECT_EQ(Count(prefix + "location:" + row.url), 1);
        EXPECT_EQ(Count(prefix + "title:Popup"), 1);
        EXPECT_TRUE(RunUntil([&] { return Count(prefix + "visibility:1") == 1; }));
        EXPECT_NE(Text(created).find("in the new window"), std::string::npos);
        EXPECT_EQ(Location(), FileUrl("opener.html"));
        // The opened page is the opener's: it can close itself.
        Script(created, "window.close()");
        EXPECT_TRUE(RunUntil([&] { return Count(prefix + "visibility:0") == 1; }));
        // Back to declining, so no later request is answered with a widget from a finished row.
        // The emission after the loop depends on this to return null.
        newWindow_ = nullptr;
    }
    EXPECT_EQ(standin_moz_emit_new_window(embed_, 7), nullptr);
}

TEST_F(MozTest, SameDocumentLinksOnlyMoveTheLocation) {
    std::string page = "<p><a href='#far'>down</a></p>";
    // The filler puts the target far below the 1000 px that the scroll position is compared with
    // at the end.
    for (int i = 0; i < 150; ++i) page += "<p>filler " + std::to_string(i) + "</p>";
    page += "<h2 id='far'>far away</h2>";
    Write("long.html", page);
    Show(embed_);
    ASSERT_TRUE(Load(FileUrl("long.html")));
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, "#far"));
    std::string target = FileUrl("long.html#far");
    // A move inside the document has no "net_stop", so the wait is for the new location. The time
    // after it would let an unwanted load show itself.
    ASSERT_TRUE(RunUntil([&] { return Count("location:" + target) == 1; }));
    RunFor(200);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + target, "location:" + target}));
    // Polled, because the longer history is not announced by a signal of its own in the log above.
    EXPECT_TRUE(RunUntilPolled([&] { return standin_moz_get_history_length(embed_) == 2; }));
    EXPECT_GT(std::atoi(Script(embed_, "scrollY").c_str()), 1000);
}

TEST_F(MozTest, FormsSubmitByGetAndPost) {
    testsupport::HttpServer server;
    // The second form's action has a query of its own, which a GET submission replaces with the
    // fields: "list?old=1" becomes "/list?k=v". Its submit button has no name and so adds nothing.
    server.Page("/form.html",
                "<form method='post' action='/search'><input name='q' value='a b'>"
                "<input type='submit' name='go' value='Find' id='find'></form>"
                "<form action='list?old=1'><input name='k' value='v'><input type='submit' id='list'></form>");
    server.Page("/search", "<p>posted</p>");
    server.Page("/list?k=v", "<p>listed</p>");
    Show(embed_);
    ASSERT_TRUE(Load(server.Url("/form.html")));
    // Pressed where it is drawn, as a user would.
    auto press = [&](const char* id) {
        std::string at = Script(embed_, std::string("(r => Math.round(r.left + 4) + ' ' + Math.round(r.top + 4))"
                                                    "(document.getElementById('") + id + "').getBoundingClientRect())");
        int x = 0, y = 0;
        return std::sscanf(at.c_str(), "%d %d", &x, &y) == 2 && standin_moz_click_at(embed_, x, y);
    };

    // The "&" in the value would split the field if it were sent as it is, so it shows that the
    // body is encoded: "x&y" travels as "x%26y".
    Script(embed_, "document.forms[0].q.value = 'x&y'");
    log_.clear();
    ASSERT_TRUE(press("find"));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.front(), "open_uri:" + server.Url("/search"));
    EXPECT_NE(Text(embed_).find("posted"), std::string::npos);
    std::string post = server.Requests().back();
    EXPECT_EQ(post.compare(0, 23, "POST /search HTTP/1.1\r\n"), 0) << post;
    EXPECT_NE(post.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // Including the blank line that ends the headers pins the start of the body as well as its
    // end. The pressed button's own name and value, "go=Find", are part of it.
    const std::string body = "\r\n\r\nq=x%26y&go=Find";
    // Keeps the subtraction in the next check from wrapping around when the request is shorter
    // than expected.
    ASSERT_GT(post.size(), body.size());
    EXPECT_EQ(post.substr(post.size() - body.size()), body);

    // The first submission left the form page, so going back brings the second form's button onto
    // the screen again before it is pressed.
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    log_.clear();
    ASSERT_TRUE(press("list"));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.front(), "open_uri:" + server.Url("/list?k=v"));
    EXPECT_NE(Text(embed_).find("listed"), std::string::npos);
}

// The plug's socket inside the widget: key presses the embedding window gets reach the page
// through it.
GtkWidget* SocketOf(GtkMozEmbed* embed) {
    // Looks at the direct children of the box that is the widget's single child. Returns null when
    // there is no socket among them, and the pointer is borrowed from the widget tree.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(embed));
    GtkWidget* socket = nullptr;
    // The lambda captures nothing, since GTK takes a plain function pointer. The result travels
    // through the data argument instead.
    gtk_container_forall(GTK_CONTAINER(box), [](GtkWidget* child, gpointer found) {
        if (GTK_IS_SOCKET(child)) *static_cast<GtkWidget**>(found) = child;
    }, &socket);
    return socket;
}

// Turns each character into a key press and a release delivered straight to the socket. It returns
// nothing because ASSERT_TRUE needs a void function, so callers have to wrap it to notice a
// failure.
void Type(GtkWidget* socket, const std::string& text) {
    for (char c : text) {
        // Takes one byte as one character, which suits ASCII text but not multi-byte UTF-8.
        guint keyval = gdk_unicode_to_keyval(static_cast<guchar>(c));
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // keys[0] is read below, so at least one entry must exist. A character missing from the
        // current keyboard layout ends the typing here.
        ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(nullptr, keyval, &keys, &count) && count > 0) << c;
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // gdk_event_free() releases the event's window, so the event needs a reference of its
            // own. Without it the toplevel would lose one with each event.
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_toplevel(socket)->window));
            event->key.keyval = keyval;
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
            // A key found above level 0 needs a modifier, taken to be Shift. On a usual Latin
            // layout "H" is at level 1 and gets it, while "i" is at level 0 and does not.
            event->key.state = keys[0].level ? GDK_SHIFT_MASK : 0;
            event->key.time = GDK_CURRENT_TIME;
            gtk_widget_event(socket, event);
            gdk_event_free(event);
        }
        g_free(keys);
    }
}

TEST_F(MozTest, TypingGoesThroughTheSocketIntoThePagesField) {
    Write("field.html", "<input id='f' autofocus><p>a field</p>");
    GtkWidget* window = Show(embed_);
    ASSERT_TRUE(Load(FileUrl("field.html")));
    GtkWidget* socket = SocketOf(embed_);
    ASSERT_NE(socket, nullptr);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(socket);
    // Focus reaches the page some time after the grab, and keys sent before that could miss the
    // field. The field itself is chosen by its autofocus attribute.
    EXPECT_TRUE(RunUntilPolled([&] { return Script(embed_, "document.hasFocus()") == "true"; }))
        << "the page never got the focus";
    ASSERT_NO_FATAL_FAILURE(Type(socket, "Hi there"));
    // Polled because the keys arrive in the page after Type() has returned.
    EXPECT_TRUE(RunUntilPolled([&] { return Script(embed_, "document.getElementById('f').value") == "Hi there"; }))
        << Script(embed_, "document.getElementById('f').value");
}

TEST_F(MozTest, ThePageFollowsTheWidgetsSize) {
    GtkWidget* window = Show(embed_, 640, 480);
    ASSERT_TRUE(Load(FileUrl("sample.html")));
    EXPECT_EQ(Script(embed_, "innerWidth + 'x' + innerHeight"), "640x480");
    gtk_window_resize(GTK_WINDOW(window), 300, 200);
    // The new size has to travel from the window through the widget to the page, so it is awaited,
    // first for a smaller and then for a larger window.
    EXPECT_TRUE(RunUntilPolled([&] { return Script(embed_, "innerWidth + 'x' + innerHeight") == "300x200"; }))
        << Script(embed_, "innerWidth + 'x' + innerHeight");
    gtk_window_resize(GTK_WINDOW(window), 700, 500);
    EXPECT_TRUE(RunUntilPolled([&] { return Script(embed_, "innerWidth + 'x' + innerHeight") == "700x500"; }));
}

TEST_F(MozTest, HandlersMayStartAnotherLoadInsideTheEmission) {
    // A CancelLoad handler in the viewer may answer True and load something else instead.
    Write("elsewhere.html", "<title>Elsewhere</title><p>went elsewhere</p>");
    std::string wanted = FileUrl("sample.html");
    std::string instead = FileUrl("elsewhere.html");
    // Redirects just the wanted address. The inner load emits "open_uri" again while the first
    // emission is still running, and the early false lets that one through and ends the recursion.
    refuse_ = [&](const std::string& uri) {
        if (uri != wanted) return false;
        gtk_moz_embed_load_url(embed_, instead.c_str());
        return true;
    };
    Show(embed_);
    // The wanted load is refused, so the "net_stop" that ends this wait comes from the page loaded
    // in its place.
    ASSERT_TRUE(Load(wanted));
    EXPECT_EQ(log_.front(), "open_uri:" + wanted);
    EXPECT_EQ(Location(), instead);
    EXPECT_NE(Text(embed_).find("went elsewhere"), std::string::npos);

    // A load started from "title" interrupts the one in progress, which still gets its "net_stop".
    refuse_ = nullptr;
    // Starts about:blank from inside a signal, one time per row. The flag is cleared before the
    // load is started, because the new load emits the same signal and would otherwise start
    // another without end.
    struct Once {
        static void Load(GtkMozEmbed* embed, bool* first) {
            if (*first) {
                *first = false;
                gtk_moz_embed_load_url(embed, "about:blank");
            }
        }
        static void Plain(GtkMozEmbed* embed, gpointer first) { Load(embed, static_cast<bool*>(first)); }
        // "progress" passes two numbers ahead of the user data. It needs this signature, or the
        // flag's pointer would be taken from the wrong argument.
        static void Progress(GtkMozEmbed* embed, gint, gint, gpointer first) { Load(embed, static_cast<bool*>(first)); }
    };
    struct Row {
        const char* signal;
        GCallback handler;
    } const rows[] = {
        {"net_start", G_CALLBACK(Once::Plain)},
        {"location", G_CALLBACK(Once::Plain)},
        {"progress", G_CALLBACK(Once::Progress)},
        {"title", G_CALLBACK(Once::Plain)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signal);
        bool once = true;
        // The handler keeps the address of once, which lives for a single row, so it is
        // disconnected before the row ends.
        gulong handler = g_signal_connect(embed_, row.signal, row.handler, &once);
        log_.clear();
        gtk_moz_embed_load_url(embed_, wanted.c_str());
        // One "net_stop" belongs to the interrupted load and one to about:blank. The time run
        // afterwards would reveal a third.
        ASSERT_TRUE(RunUntil([&] { return Count("net_stop") == 2; }));
        g_signal_handler_disconnect(embed_, handler);
        RunFor(200);
        EXPECT_FALSE(standin_moz_is_loading(embed_));
        EXPECT_EQ(Location(), "about:blank");
        EXPECT_EQ(Count("net_start"), 2);
        EXPECT_EQ(Count("net_stop"), 2);
    }
}

TEST_F(MozTest, FailedLoadsAreFramedByStartAndStopAndKeepTheLocation) {
    int closedPort = testsupport::RefusedPort();
    Show(embed_);
    // Gives the widget a location and a title first, so that the failures have something to leave
    // unchanged.
    ASSERT_TRUE(Load(FileUrl("sample.html")));
    // Four ways to fail: a missing file, a port that accepts no connection, an ftp address and an
    // unknown scheme.
    const std::string failing[] = {FileUrl("no-such-file.html"), "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                                   "ftp://example.invalid/x", "no-such-scheme:x"};
    for (const std::string& url : failing) {
        SCOPED_TRACE(url);
        // Load succeeds here although the page does not, as it waits for the end of the load and a
        // failed one has its "net_stop" too.
        ASSERT_TRUE(Load(url));
        // The engine's page that says why is no page of the site: location and title stay.
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + url, "net_start", "net_stop"}));
        EXPECT_EQ(Location(), FileUrl("sample.html"));
        EXPECT_EQ(Title(), "Sample page");
        EXPECT_EQ(Text(embed_).find("Stand-in sample"), std::string::npos) << "the engine says why instead";
    }
}

TEST_F(MozTest, ChromeMaskAndVisibility) {
    gtk_moz_embed_set_chrome_mask(embed_, GTK_MOZ_EMBED_FLAG_ALLCHROME);
    // The literal pins the constant's value, which a comparison with the constant itself would not
    // do.
    EXPECT_EQ(standin_moz_get_chrome_mask(embed_), 4094u);
    standin_moz_emit_visibility(embed_, FALSE);
    standin_moz_emit_visibility(embed_, TRUE);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"visibility:0", "visibility:1"}));
    // A GtkBin with a window of its own, as the real widget.
    Show(embed_);
    EXPECT_TRUE(gtk_widget_get_has_window(GTK_WIDGET(embed_)));
    EXPECT_TRUE(GTK_IS_BIN(embed_));
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(embed_), "GtkMozEmbed");
    EXPECT_FALSE(standin_moz_shows_error(embed_)) << "showing the window shows the page, not the error";
}

TEST_F(MozTest, TheLinkUnderThePointerIsTheLinkMessage) {
    Show(embed_);
    // Without margins the link starts at the page's top left corner, so the fixed points used
    // below hit it and miss it reliably.
    std::string page =
        "<body style='margin:0'><p style='margin:0;font-size:20px'><a href='next.html'>next</a> plain</p>";
    // here.html is never written: the content is passed in and the address just serves to resolve
    // "next.html" beside it.
    gtk_moz_embed_render_data(embed_, page.data(), static_cast<guint32>(page.size()), FileUrl("here.html").c_str(),
                              "text/html");
    ASSERT_TRUE(WaitLoad());
    std::vector<std::string> messages;
    g_signal_connect(embed_, "link_message", G_CALLBACK(+[](GtkMozEmbed* embed, gpointer data) {
                         // The getter hands over a string that the caller has to free. Null is
                         // recorded as "(null)", so the empty entry expected last means an empty
                         // string and not a missing one.
                         char* text = gtk_moz_embed_get_link_message(embed);
                         static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "(null)");
                         free(text);
                     }),
                     &messages);
    ASSERT_TRUE(standin_moz_point_at(embed_, 5, 10));    // on "next"
    // The first message must be in before the pointer moves on, or the two moves might be seen as
    // one and the link never reported.
    ASSERT_TRUE(RunUntil([&] { return messages.size() == 1; }));
    ASSERT_TRUE(standin_moz_point_at(embed_, 300, 10));  // past the line's end
    ASSERT_TRUE(RunUntil([&] { return messages.size() == 2; }));
    // The link as the page resolves it, then nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{FileUrl("next.html"), ""}));
}

}  // namespace
