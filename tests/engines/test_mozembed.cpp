// The Gecko stand-in: loads from files and from an HTTP server on 127.0.0.1, its signals in
// order, links through "open_uri", its own history, and streamed content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moz_fixture.h"
#include "tests/support/http_server.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;
using moztest::kRedPng;
using moztest::MozTest;
using moztest::TakeText;

// Walks one file load from a widget that is not yet shown to its finished page. The signals are
// compared as one exact list, so a missing, extra or reordered signal fails the test.
TEST_F(MozTest, FilePageLoadsOnceRealizedWithTheSignalsInOrder) {
    std::string url = FileUrl("sample.html");
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), "(null)");
    EXPECT_EQ(TakeText(gtk_moz_embed_get_title(embed_)), "(null)");
    gtk_moz_embed_load_url(embed_, url.c_str());
    Drain();
    EXPECT_TRUE(log_.empty());  // not realized yet: the URL waits
    Show(embed_);
    ASSERT_TRUE(WaitLoad());
    // Taken from the fixture at run time, so editing sample.html does not break the expected
    // "progress" entry, which holds the file's byte count as both current and maximum.
    std::string size = std::to_string(enginetest::ReadFixture("sample.html").size());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + url, "net_start", "location:" + url,
                                                   "progress:" + size + "/" + size, "title:Sample page", "net_stop"}));
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), url);
    EXPECT_EQ(TakeText(gtk_moz_embed_get_title(embed_)), "Sample page");
    EXPECT_NE(Text(embed_).find("Stand-in sample"), std::string::npos);

    // An assertion rather than an expectation, because the lookups below index images 0 and 1.
    ASSERT_EQ(standin_moz_get_image_count(embed_), 2);
    StandinImageInfo red = Image(0);
    EXPECT_EQ(std::string(red.url), FileUrl("images/red.png"));
    EXPECT_EQ(red.state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(red.width, 24);
    // The broken picture does not fail the page: "net_stop" has already been logged, and the
    // page's text and title are in place.
    StandinImageInfo missing = Image(1);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.state, STANDIN_IMAGE_BROKEN);

    EXPECT_EQ(standin_moz_get_history_length(embed_), 1);
    EXPECT_FALSE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));
    EXPECT_FALSE(enginetest::SaveScreenshot(windows_[0], "gecko-sample").empty());
}

TEST_F(MozTest, HttpPageFollowsLinksThroughOpenUriAndKeepsHistory) {
    testsupport::HttpServer server;
    const std::string index =
        "<title>Served</title><p>From the server <img src='/img.png'>"
        " <a href='second.html'>second</a> <a href='refused.html'>refused</a></p>";
    server.Page("/docs/index.html", index);
    server.Page("/img.png", kRedPng, "image/png");
    server.Page("/docs/second.html", "<title>Second</title><p>the second page</p>");
    // The handler sees the full URI and answers true to refuse. Its question is logged either way,
    // so a refused link still leaves one "open_uri" entry.
    refuse_ = [](const std::string& uri) { return uri.find("refused") != std::string::npos; };
    Show(embed_);
    std::string first = server.Url("/docs/index.html");
    gtk_moz_embed_load_url(embed_, first.c_str());
    ASSERT_TRUE(WaitLoad());
    // The progress figures count the HTML body alone: neither the response headers nor the bytes
    // of /img.png are added.
    std::string length = std::to_string(index.size());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + first, "net_start", "location:" + first,
                                                   "progress:" + length + "/" + length, "title:Served", "net_stop"}));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // 31 characters cover the whole request line: 4 for "GET ", 16 for the path, 1 space, 8 for
    // the version and 2 for the line end.
    EXPECT_EQ(requests[0].compare(0, 31, "GET /docs/index.html HTTP/1.1\r\n"), 0) << requests[0];
    EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    EXPECT_EQ(requests[1].compare(0, 22, "GET /img.png HTTP/1.1\r"), 0) << requests[1];
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_SHOWN);

    // Refused by the handler: nothing else happens.
    ASSERT_TRUE(standin_moz_click_link(embed_, "refused.html"));
    // Draining replaces WaitLoad here, since a refused link starts no load and there is no
    // "net_stop" to wait for.
    Drain();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:" + server.Url("/docs/refused.html")});
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), first);

    // Allowed: resolved against the page and loaded.
    std::string second = server.Url("/docs/second.html");
    ASSERT_TRUE(standin_moz_click_link(embed_, "second.html"));
    ASSERT_TRUE(WaitLoad());
    // Taking the log also empties it. The exact list expected after going back depends on that, or
    // this load's signals would still stand in front.
    EXPECT_EQ(TakeLog().front(), "open_uri:" + second);
    EXPECT_NE(Text(embed_).find("the second page"), std::string::npos);
    EXPECT_TRUE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));

    // History moves load again, with the load signals and no "open_uri".
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"net_start", "location:" + first,
                                                   "progress:" + length + "/" + length, "title:Served", "net_stop"}));
    // The history is now {index.html, second.html} with position 0 of 0..1, hence no way back and
    // one step forward.
    EXPECT_EQ(standin_moz_get_history_index(embed_), 0);
    EXPECT_FALSE(gtk_moz_embed_can_go_back(embed_));
    EXPECT_TRUE(gtk_moz_embed_can_go_forward(embed_));
    gtk_moz_embed_go_forward(embed_);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), second);

    // A new load after going back drops the forward entries.
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    // No page is registered under this path. The server's error page still counts as a loaded
    // page, so it takes a history entry like another.
    std::string other = server.Url("/docs/other.html");
    gtk_moz_embed_load_url(embed_, other.c_str());
    ASSERT_TRUE(WaitLoad());
    // Before this load the list was {first, second} at position 0. Loading cuts what lies behind
    // the position and appends, giving {first, other}: the length stays 2 although the content
    // changed.
    ASSERT_EQ(standin_moz_get_history_length(embed_), 2);
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, 0)), first);
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, 1)), other);
    EXPECT_FALSE(gtk_moz_embed_can_go_forward(embed_));
}

