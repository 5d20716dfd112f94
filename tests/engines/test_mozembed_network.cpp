// The Gecko stand-in on the network, against scripted servers on 127.0.0.1: TLS with a
// throw-away certificate authority, compressed and chunked bodies, cookies, redirects,
// progress of slow transfers, stopping, the response's type and character set, resources in
// parallel and once per URL, the browser's rule on local files, time-outs and a proxy.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "moz_fixture.h"
#include "tests/support/http_server.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;
using moztest::kRedPng;
using moztest::TakeText;
using testsupport::HttpServer;
using testsupport::Reply;

// `size` bytes of `c` in lines of 64: a text view lays out one long line very slowly.
std::string Lines(size_t size, char c) {
    std::string text(size, c);
    // Breaks fall at 63, 127, 191 and so on, giving 63 characters and a newline per line. They
    // overwrite characters, so the total size stays what was asked for.
    for (size_t i = 63; i < size; i += 64) text[i] = '\n';
    return text;
}

// RunUntil for conditions that change on a server's thread: the main loop wakes to look.
bool RunUntilServer(const std::function<bool()>& done) {
    // The timer does no work. It only makes the main loop turn every 10 ms, because a counter
    // changed by a server thread does not wake it and the condition would not be looked at again.
    guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool result = RunUntil(done);
    // The callback asks to continue each time, so the timer would go on ticking after the wait if
    // it were not removed.
    g_source_remove(tick);
    return result;
}

// `headers` must be empty or end each line with a line break of its own, since Content-Length
// follows directly. The length counts the bytes as sent, so for a compressed body it is the
// compressed size.
std::string Response(const std::string& headers, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Needs a `chunk` above zero, or the loop would not advance. A body of 1500 bytes in chunks of 700
// becomes chunks of 700, 700 and 100 bytes, with the sizes written in hexadecimal as 2bc, 2bc and
// 64.
std::string Chunked(const std::string& headers, const std::string& body, size_t chunk) {
    std::string raw = "HTTP/1.1 200 OK\r\n" + headers + "Transfer-Encoding: chunked\r\n\r\n";
    char size[16];
    for (size_t at = 0; at < body.size(); at += chunk) {
        size_t n = std::min(chunk, body.size() - at);
        g_snprintf(size, sizeof size, "%zx\r\n", n);
        raw += size + body.substr(at, n) + "\r\n";
    }
    // The chunk of size zero and the empty line after it mark the end of the body. They are what
    // lets the connection stay open for another request.
    return raw + "0\r\n\r\n";
}

// Runs the data through GLib's compressor into memory. The HTTP coding called "deflate" is the
// zlib format and not a bare deflate stream, so callers pass G_ZLIB_COMPRESSOR_FORMAT_ZLIB for it.
std::string Compress(const std::string& data, GZlibCompressorFormat format) {
    GZlibCompressor* compressor = g_zlib_compressor_new(format, -1);
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    GOutputStream* out = g_converter_output_stream_new(memory, G_CONVERTER(compressor));
    g_output_stream_write_all(out, data.data(), data.size(), nullptr, nullptr, nullptr);
    // Closing makes the compressor write out its tail, so it has to come before the buffer is
    // read. Otherwise the result would be cut short.
    g_output_stream_close(out, nullptr, nullptr);
    // Copied out while the stream still lives, as the buffer belongs to it. The data size is the
    // number of bytes written, which can be less than the memory set aside.
    std::string result(static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory))),
                       g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory)));
    g_object_unref(out);
    g_object_unref(memory);
    g_object_unref(compressor);
    return result;
}

// Certificates made for this run with openssl: two authorities (only the first is trusted by
// the tests) and server certificates signed by them.
class Certificates {
public:
    static Certificates& Get() {
        // Built on first use and then shared by the tests that need it, so openssl runs once per
        // process. The destructor removes the directory at exit.
        static Certificates certificates;
        return certificates;
    }
    ~Certificates() { std::filesystem::remove_all(dir_); }

    std::string trustedCa() const { return dir_ + "/trusted-ca.pem"; }
    std::string cert(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
    std::string key(const std::string& name) const { return dir_ + "/" + name + ".key"; }
    // Empty when the openssl calls succeeded. Tests assert on it before using a certificate, so a
    // missing openssl is reported with its message.
    const std::string& error() const { return error_; }

private:
    Certificates() {
        gchar* dir = g_dir_make_tmp("standin-tls-XXXXXX", nullptr);
        dir_ = dir;
        g_free(dir);
        // The chain stops at the first failure, which keeps that failure's message from being
        // overwritten. The authorities come first because signing a leaf needs their keys.
        // "misnamed" has a trusted signer but a name that does not match 127.0.0.1.
        Authority("trusted-ca") && Authority("unknown-ca") && Leaf("good", "trusted-ca", "IP:127.0.0.1") &&
            Leaf("stranger", "unknown-ca", "IP:127.0.0.1") && Leaf("misnamed", "trusted-ca", "DNS:elsewhere.test");
    }

    // Runs one command to its end and tells whether it exited with success. `args` needs at least
    // two entries: the program, and the subcommand that labels the error message.
    bool Run(const std::vector<std::string>& args) {
        std::vector<gchar*> argv;
        // The pointers lead into the strings of `args`, which outlive this synchronous call. The
        // cast is needed because the spawn function takes an array of non-const pointers.
        for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
        argv.push_back(nullptr);
        gchar* err = nullptr;
        gint status = 0;
        GError* error = nullptr;
        // The child starts in dir_, so the bare file names in the argument lists below are created
        // and found there.
        bool ok = g_spawn_sync(dir_.c_str(), argv.data(), nullptr,
                               static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                               nullptr, nullptr, &err, &status, &error) &&
                  g_spawn_check_wait_status(status, nullptr);
        // `error` is set when the process could not be started. When it ran and failed, the
        // explanation is what it wrote to its error output, so both are joined.
        if (!ok) error_ = args[1] + ": " + (error ? error->message : "") + (err ? err : "");
        g_clear_error(&error);
        g_free(err);
        return ok;
    }

    // Makes a self-signed certificate that may sign others. The key is left without a passphrase,
    // so openssl does not stop to ask for one, and two days of validity are ample for one run.
    bool Authority(const std::string& name) {
        return Run({"openssl",
                    "req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-keyout",
                    name + ".key",
                    "-out",
                    name + ".pem",
                    "-days",
                    "2",
                    "-subj",
                    "/CN=Throw-away " + name,
                    "-addext",
                    "basicConstraints=critical,CA:TRUE",
                    "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // Signs a server certificate in two steps, a request with a new key and then the signature by
    // `ca`. `altName` sets the host the certificate is good for and so decides whether the name
    // check passes.
    bool Leaf(const std::string& name, const std::string& ca, const std::string& altName) {
        std::string ext = dir_ + "/" + name + ".ext";
        // This process does not run in dir_, so the extension file is written through its full
        // path. The openssl call then finds the same file by its short name.
        if (!g_file_set_contents(
                ext.c_str(),
                ("subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").c_str(),
                -1, nullptr))
            return false;
        return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
               Run({"openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
    }

    std::string dir_;
    std::string error_;
};

// Shows the main widget up front, so its loads start at once instead of waiting for it to be
// realized. Most tests go through Load and then judge the outcome by the log, the title, the
// location or FailedAndKept.
class MozNetTest : public moztest::MozTest {
protected:
    void SetUp() override {
        // The base class sets up embed_, so it has to run before the widget is shown.
        MozTest::SetUp();
        Show(embed_);
    }

    // Loads `url` into the main widget and waits for its "net_stop"; the log starts afresh.
    bool Load(const std::string& url) {
        // Clearing comes first, because FailedAndKept compares the whole log with what a single
        // load emits. The result only says that the load ended: a refused or broken one returns
        // true as well.
        log_.clear();
        gtk_moz_embed_load_url(embed_, url.c_str());
        return WaitLoad();
    }

    std::string Location() { return TakeText(gtk_moz_embed_get_location(embed_)); }
    std::string Title() { return TakeText(gtk_moz_embed_get_title(embed_)); }

    // Picks out the main widget's reports in the order they came and leaves the log as it is.
    // Entries of a second widget begin with "2:" and so do not match at position 0.
    std::vector<std::string> Progress() const {
        std::vector<std::string> progress;
        for (const std::string& e : log_)
            if (e.rfind("progress:", 0) == 0) progress.push_back(e);
        return progress;
    }

    // A page from `server` to fall back on: a failed load must leave it shown.
    void LoadFallback(HttpServer& server) {
        // FailedAndKept looks for the words "the page before", so a fallback page must contain
        // them.
        server.Page("/fallback.html", "<title>Fallback</title><p>the page before</p>");
        // A failed assertion here leaves only this helper, and the calling test carries on with
        // its next line.
        ASSERT_TRUE(Load(server.Url("/fallback.html")));
        ASSERT_EQ(Title(), "Fallback");
    }

    ::testing::AssertionResult FailedAndKept(const std::string& url, const std::string& keptUrl) {
        // The complete list for a failed load: a "location", "progress" or "title" entry would
        // mean that part of the new page had been let in.
        std::vector<std::string> expected = {"open_uri:" + url, "net_start", "net_stop"};
        if (log_ != expected) {
            ::testing::AssertionResult r = ::testing::AssertionFailure() << "signals:";
            for (const std::string& e : log_) r << "\n  " << e;
            return r;
        }
        if (Location() != keptUrl) return ::testing::AssertionFailure() << "location " << Location();
        if (Text(embed_).find("the page before") == std::string::npos)
            return ::testing::AssertionFailure() << "page shown: " << Text(embed_);
        return ::testing::AssertionSuccess();
    }
};

TEST_F(MozNetTest, HttpsNeedsACertificateTheSessionTrusts) {
    Certificates& certificates = Certificates::Get();
    ASSERT_TRUE(certificates.error().empty()) << certificates.error();
    // From here on the session accepts certificates signed by the first authority, which covers
    // "good" and "misnamed" but not "stranger".
    standin_moz_reset_session(certificates.trustedCa().c_str(), 0, 0);
    HttpServer good(HttpServer::Tls(certificates.cert("good"), certificates.key("good")));
    good.Page("/secure.html", "<title>Secure</title><p>over TLS <img src='/red.png'></p>");
    good.Page("/red.png", kRedPng, "image/png");
    // Served by the TLS server itself, with the text FailedAndKept searches for.
    good.Page("/fallback.html", "<title>Fallback</title><p>the page before</p>");
    ASSERT_TRUE(Load(good.Url("/secure.html")));
    EXPECT_EQ(Location(), good.Url("/secure.html"));
    EXPECT_EQ(Title(), "Secure");
    EXPECT_NE(Text(embed_).find("over TLS"), std::string::npos);
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(good.FailedHandshakes(), 0);

    struct Case {
        const char* label;
        const char* name;
    };
    const Case refused[] = {
        {"signed by an authority nobody trusts", "stranger"},
        {"trusted, but for another name", "misnamed"},
    };
    // Loaded once for both rows, as a refused load has to leave the page in place for the next one
    // too.
    ASSERT_TRUE(Load(good.Url("/fallback.html")));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        HttpServer server(HttpServer::Tls(certificates.cert(c.name), certificates.key(c.name)));
        server.Page("/secure.html", "<title>Secure</title><p>must not show</p>");
        std::string url = server.Url("/secure.html");
        ASSERT_TRUE(Load(url));
        EXPECT_TRUE(FailedAndKept(url, good.Url("/fallback.html")));
        EXPECT_TRUE(server.Requests().empty());  // refused in the handshake, before any request
        // The failure is counted on the server's side and can lag behind the widget's "net_stop",
        // so it is waited for.
        EXPECT_TRUE(RunUntilServer([&] { return server.FailedHandshakes() >= 1; }));
    }

    // The system's store does not know the throw-away authority either.
    standin_moz_reset_session(nullptr, 0, 0);
    // The same address loaded at the top of this test. It must fail now, which shows that the
    // reset drops the earlier trust and does not go on with an old connection.
    ASSERT_TRUE(Load(good.Url("/secure.html")));
    EXPECT_TRUE(FailedAndKept(good.Url("/secure.html"), good.Url("/fallback.html")));
}

TEST_F(MozNetTest, CompressedAndChunkedBodiesAreDecoded) {
    HttpServer server;
    // The numbered words and the closing "last words" make a lost beginning or end visible after
    // decoding.
    std::string html = "<title>Packed</title><p>";
    for (int i = 0; i < 400; ++i) html += "word" + std::to_string(i) + " ";
    html += "last words</p>";
    struct Case {
        const char* label;
        std::string raw;
        const char* progress;  // the one "progress" signal of a small page
    };
    // Progress counts decoded bytes. With a coding in place the Content-Length describes the
    // packed body, so it cannot serve as the maximum and -1 is reported instead.
    std::string length = std::to_string(html.size());
    const Case cases[] = {
        {"gzip",
         Response("Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                  Compress(html, G_ZLIB_COMPRESSOR_FORMAT_GZIP)),
         "/-1"},
        {"deflate",
         Response("Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                  Compress(html, G_ZLIB_COMPRESSOR_FORMAT_ZLIB)),
         "/-1"},
        {"chunked", Chunked("Content-Type: text/html\r\n", html, 700), "/-1"},
        {"gzip, chunked",
         Chunked("Content-Type: text/html\r\nContent-Encoding: gzip\r\n", Compress(html, G_ZLIB_COMPRESSOR_FORMAT_GZIP),
                 100),
         "/-1"},
        {"plain, with a length", Response("Content-Type: text/html\r\n", html), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = std::string("/") + c.label;
        // Labels double as paths, so blanks and commas become dashes: "gzip, chunked" is served as
        // "/gzip--chunked".
        for (char& ch : target) ch = ch == ' ' || ch == ',' ? '-' : ch;
        server.Respond(target, c.raw);
        ASSERT_TRUE(Load(server.Url(target)));
        EXPECT_EQ(Title(), "Packed");
        std::string text = Text(embed_);
        EXPECT_NE(text.find("word0 word1"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("word399 last words"), std::string::npos);
        // An empty entry in the table stands for a known maximum, so the plain row expects the
        // page's length on both sides of the slash.
        std::string max = *c.progress ? c.progress : "/" + length;
        EXPECT_EQ(Progress(), std::vector<std::string>{"progress:" + length + max});
        std::string request = server.Requests().back();
        // Cuts out this one header line, so that a coding named elsewhere in the request cannot
        // satisfy the checks.
        std::string encodings = request.substr(request.find("Accept-Encoding:"));
        encodings = encodings.substr(0, encodings.find("\r\n"));
        EXPECT_NE(encodings.find("gzip"), std::string::npos) << encodings;
        EXPECT_NE(encodings.find("deflate"), std::string::npos) << encodings;
    }
    // HTTP/1.1 keep-alive: the framed responses above came over one connection.
    std::vector<HttpServer::Seen> seen = server.Log();
    ASSERT_EQ(seen.size(), 5u);
    // Reuse works only because each response shows where it ends, by its length or by the last
    // chunk. A response ended by closing would have forced a second connection.
    for (const HttpServer::Seen& s : seen) EXPECT_EQ(s.connection, 1) << s.target;
}

TEST_F(MozNetTest, CookiesLastForTheProcessAndAreSharedByItsWidgets) {
    HttpServer server;
    server.Respond("/login",
                   Response("Content-Type: text/html\r\nSet-Cookie: session=abc123; Path=/\r\n", "<p>logged in</p>"));
    server.Page("/account", "<p>account <img src='/badge.png'></p>");
    server.Page("/badge.png", kRedPng, "image/png");
    ASSERT_TRUE(Load(server.Url("/login")));
    // The first request goes out before the cookie is set, so it shows that the later ones got
    // theirs from the answer to /login.
    EXPECT_EQ(server.Requests()[0].find("Cookie:"), std::string::npos);
    ASSERT_TRUE(Load(server.Url("/account")));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Requests 1 and 2 are the page and its picture. Path=/ covers both, so resources must carry
    // the cookie just like pages.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NE(requests[i].find("\r\nCookie: session=abc123\r\n"), std::string::npos) << requests[i];

    // A second widget of the process is the same browser profile.
    GtkMozEmbed* other = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), "2:");
    Show(other);
    gtk_moz_embed_load_url(other, server.Url("/account").c_str());
    ASSERT_TRUE(RunUntil([&] { return Count("2:net_stop") == 1; }));
    // Requests 0 to 2 belong to the first widget, so number 3 is the second widget's own request
    // for the page.
    EXPECT_NE(server.Requests().at(3).find("\r\nCookie: session=abc123\r\n"), std::string::npos);
}

TEST_F(MozNetTest, RedirectsUpToTwentyAndNeverToLocalFiles) {
    HttpServer server;
    LoadFallback(server);
    // /hopN sends on to /hopN+1; the last of each chain is a page.
    auto chain = [&](const std::string& name, int hops) {
        // With 20 hops, /twenty0 to /twenty19 redirect and /twenty20 is the page. The Location
        // values are relative, so each hop also has to be resolved against the one before.
        for (int i = 0; i < hops; ++i)
            server.Respond("/" + name + std::to_string(i), "HTTP/1.1 302 Found\r\nLocation: " + name +
                                                               std::to_string(i + 1) + "\r\nContent-Length: 0\r\n\r\n");
        server.Page("/" + name + std::to_string(hops), "<title>End of " + name + "</title><p>arrived</p>");
    };
    chain("twenty", 20);
    // One hop too many: /longer20 is fetched as the twentieth redirect's target, but it redirects
    // again and /longer21 must not be asked for.
    chain("longer", 21);
    ASSERT_TRUE(Load(server.Url("/twenty0")));
    EXPECT_EQ(Location(), server.Url("/twenty20"));
    EXPECT_EQ(Title(), "End of twenty");
    EXPECT_EQ(server.Count("/twenty20"), 1);
    // The location moves once, to the end of the chain; history keeps only that.
    EXPECT_EQ(Count("location:" + server.Url("/twenty20")), 1);
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, standin_moz_get_history_index(embed_))),
              server.Url("/twenty20"));

    // The first chain ended on a page of its own, so the fallback has to be back on screen before
    // the next failure is judged.
    ASSERT_TRUE(Load(server.Url("/fallback.html")));
    ASSERT_TRUE(Load(server.Url("/longer0")));
    EXPECT_TRUE(FailedAndKept(server.Url("/longer0"), server.Url("/fallback.html")));
    EXPECT_EQ(server.Count("/longer20"), 1);
    EXPECT_EQ(server.Count("/longer21"), 0);

    // To a local file: refused, and the file is not read.
    Write("secret.html", "<title>Secret</title><p>local secret</p>");
    server.Respond("/to-file",
                   "HTTP/1.1 302 Found\r\nLocation: " + FileUrl("secret.html") + "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Load(server.Url("/to-file")));
    EXPECT_TRUE(FailedAndKept(server.Url("/to-file"), server.Url("/fallback.html")));
}

TEST_F(MozNetTest, ProgressIsReportedWhileASlowDownloadArrives) {
    const size_t kSize = 3 << 20;
    std::string body = "<title>Big</title><p>the beginning</p><pre>";
    // The 20 bytes held back are the length of the tail appended next: 6 for the closing tag and
    // 14 for the last paragraph. The page comes to exactly 3 MiB.
    body += Lines(kSize - body.size() - 20, 'x');
    body += "</pre><p>the end</p>";
    // The sum is already exact, so this changes nothing here. It pins the length that the checks
    // on the final report rely on.
    body.resize(kSize, ' ');
    struct Case {
        const char* label;
        std::string raw;
        std::string max;
    };
    const Case cases[] = {
        {"with Content-Length", Response("Content-Type: text/html\r\n", body), std::to_string(kSize)},
        {"chunked", Chunked("Content-Type: text/html\r\n", body, 65536), "-1"},
    };
    HttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sent in pieces of 64 KiB, about 48 for the 3 MiB body, so the widget sees it arrive bit
        // by bit.
        Reply slow = Reply::Split(c.raw, 65536, 20);
        std::string target = std::string("/big-") + (c.max == "-1" ? "chunked" : "length");
        server.Answer(target, slow);
        // For each "progress": whether the server was still sending.
        std::vector<bool> whileSending;
        // Bundles what the signal handler needs behind its single data pointer. The members point
        // at locals of this loop pass, so the handler is disconnected before they go.
        struct Probe {
            HttpServer* server;
            std::string target;
            std::vector<bool>* sending;
        } probe{&server, target, &whileSending};
        gulong handler = g_signal_connect(embed_, "progress", G_CALLBACK(+[](GtkMozEmbed*, gint, gint, gpointer data) {
                                              Probe* p = static_cast<Probe*>(data);
                                              // Asked inside the signal, as only at that moment
                                              // can one tell whether the server still had bytes to
                                              // send. Looking after the load would give the same
                                              // answer for each report.
                                              p->sending->push_back(p->server->Completed(p->target) == 0);
                                          }),
                                          &probe);
        ASSERT_TRUE(Load(server.Url(target)));
        g_signal_handler_disconnect(embed_, handler);

        std::vector<std::string> progress = Progress();
        ASSERT_GE(progress.size(), 3u);
        long previous = -1;
        for (const std::string& p : progress) {
            // Skips the 9 characters of "progress:". For "progress:65536/-1" this leaves
            // "65536/-1", where atol stops at the slash and the part behind it is the maximum.
            std::string values = p.substr(9);
            long cur = std::atol(values.c_str());
            // Strictly rising, so a repeated total fails too. Starting from -1 would let a first
            // report of 0 pass.
            EXPECT_GT(cur, previous) << p;
            previous = cur;
            EXPECT_EQ(values.substr(values.find('/') + 1), c.max) << p;
        }
        EXPECT_EQ(progress.back(), "progress:" + std::to_string(kSize) + "/" + c.max);
        ASSERT_FALSE(whileSending.empty());
        EXPECT_TRUE(std::find(whileSending.begin(), whileSending.end(), true) != whileSending.end())
            << "every report came after the whole body had been sent";
        // Every "progress" comes after "location" and before "title".
        auto location = std::find(log_.begin(), log_.end(), "location:" + server.Url(target));
        auto title = std::find(log_.begin(), log_.end(), "title:Big");
        ASSERT_NE(location, log_.end());
        ASSERT_NE(title, log_.end());
        // Counts the reports between the two entries and compares with the count of them all, so
        // one before "location" or after "title" makes the numbers differ.
        EXPECT_EQ(std::count_if(location, title, [](const std::string& e) { return e.rfind("progress:", 0) == 0; }),
                  static_cast<long>(progress.size()));
        EXPECT_NE(Text(embed_).find("the end"), std::string::npos);
    }
}

TEST_F(MozNetTest, StopCutsASlowTransferAtOnce) {
    HttpServer server;
    std::string body = "<title>Slow</title><p>the beginning</p><pre>" + Lines(3 << 20, 'y') + "</pre><p>the end</p>";
    Reply slow = Reply::Split(Response("Content-Type: text/html\r\n", body), 32768, 20);
    server.Answer("/slow", slow);
    std::string url = server.Url("/slow");
    log_.clear();
    gtk_moz_embed_load_url(embed_, url.c_str());
    // Waits for the first report, so that some of the page is there to be shown when the load is
    // stopped.
    ASSERT_TRUE(RunUntil([&] { return !Progress().empty(); }));
    gtk_moz_embed_stop_load(embed_);
    // Inside the call: what arrived is shown, and the load ends.
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    // The next two checks index from the end of the log, which needs at least two entries.
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_[log_.size() - 2], "title:Slow");
    EXPECT_EQ(log_.back(), "net_stop");
    EXPECT_EQ(Location(), url);
    EXPECT_NE(Text(embed_).find("the beginning"), std::string::npos);
    // The closing paragraph sits behind 3 MiB of filler, so its absence shows that the transfer
    // was cut and not quietly finished.
    EXPECT_EQ(Text(embed_).find("the end"), std::string::npos);
    // The server sees the connection go, and nothing more is reported.
    EXPECT_TRUE(RunUntilServer([&] { return server.CutOff() == 1; }));
    size_t after = log_.size();
    bool waited = false;
    // Keeps the main loop turning for another 300 ms with the load stopped. A late callback would
    // add an entry and change the log's size.
    g_timeout_add(
        300,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &waited);
    RunUntil([&] { return waited; });
    EXPECT_EQ(log_.size(), after);
    EXPECT_EQ(server.Completed("/slow"), 0);

    // Stopped while the pictures come: those not in yet show as missing.
    Reply held = Reply::Split(Response("Content-Type: image/png\r\n", kRedPng), 16, 100);
    server.Answer("/held.png", held);
    server.Page("/pictures.html", "<title>Pictures</title><p><img src='/held.png'></p>");
    log_.clear();
    gtk_moz_embed_load_url(embed_, server.Url("/pictures.html").c_str());
    // Both conditions matter: the page has been parsed, and the request for the picture has
    // reached the server. Stopping earlier would leave no open transfer to cut.
    ASSERT_TRUE(RunUntilServer([&] { return Count("title:Pictures") == 1 && server.Count("/held.png") == 1; }));
    gtk_moz_embed_stop_load(embed_);
    EXPECT_EQ(log_.back(), "net_stop");
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    StandinImageInfo picture = Image(0);
    EXPECT_TRUE(picture.closed);
    EXPECT_EQ(picture.state, STANDIN_IMAGE_BROKEN);
    // The counter runs through the whole test: one connection was cut by the first stop, and this
    // one makes two.
    EXPECT_TRUE(RunUntilServer([&] { return server.CutOff() == 2; }));
}

TEST_F(MozNetTest, TheResponsesCharsetGoesToThePage) {
    HttpServer server;
    struct Case {
        const char* label;
        std::string type;
        const char* charset;  // what the page was given, nullptr for none
        const char* shown;    // what the page then shows of the Latin-1 bytes
    };
    // The charset is handed on in lower case and without quotes. In the second row the header wins
    // over the bytes: E9 and E8 are not valid UTF-8 here, so each one turns into the replacement
    // character EF BF BD.
    const Case cases[] = {
        {"Latin-1 in the header only", "text/html; charset=ISO-8859-1", "iso-8859-1", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"quoted, and not what the bytes are", "text/html; charset=\"UTF-8\"", "utf-8",
         "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme"},
        {"none: not UTF-8, so Windows-1252", "text/html", nullptr, "caf\xC3\xA9 cr\xC3\xA8me"},
        {"plain text", "text/plain; charset=windows-1252", "windows-1252", "<p>caf\xC3\xA9 cr\xC3\xA8me</p>"},
    };
    // One set of bytes for each row, so a difference in the shown text can only come from the
    // Content-Type.
    const std::string latin1 = "<title>Caf\xe9</title><p>caf\xe9 cr\xe8me</p>";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = "/page" + std::to_string(n++);
        server.Page(target, latin1, c.type);
        ASSERT_TRUE(Load(server.Url(target)));
        const char* charset = standin_moz_get_charset(embed_);
        if (c.charset)
            EXPECT_STREQ(charset, c.charset);
        else
            EXPECT_EQ(charset, nullptr) << charset;
        EXPECT_NE(Text(embed_).find(c.shown), std::string::npos) << Text(embed_);
    }
    // Pages that did not come over HTTP have none.
    gtk_moz_embed_render_data(embed_, "<p>x</p>", 8, "file:///", "text/html");
    ASSERT_TRUE(WaitLoad());
    // The last row left "windows-1252" behind, so a null result shows that the value is reset by a
    // page without one.
    EXPECT_EQ(standin_moz_get_charset(embed_), nullptr);
}

TEST_F(MozNetTest, WhatIsNotHtmlIsShownAsTheBrowserShowsIt) {
    HttpServer server;
    LoadFallback(server);
    server.Page("/pictures/red.png", kRedPng, "image/png");
    server.Page("/notes.txt", "<b>not bold</b>\nsecond line", "text/plain; charset=utf-8");
    server.Page("/archive.zip", "PK\x03\x04 not a page", "application/zip");
    server.Page("/data.bin", "\x01\x02\x03", "application/octet-stream");

    ASSERT_TRUE(Load(server.Url("/pictures/red.png")));
    // The title is made up from the file name, the type and the decoded size. The two escaped
    // bytes are the multiplication sign in UTF-8.
    EXPECT_EQ(Title(), "red.png (PNG Image, 24 \xc3\x97 24 pixels)");
    // A bare picture is wrapped in a page holding that single image, so the usual image functions
    // work on it.
    ASSERT_EQ(standin_moz_get_image_count(embed_), 1);
    StandinImageInfo picture = Image(0);
    EXPECT_EQ(picture.state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(picture.width, 24);
    EXPECT_EQ(server.Count("/pictures/red.png"), 1);  // shown from the response, not fetched again

    // The same for a local picture.
    ASSERT_TRUE(Load(FileUrl("images/red.png")));
    EXPECT_EQ(Title(), "red.png (PNG Image, 24 \xc3\x97 24 pixels)");
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_SHOWN);

    // A picture that does not decode is named only.
    server.Page("/pictures/broken.png", "not a picture", "image/png");
    // The load itself succeeds, as the type says picture. Only the size is missing from the title,
    // because nothing could be decoded.
    ASSERT_TRUE(Load(server.Url("/pictures/broken.png")));
    EXPECT_EQ(Title(), "broken.png");
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_BROKEN);

    ASSERT_TRUE(Load(server.Url("/notes.txt")));
    EXPECT_NE(Text(embed_).find("<b>not bold</b>\nsecond line"), std::string::npos) << Text(embed_);

    const char* refused[] = {"/archive.zip", "/data.bin"};
    // The text page is still on screen, so the fallback is loaded again for the two refusals that
    // follow.
    ASSERT_TRUE(Load(server.Url("/fallback.html")));
    for (const char* target : refused) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(Load(server.Url(target)));
        EXPECT_TRUE(FailedAndKept(server.Url(target), server.Url("/fallback.html")));
    }
}