TEST_F(MozTest, OpenUriForLoadUrlCanBeRefusedOrSwitchedOff) {
    // Refuses each URI for the rest of the test, which makes it visible below whether the handler
    // was asked at all.
    refuse_ = [](const std::string&) { return true; };
    Show(embed_);
    std::string url = FileUrl("sample.html");
    gtk_moz_embed_load_url(embed_, url.c_str());
    Drain();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:" + url});
    EXPECT_FALSE(standin_moz_is_loading(embed_));

    // The refusing handler is still set. With the question switched off for gtk_moz_embed_load_url
    // the same URL loads, and the log starts at "net_start" instead of "open_uri".
    standin_moz_set_open_uri_on_load(embed_, FALSE);
    gtk_moz_embed_load_url(embed_, url.c_str());
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(TakeLog().front(), "net_start");
    // The explicit emission is not affected by the switch, and its return value is the handler's
    // answer: TRUE, because the handler refuses.
    EXPECT_TRUE(standin_moz_emit_open_uri(embed_, "http://x/"));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"open_uri:http://x/"});
}

TEST_F(MozTest, HttpResponsesOfEveryShape) {
    testsupport::HttpServer server;
    server.Respond("/old", "HTTP/1.1 302 Found\r\nLocation: /chunked\r\nContent-Length: 0\r\n\r\n");
    // The two chunks hold 7 bytes ("<p>chun") and 8 bytes ("ked body"), so the split falls inside
    // a word and the decoded body has 15 bytes.
    server.Respond("/chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n\r\n"
                   "7\r\n<p>chun\r\n8\r\nked body\r\n0\r\n\r\n");
    server.Respond("/plain", "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n<b>not bold</b>");
    struct Case {
        const char* label;
        std::string target;
        std::string location;
        const char* text;
        const char* progress;
    };
    // A body without a Content-Length reports -1 as its maximum: both 15-byte bodies give
    // "progress:15/-1". The last row relies on the server's own not-found body being 21 bytes
    // long, so changing that text means changing this row.
    const Case cases[] = {
        {"redirect to a chunked body", "/old", "/chunked", "chunked body", "progress:15/-1"},
        {"no length, plain text", "/plain", "/plain", "<b>not bold</b>", "progress:15/-1"},
        {"not found: the error page", "/missing", "/missing", "nothing here", "progress:21/21"},
    };
    Show(embed_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row counts its own "progress" entry, so the signals of the row before have to go
        // first.
        log_.clear();
        gtk_moz_embed_load_url(embed_, server.Url(c.target).c_str());
        ASSERT_TRUE(WaitLoad());
        // After a redirect the location is the address that delivered the page, /chunked, and not
        // the /old that was asked for.
        EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), server.Url(c.location));
        EXPECT_NE(Text(embed_).find(c.text), std::string::npos) << Text(embed_);
        EXPECT_EQ(Count(c.progress), 1);
    }
}