TEST_F(MozNetTest, EachResourceUrlIsFetchedOnceAndSeveralAtATime) {
    HttpServer server;
    server.Page("/img/red.png", kRedPng, "image/png");
    // Three spellings of one address: relative to /docs/, from the root, and complete. They are
    // the same only after resolving, so the single fetch checked below depends on comparing
    // resolved URLs.
    server.Page("/docs/same.html", "<p><img src='../img/red.png'> <img src='/img/red.png'> <img src='" +
                                       server.Url("/img/red.png") + "'></p>");
    ASSERT_TRUE(Load(server.Url("/docs/same.html")));
    ASSERT_EQ(standin_moz_get_image_count(embed_), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Image(i).state, STANDIN_IMAGE_SHOWN) << i;
    EXPECT_EQ(server.Count("/img/red.png"), 1);

    // Eight pictures, each held until six requests are in progress: with six connections at
    // once they all come quickly, and never more than six overlap.
    std::string page = "<p>";
    for (int i = 0; i < 8; ++i) {
        std::string target = "/many/" + std::to_string(i) + ".png";
        // Each picture has its own width, 10 to 17, so data that ended up in the wrong image would
        // be noticed.
        Reply held = Reply::Bytes(Response("Content-Type: image/png\r\n", enginetest::MakePng(10 + i, 10, 0x2020d0)));
        held.gather = 6;
        held.delayMs = 200;
        server.Answer(target, held);
        page += "<img src='" + target + "'>";
    }
    server.Page("/many.html", page + "</p>");
    ASSERT_TRUE(Load(server.Url("/many.html")));
    ASSERT_EQ(standin_moz_get_image_count(embed_), 8);
    for (int i = 0; i < 8; ++i) {
        StandinImageInfo info = Image(i);
        EXPECT_EQ(info.state, STANDIN_IMAGE_SHOWN) << i;
        EXPECT_EQ(info.width, 10 + i);
    }
    // An exact value checks both sides: fewer would mean the fetches do not run in parallel, more
    // that the limit is not kept.
    EXPECT_EQ(server.MaxInFlight(), 6);
    EXPECT_EQ(log_.back(), "net_stop");  // only once every picture is in
}

TEST_F(MozNetTest, PagesFromTheNetworkMayNotOpenLocalFiles) {
    HttpServer server;
    Write("local.html", "<title>Local</title><p>local page <img src='" + FileUrl("images/red.png") + "'> <img src='" +
                            server.Url("/remote.png") + "'> <a href='" + server.Url("/remote.html") + "'>out</a></p>");
    server.Page("/remote.png", kRedPng, "image/png");
    server.Page("/remote.html", "<title>Remote</title><p>remote page <img src='" + FileUrl("images/red.png") +
                                    "'> <a href='" + FileUrl("local.html") + "'>back home</a></p>");

    // A local page may load both, and follow a link to the network.
    ASSERT_TRUE(Load(FileUrl("local.html")));
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(Image(1).state, STANDIN_IMAGE_SHOWN);
    log_.clear();
    // The link is named by its href as written in the page, which here is the complete URL.
    ASSERT_TRUE(standin_moz_click_link(embed_, server.Url("/remote.html").c_str()));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Title(), "Remote");

    // The network page gets no local picture and cannot follow its link home.
    StandinImageInfo local = Image(0);
    EXPECT_TRUE(local.closed);
    EXPECT_EQ(local.state, STANDIN_IMAGE_BROKEN);
    // Empties the log of the page's own signals, so that silence after the click can be checked.
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, FileUrl("local.html").c_str()));
    Drain();
    // Not even "open_uri" is emitted: the link is dropped before the handler is asked, unlike a
    // link the handler refuses.
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(Location(), server.Url("/remote.html"));
    EXPECT_FALSE(standin_moz_is_loading(embed_));
}