TEST_F(MozTest, FailedLoadsKeepThePageAndAreFramedByStartAndStop) {
    int closedPort = testsupport::RefusedPort();
    Show(embed_);
    std::string good = FileUrl("sample.html");
    // A page has to be on screen first, otherwise the checks below could not tell "kept" from
    // "nothing shown".
    gtk_moz_embed_load_url(embed_, good.c_str());
    ASSERT_TRUE(WaitLoad());
    // A device is no file to show: read, it would never end.
    const std::string failing[] = {FileUrl("no-such-file.html"), "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                                   "ftp://example/x", "file:///dev/zero"};
    for (const std::string& url : failing) {
        SCOPED_TRACE(url);
        log_.clear();
        gtk_moz_embed_load_url(embed_, url.c_str());
        // WaitLoad succeeds for failed loads as well, since they too end in "net_stop". The
        // failure shows in the missing "location", "progress" and "title" entries.
        ASSERT_TRUE(WaitLoad());
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + url, "net_start", "net_stop"}));
        EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), good);
        EXPECT_NE(Text(embed_).find("Stand-in sample"), std::string::npos);
        // Stays at 1 through all four rows: a failed load adds no history entry.
        EXPECT_EQ(standin_moz_get_history_length(embed_), 1);
    }
}

TEST_F(MozTest, StopLoadEndsALoadThatNeverAnswers) {
    testsupport::HttpServer silent({testsupport::Reply::Silent()});
    Show(embed_);
    std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    gtk_moz_embed_load_url(embed_, url.c_str());
    // Waits for the start and not for the end, because this server sends nothing and the load
    // would not finish by itself.
    ASSERT_TRUE(RunUntil([&] { return Count("net_start") == 1; }));
    EXPECT_TRUE(standin_moz_is_loading(embed_));
    gtk_moz_embed_stop_load(embed_);
    // Checked before the main loop runs again, so the load has to be over by the time
    // gtk_moz_embed_stop_load returns. No "location" follows in the log, as no response ever
    // arrived.
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    Drain();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + url, "net_start", "net_stop"}));
    gtk_moz_embed_stop_load(embed_);  // nothing loading: nothing emitted
    EXPECT_TRUE(log_.empty());
}

TEST_F(MozTest, StreamedContentIsShownWithItsBase) {
    // Lenient where the real widget is not: streams work before the widget is realized.
    std::string base = FileUrl("");
    const std::string page = "<title>Streamed</title><p>streamed text <img src='images/red.png'></p>";
    gtk_moz_embed_open_stream(embed_, base.c_str(), "text/html");
    // The first 20 bytes end in the middle of "</title>", after "</tit", so the title comes out
    // right only if the pieces are joined before they are parsed.
    gtk_moz_embed_append_data(embed_, page.data(), 20);
    gtk_moz_embed_append_data(embed_, page.data() + 20, static_cast<guint32>(page.size() - 20));
    gtk_moz_embed_close_stream(embed_);
    ASSERT_TRUE(WaitLoad());
    // A stream asks no "open_uri" question. Each append reports the running total with an unknown
    // maximum: 20/-1, then 70/-1 for the 50 bytes that follow.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"net_start", "location:" + base, "progress:20/-1",
                                                   "progress:" + std::to_string(page.size()) + "/-1", "title:Streamed",
                                                   "net_stop"}));
    EXPECT_NE(Text(embed_).find("streamed text"), std::string::npos);
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_SHOWN);

    // The length is the 18 characters of the markup without the terminating null.
    gtk_moz_embed_render_data(embed_, "<p>all at once</p>", 18, "file:///", "text/html");
    ASSERT_TRUE(WaitLoad());
    // Compared as a whole, so text left over from the streamed page would show. The title is
    // likewise gone, not carried over from "Streamed".
    EXPECT_EQ(Text(embed_), "all at once\n\n");
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), "file:///");
    EXPECT_EQ(TakeText(gtk_moz_embed_get_title(embed_)), "(null)");

    // Created only now, so that the count covers just the two misuses below, one critical message
    // for each call.
    enginetest::WarningCounter counter;
    gtk_moz_embed_append_data(embed_, "x", 1);  // no stream open
    gtk_moz_embed_close_stream(embed_);
    EXPECT_EQ(counter.criticals(), 2);
}

TEST_F(MozTest, TargetBlankAsksForANewWindow) {
    Write("opener.html", "<p><a href='popup.html' target='_blank'>pop</a></p>");
    Write("popup.html", "<title>Popup</title><p>in the new window</p>");
    Show(embed_);
    gtk_moz_embed_load_url(embed_, FileUrl("opener.html").c_str());
    ASSERT_TRUE(WaitLoad());
    log_.clear();

    // Declined: the open fails, this widget stays where it is.
    ASSERT_TRUE(standin_moz_click_link(embed_, "popup.html"));
    Drain();
    // The question goes out as "new_window" with the chrome flags, and the opener logs no
    // "open_uri" for a link that is to open elsewhere.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"new_window:" + std::to_string(GTK_MOZ_EMBED_FLAG_ALLCHROME)});

    // Accepted: the page opens in the widget the handler gave.
    GtkMozEmbed* second = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), "2:");
    // The new widget was tracked with the prefix "2:", which keeps its entries apart from those of
    // embed_ in the shared log.
    newWindow_ = [second] { return second; };
    ASSERT_TRUE(standin_moz_click_link(embed_, "popup.html"));
    // Shown only after the click: a widget that is not realized keeps its URL waiting, so the
    // popup's load runs from here on.
    Show(second);
    ASSERT_TRUE(RunUntil([&] { return Count("2:net_stop") == 1; }));
    EXPECT_EQ(Count("2:open_uri:" + FileUrl("popup.html")), 1);
    EXPECT_NE(Text(second).find("in the new window"), std::string::npos);
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), FileUrl("opener.html"));

    EXPECT_EQ(standin_moz_emit_new_window(embed_, 7), second);
    // Without a handler the request counts as declined, and the emission yields nullptr instead of
    // a widget.
    newWindow_ = nullptr;
    EXPECT_EQ(standin_moz_emit_new_window(embed_, 7), nullptr);
}

TEST_F(MozTest, AnchorsScrollAndSameDocumentLinksOnlyMoveTheLocation) {
    // The 150 filler paragraphs push the target far enough down that reaching it means scrolling
    // more than 1000 pixels.
    std::string page = "<p><a href='#far'>down</a></p>";
    for (int i = 0; i < 150; ++i) page += "<p>filler " + std::to_string(i) + "</p>";
    page += "<h2 id='far'>far away</h2>";
    Write("long.html", page);
    Show(embed_);
    gtk_moz_embed_load_url(embed_, FileUrl("long.html").c_str());
    ASSERT_TRUE(WaitLoad());
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, "#far"));
    Drain();
    std::string target = FileUrl("long.html#far");
    // No "net_start", "progress" or "net_stop": the document is not fetched again. The jump still
    // adds a history entry, which makes two.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"open_uri:" + target, "location:" + target}));
    EXPECT_EQ(standin_moz_get_history_length(embed_), 2);
    GtkWidget* scrolled = gtk_bin_get_child(GTK_BIN(embed_));
    // Polled while the main loop runs, because the scroll position need not have settled when the
    // click returns.
    ASSERT_TRUE(RunUntil([&] { return enginetest::ScrollPosition(scrolled) > 1000.0; }));
}