TEST_F(MozNetTest, ConnectAndIdleTimeOutsEndTheLoad) {
    HttpServer server;
    LoadFallback(server);
    struct Case {
        const char* label;
        guint connectSeconds, idleSeconds;
        int port;
    };
    testsupport::UnacceptingListener hole;
    // The first row means something only if connecting really hangs. If the system let the
    // connection through, the test would stop here instead of failing for an unclear reason.
    ASSERT_TRUE(hole.Hangs()) << "could not make a connect hang on 127.0.0.1";
    HttpServer silent({Reply::Silent()});
    // Each row sets one limit to 1 second and the other to 1000, so only the limit under test can
    // end the load in reasonable time.
    const Case cases[] = {
        {"no answer to the connection", 1, 1000, hole.Port()},
        {"connected, no byte", 1000, 1, silent.Port()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The limits belong to the session, so a new one is set up for each row before the load
        // starts.
        standin_moz_reset_session(nullptr, c.connectSeconds, c.idleSeconds);
        std::string url = "http://127.0.0.1:" + std::to_string(c.port) + "/";
        ASSERT_TRUE(Load(url));
        EXPECT_TRUE(FailedAndKept(url, server.Url("/fallback.html")));
    }

    // Once connected (TLS included), a server slower than the connect time-out is only slow.
    Certificates& certificates = Certificates::Get();
    ASSERT_TRUE(certificates.error().empty()) << certificates.error();
    HttpServer secure(HttpServer::Tls(certificates.cert("good"), certificates.key("good")));
    Reply late = Reply::Bytes(Response("Content-Type: text/html\r\n", "<title>Late</title><p>late but here</p>"));
    // Two and a half seconds lie beyond the connect limit of 1 second set below and far within the
    // idle limit of 1000. The page arrives only if the connect clock stops once the connection
    // stands.
    late.delayMs = 2500;
    for (HttpServer* slow : {&server, &secure}) {
        SCOPED_TRACE(slow->Url("/"));
        slow->Answer("/late.html", late);
        standin_moz_reset_session(certificates.trustedCa().c_str(), 1, 1000);
        ASSERT_TRUE(Load(slow->Url("/late.html")));
        EXPECT_EQ(Title(), "Late");
    }
}

TEST_F(MozNetTest, HostileResponsesEndTheLoadCleanly) {
    HttpServer server;
    LoadFallback(server);
    struct Case {
        const char* label;
        std::string raw;
        const char* shown;          // text of the page shown after, nullptr when the load fails
        const char* max = nullptr;  // the "progress" maximum, when it matters
    };
    // Rows with a text still show what could be used, while those with nullptr must leave the
    // fallback in place. The cut body promises 5000 bytes and sends 12. A length of 5000000000 is
    // above 2147483647, the largest value a gint holds, so its maximum becomes -1.
    const Case cases[] = {
        {"not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", nullptr},
        {"nothing, then closed", "", nullptr},
        {"a body cut short",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n"
         "Connection: close\r\n\r\n<p>cut short",
         "cut short"},
        // As libsoup does: bytes that do not inflate are taken as they came.
        {"not gzip after all",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
         "Content-Length: 12\r\n\r\nnot gzip!!!!",
         "not gzip"},
        {"redirect without a place",
         "HTTP/1.1 302 Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\n"
         "<p>no</p>",
         "no"},
        {"redirect to a bad URL", "HTTP/1.1 302 Found\r\nLocation: http://[::1\r\nContent-Length: 0\r\n\r\n", nullptr},
        {"a huge header",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\nContent-Length: 4\r\n\r\n<p>h", nullptr},
        // Beyond what "progress" can carry: reported as unknown.
        {"a length past 2 GiB",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000000000\r\n"
         "Connection: close\r\n\r\n<p>huge length",
         "huge length", "-1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = "/hostile" + std::to_string(n++);
        server.Respond(target, c.raw);
        // Rows that show something replace the page, so the fallback is put back before each one.
        ASSERT_TRUE(Load(server.Url("/fallback.html")));
        ASSERT_TRUE(Load(server.Url(target)));
        // Exactly one stop whichever way the response goes wrong: the load neither hangs nor ends
        // twice.
        EXPECT_EQ(Count("net_stop"), 1);
        if (c.shown) {
            EXPECT_EQ(Location(), server.Url(target));
            EXPECT_NE(Text(embed_).find(c.shown), std::string::npos) << Text(embed_);
            for (const std::string& p : Progress()) {
                if (c.max) {
                    EXPECT_EQ(p.substr(p.find('/') + 1), c.max) << p;
                }
            }
        } else {
            EXPECT_TRUE(FailedAndKept(server.Url(target), server.Url("/fallback.html")));
        }
    }

    // A body without end: cut at 64 MiB, what came is shown.
    std::string endless = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
    const size_t kChunk = 1 << 20;
    // The opening text takes 21 bytes, so the first chunk is exactly 1 MiB, the 100000 written in
    // hexadecimal before it. The comment is left open, so the flood of letters is not text to lay
    // out.
    std::string first = "<p>the start</p><!-- " + std::string(kChunk - 21, 'z');
    endless += "100000\r\n" + first + "\r\n";
    std::string chunk = "100000\r\n" + std::string(kChunk, 'z') + "\r\n";
    // With the first chunk this makes 96 MiB, well past the cut at 64, and there is no closing
    // chunk of size zero.
    for (int i = 1; i < 96; ++i) endless += chunk;
    Reply flood = Reply::Split(endless, kChunk, 2);
    server.Answer("/endless", flood);
    int cutBefore = server.CutOff();  // a row above may have been cut off too
    ASSERT_TRUE(Load(server.Url("/endless")));
    EXPECT_EQ(Location(), server.Url("/endless"));
    EXPECT_NE(Text(embed_).find("the start"), std::string::npos);
    ASSERT_FALSE(Progress().empty());
    // The offset of 9 skips "progress:", and the conversion stops at the slash. The limit is
    // 67108864 bytes.
    EXPECT_LE(std::atoll(Progress().back().c_str() + 9), 64ll << 20);
    EXPECT_TRUE(RunUntilServer([&] { return server.CutOff() == cutBefore + 1; }));
    EXPECT_EQ(server.Completed("/endless"), 0);
}

TEST_F(MozNetTest, TheProxyComesFromTheEnvironment) {
    HttpServer proxy;
    HttpServer direct;
    // Names under .invalid are reserved and do not resolve, so the page can come only through the
    // proxy. It is registered under its full URL because a request to a proxy carries that in the
    // request line.
    proxy.Page("http://proxied.invalid/page.html", "<title>Via proxy</title><p>through the proxy</p>");
    direct.Page("/direct.html", "<title>Direct</title><p>no proxy</p>");
    setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    // The variables are set first and the session is reset after them, so the new session starts
    // with the proxy settings in place.
    standin_moz_reset_session(nullptr, 0, 0);
    ASSERT_TRUE(Load("http://proxied.invalid/page.html"));
    EXPECT_EQ(Title(), "Via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].rfind("GET http://proxied.invalid/page.html HTTP/1.1\r\n", 0), 0u)
        << proxy.Requests()[0];

    // no_proxy names the host: straight there.
    ASSERT_TRUE(Load(direct.Url("/direct.html")));
    EXPECT_EQ(Title(), "Direct");
    EXPECT_EQ(direct.Requests().size(), 1u);
    // Still the one request from before: the direct page left no trace at the proxy.
    EXPECT_EQ(proxy.Requests().size(), 1u);
    unsetenv("http_proxy");
    unsetenv("no_proxy");  // the fixture clears them for the next test too

    // https through a tunnel: the proxy sees only CONNECT, the certificate is still checked.
    Certificates& certificates = Certificates::Get();
    ASSERT_TRUE(certificates.error().empty()) << certificates.error();
    HttpServer secure(HttpServer::Tls(certificates.cert("good"), certificates.key("good")));
    secure.Page("/tunnelled.html", "<title>Tunnelled</title><p>through a tunnel</p>");
    proxy.Tunnel(true);
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    standin_moz_reset_session(certificates.trustedCa().c_str(), 0, 0);
    ASSERT_TRUE(Load(secure.Url("/tunnelled.html")));
    EXPECT_EQ(Title(), "Tunnelled");
    // The earlier GET and now the CONNECT. The page request itself travels encrypted inside the
    // tunnel and is seen by the secure server only.
    ASSERT_EQ(proxy.Requests().size(), 2u);
    std::string hostPort = "127.0.0.1:" + std::to_string(secure.Port());
    EXPECT_EQ(proxy.Requests()[1].rfind("CONNECT " + hostPort + " HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[1];
    EXPECT_EQ(secure.Requests().size(), 1u);
}

TEST_F(MozNetTest, HandlersMayLoadElsewhereWhileTheTransferRuns) {
    // The transfer that delivered the signal is ended from inside its own callbacks.
    HttpServer server;
    std::string big = "<title>Big</title><pre>" + Lines(200000, 'b') + "</pre>";
    server.Page("/big.html", big);
    server.Page("/other.html", "<title>Other</title><p>the other page</p>");
    struct Switch {
        GtkMozEmbed* embed;
        std::string url;
        bool done;
    };
    // These fall at different points of a transfer: when the address is settled, while data comes
    // in, and once the title is known.
    const char* signals[] = {"location", "progress", "title"};
    for (const char* signal : signals) {
        SCOPED_TRACE(signal);
        Switch once{embed_, server.Url("/other.html"), false};
        // The swapped form passes the data pointer as the first argument, so one handler fits
        // three signals whose own parameters differ.
        gulong handler = g_signal_connect_swapped(embed_, signal, G_CALLBACK(+[](Switch* s) {
                                                      if (!s->done) {
                                                          // Set before the new load begins, because the other
                                                          // page emits the same signal and would otherwise
                                                          // start yet another load.
                                                          s->done = true;
                                                          gtk_moz_embed_load_url(s->embed, s->url.c_str());
                                                      }
                                                  }),
                                                  &once);
        log_.clear();
        gtk_moz_embed_load_url(embed_, server.Url("/big.html").c_str());
        // The interrupted load and its replacement each end with a "net_stop", so the wait is for
        // two.
        bool ended = RunUntil([&] { return Count("net_stop") == 2; });
        // Comes before the assertion, which may leave the test: the handler points at `once`, a
        // local of this loop pass.
        g_signal_handler_disconnect(embed_, handler);
        ASSERT_TRUE(ended) << ::testing::PrintToString(log_);
        // Gives stray callbacks of the abandoned transfer a chance to run, so the exact counts
        // below would catch a third start or stop.
        Drain();
        EXPECT_EQ(Count("net_start"), 2);
        EXPECT_EQ(Count("net_stop"), 2);
        EXPECT_EQ(log_.back(), "net_stop");
        EXPECT_FALSE(standin_moz_is_loading(embed_));
        EXPECT_EQ(Location(), server.Url("/other.html"));
        EXPECT_EQ(Title(), "Other");
    }
}

}  // namespace