TEST_F(MozTest, FormsSubmitByGetAndPost) {
    testsupport::HttpServer server;
    server.Page("/form.html",
                "<form method='post' action='/search'><input name='q' value='a b'>"
                "<input type='submit' name='go' value='Find'></form>"
                "<form action='list?old=1'><input name='k' value='v'><input type='submit'></form>");
    server.Page("/search", "<p>posted</p>");
    // Registered with its query. The form's action carries "old=1", and this page is found only if
    // submitting replaces that query instead of adding to it.
    server.Page("/list?k=v", "<p>listed</p>");
    Show(embed_);
    gtk_moz_embed_load_url(embed_, server.Url("/form.html").c_str());
    ASSERT_TRUE(WaitLoad());

    // The ampersand separates fields in a form body, so it must travel as %26. Left raw, "q=x&y"
    // would read as two fields.
    ASSERT_TRUE(standin_moz_set_field(embed_, 0, "q", "x&y"));
    // Naming the button sends its own pair too, which is where "go=Find" comes from.
    ASSERT_TRUE(standin_moz_submit_form(embed_, 0, "go"));
    ASSERT_TRUE(WaitLoad());
    EXPECT_NE(Text(embed_).find("posted"), std::string::npos);
    std::string post = server.Requests().back();
    EXPECT_EQ(post.compare(0, 25, "POST /search HTTP/1.1\r\nHo"), 0) << post;
    EXPECT_NE(post.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    const std::string body = "\r\n\r\nq=x%26y&go=Find";
    // Guards the subtraction below: the sizes are unsigned, and a shorter request would wrap round
    // to a huge offset.
    ASSERT_GT(post.size(), body.size());
    EXPECT_EQ(post.substr(post.size() - body.size()), body);

    // The browser now shows the /search answer, while form 1 is on the page before it, so the form
    // page must be loaded again.
    gtk_moz_embed_go_back(embed_);
    ASSERT_TRUE(WaitLoad());
    log_.clear();
    ASSERT_TRUE(standin_moz_submit_form(embed_, 1, nullptr));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.front(), "open_uri:" + server.Url("/list?k=v"));
    EXPECT_NE(Text(embed_).find("listed"), std::string::npos);

    // A file page's form: the query does not become part of the file name.
    Write("result.html", "<p>result page</p>");
    Write("query.html", "<form action='result.html'><input name='q' value='hello world'></form>");
    gtk_moz_embed_load_url(embed_, FileUrl("query.html").c_str());
    ASSERT_TRUE(WaitLoad());
    ASSERT_TRUE(standin_moz_submit_form(embed_, 0, nullptr));
    ASSERT_TRUE(WaitLoad());
    // The location keeps the query with the space written as a plus sign, while the file that is
    // read is plain result.html.
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), FileUrl("result.html?q=hello+world"));
    EXPECT_NE(Text(embed_).find("result page"), std::string::npos);
}

TEST_F(MozTest, HandlersMayStartAnotherLoadInsideTheEmission) {
    // A CancelLoad handler in the viewer may answer True and load something else instead.
    Write("elsewhere.html", "<title>Elsewhere</title><p>went elsewhere</p>");
    std::string wanted = FileUrl("sample.html");
    std::string instead = FileUrl("elsewhere.html");
    refuse_ = [&](const std::string& uri) {
        // The load started below asks "open_uri" through this same handler. Letting other URIs
        // pass is what allows the replacement to go ahead and keeps the handler from calling
        // itself without end.
        if (uri != wanted) return false;
        gtk_moz_embed_load_url(embed_, instead.c_str());
        return true;
    };
    Show(embed_);
    gtk_moz_embed_load_url(embed_, wanted.c_str());
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(TakeLog().front(), "open_uri:" + wanted);
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), instead);
    EXPECT_NE(Text(embed_).find("went elsewhere"), std::string::npos);

    // A load started from "title" interrupts the one in progress, which still gets its "net_stop".
    refuse_ = nullptr;
    bool once = true;
    // The plus sign turns the lambda into the plain function pointer that G_CALLBACK can cast.
    gulong handler = g_signal_connect(embed_, "title", G_CALLBACK(+[](GtkMozEmbed* embed, gpointer data) {
                                          bool* first = static_cast<bool*>(data);
                                          // The flag is cleared before the second load starts, so
                                          // a "title" arriving during that load cannot start a
                                          // third.
                                          if (*first) {
                                              *first = false;
                                              gtk_moz_embed_load_url(embed, "about:blank");
                                          }
                                      }),
                                      &once);
    gtk_moz_embed_load_url(embed_, wanted.c_str());
    // Two stops are due, one for the interrupted sample page and one for about:blank. Waiting for
    // the first alone would look too early.
    ASSERT_TRUE(RunUntil([&] { return Count("net_stop") == 2; }));
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    // The handler holds a pointer to the local flag, so it must be gone before the test returns.
    g_signal_handler_disconnect(embed_, handler);
    EXPECT_EQ(TakeText(gtk_moz_embed_get_location(embed_)), "about:blank");
    EXPECT_EQ(Count("net_start"), 2);
    EXPECT_EQ(Count("net_stop"), 2);
}

TEST_F(MozTest, DestroyingTheWidgetDuringALoadIsSafe) {
    testsupport::HttpServer silent({testsupport::Reply::Silent()});
    Show(embed_);
    gtk_moz_embed_load_url(embed_, ("http://127.0.0.1:" + std::to_string(silent.Port()) + "/").c_str());
    ASSERT_TRUE(RunUntil([&] { return Count("net_start") == 1; }));
    gtk_widget_destroy(windows_[0]);
    // Drops the pointer to the destroyed window, so nothing that walks windows_ afterwards can
    // touch it again.
    windows_.clear();
    // Runs whatever the cut-off load left queued. There is no expectation here: a callback that
    // still used the widget would show up as a crash.
    Drain();
}

TEST_F(MozTest, ChromeMaskAndVisibility) {
    gtk_moz_embed_set_chrome_mask(embed_, GTK_MOZ_EMBED_FLAG_ALLCHROME);
    EXPECT_EQ(standin_moz_get_chrome_mask(embed_), 4094u);
    standin_moz_emit_visibility(embed_, FALSE);
    standin_moz_emit_visibility(embed_, TRUE);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"visibility:0", "visibility:1"}));
    // A GtkBin with a window of its own, as the real widget.
    Show(embed_);
    EXPECT_TRUE(gtk_widget_get_has_window(GTK_WIDGET(embed_)));
    EXPECT_TRUE(GTK_IS_BIN(embed_));
    // The registered type name matters to code that looks the widget up by string rather than
    // through the header.
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(embed_), "GtkMozEmbed");
}

}  // namespace

namespace {

// The page's own widget inside the embedding widget (its scrolled window's child).
GtkWidget* PageLayout(GtkMozEmbed* embed) {
    GtkWidget* scrolled = gtk_bin_get_child(GTK_BIN(embed));
    // An empty scrolled window or none at all gives nullptr, which the caller asserts on before it
    // sends events.
    return scrolled ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
}

// Feeds a made-up motion event straight into GTK's dispatcher, so the handlers have run when this
// returns and no real pointer is moved.
void MovePointer(GtkWidget* layout, int x, int y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    // The coordinates are relative to the layout's inner window, which holds the page content.
    event->motion.window = GDK_WINDOW(g_object_ref(gtk_layout_get_bin_window(GTK_LAYOUT(layout))));
    event->motion.x = x;
    event->motion.y = y;
    event->motion.device = gdk_device_get_core_pointer();
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

TEST_F(MozTest, TheLinkUnderThePointerIsTheLinkMessage) {
    Show(embed_);
    // Zero margins put the first line at the top left corner, so at 20 pixels of font size the
    // point (5, 10) falls on "next".
    std::string page =
        "<body style='margin:0'><p style='margin:0;font-size:20px'><a href='next.html'>next</a> plain</p>";
    gtk_moz_embed_render_data(embed_, page.data(), static_cast<guint32>(page.size()), FileUrl("here.html").c_str(),
                              "text/html");
    ASSERT_TRUE(WaitLoad());
    Drain();
    std::vector<std::string> messages;
    g_signal_connect(embed_, "link_message", G_CALLBACK(+[](GtkMozEmbed* embed, gpointer data) {
                         // The getter hands over a string that the caller has to release with
                         // free.
                         char* text = gtk_moz_embed_get_link_message(embed);
                         static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "(null)");
                         free(text);
                     }),
                     &messages);
    GtkWidget* layout = PageLayout(embed_);
    ASSERT_NE(layout, nullptr);
    MovePointer(layout, 5, 10);    // on "next"
    MovePointer(layout, 300, 10);  // past the line's end
    // The link as the page resolves it, then nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{FileUrl("next.html"), ""}));
}
