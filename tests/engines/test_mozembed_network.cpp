// The Gecko stand-in on the network, against scripted servers on 127.0.0.1: what the engine
// guarantees, checked through the widget: TLS against the system's store and a throw-away
// authority the tests trust, compressed and chunked bodies over keep-alive, cookies shared by
// the widgets of a process, redirects with a limit and never to local files, progress of slow
// transfers, stopping, the response's character set, what is not HTML, the browser's rule on
// local files, hostile responses, and a proxy from the environment.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "moz_fixture.h"
#include "tests/support/http_server.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;
using moztest::kRedPng;
using moztest::RunFor;
using moztest::RunUntilPolled;
using moztest::TakeText;
using testsupport::HttpServer;
using testsupport::Reply;

// `size` bytes of `c` in lines of 64: a text view lays out one long line very slowly.
std::string Lines(size_t size, char c) {
    // Newlines replace characters rather than adding any, so the result is exactly size bytes: for
    // 128 they stand at 63 and 127, and below 64 there is none.
    std::string text(size, c);
    for (size_t i = 63; i < size; i += 64) text[i] = '\n';
    return text;
}

std::string Response(const std::string& headers, const std::string& body) {
    // The headers are either empty or a run of complete lines, each with its own line end. The
    // length counts the body's bytes as passed in, so a compressed body is announced by its
    // compressed size.
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Chunked(const std::string& headers, const std::string& body, size_t chunk) {
    // Each chunk is its size in hexadecimal, a line end, the bytes and another line end; a chunk
    // of size zero closes the body. With chunk 700, a body of 1500 bytes goes out as 2bc, 2bc, 64
    // and 0. The chunk size must be above zero, or the loop would not advance.
    std::string raw = "HTTP/1.1 200 OK\r\n" + headers + "Transfer-Encoding: chunked\r\n\r\n";
    char size[16];
    for (size_t at = 0; at < body.size(); at += chunk) {
        size_t n = std::min(chunk, body.size() - at);
        g_snprintf(size, sizeof size, "%zx\r\n", n);
        raw += size + body.substr(at, n) + "\r\n";
    }
    return raw + "0\r\n\r\n";
}

std::string Compress(const std::string& data, GZlibCompressorFormat format) {
    // Level -1 is zlib's default. The ZLIB format serves the deflate coding, which in HTTP means a
    // zlib stream and not bare deflate data.
    GZlibCompressor* compressor = g_zlib_compressor_new(format, -1);
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    GOutputStream* out = g_converter_output_stream_new(memory, G_CONVERTER(compressor));
    g_output_stream_write_all(out, data.data(), data.size(), nullptr, nullptr, nullptr);
    // Closing flushes what the compressor still holds and writes the trailer; read before this,
    // the data would be incomplete. It also closes the memory stream, whose bytes stay readable
    // until it is released.
    g_output_stream_close(out, nullptr, nullptr);
    // The length is passed because compressed data may contain zero bytes. The string copies the
    // buffer before the streams are released.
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
    // Made on the first call and shared by the tests of the process; the directory goes at normal
    // exit, when the static is destroyed. A failing openssl does not throw, so callers first check
    // that error() is empty.
    static Certificates& Get() {
        static Certificates certificates;
        return certificates;
    }
    ~Certificates() { std::filesystem::remove_all(dir_); }

    std::string trustedCa() const { return dir_ + "/trusted-ca.pem"; }
    std::string cert(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
    std::string key(const std::string& name) const { return dir_ + "/" + name + ".key"; }
    const std::string& error() const { return error_; }

private:
    Certificates() {
        gchar* dir = g_dir_make_tmp("standin-tls-XXXXXX", nullptr);
        dir_ = dir;
        g_free(dir);
        // The chain stops at the first step that fails, leaving its message in error_. The order
        // matters, as a leaf is signed with its authority's files. The leaf "good" fits the
        // address the tests connect to, "stranger" has another signer, and "misnamed" is made out
        // to another name.
        Authority("trusted-ca") && Authority("unknown-ca") && Leaf("good", "trusted-ca", "IP:127.0.0.1") &&
            Leaf("stranger", "unknown-ca", "IP:127.0.0.1") && Leaf("misnamed", "trusted-ca", "DNS:elsewhere.test");
    }

    bool Run(const std::vector<std::string>& args) {
        std::vector<gchar*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
        argv.push_back(nullptr);
        gchar* err = nullptr;
        gint status = 0;
        GError* error = nullptr;
        // Runs inside dir_, which is why the file names passed in can be relative. Success needs
        // both that the program started and that it exited with status 0.
        bool ok = g_spawn_sync(dir_.c_str(), argv.data(), nullptr,
                               static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                               nullptr, nullptr, &err, &status, &error) &&
                  g_spawn_check_wait_status(status, nullptr);
        // args[1] is the openssl subcommand, so a message starts with "req: " or "x509: ". A
        // program that could not start leaves its reason in error; one that ran and failed leaves
        // it in err, its standard error.
        if (!ok) error_ = args[1] + ": " + (error ? error->message : "") + (err ? err : "");
        g_clear_error(&error);
        g_free(err);
        return ok;
    }

    bool Authority(const std::string& name) {
        // A self-signed certificate on a fresh elliptic-curve key. Without -nodes openssl would
        // ask for a passphrase, and nobody is there to type one. CA:TRUE and keyCertSign are what
        // let a verifier accept it as the signer of the leaves.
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

    bool Leaf(const std::string& name, const std::string& ca, const std::string& altName) {
        std::string ext = dir_ + "/" + name + ".ext";
        if (!g_file_set_contents(
                ext.c_str(),
                ("subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").c_str(),
                -1, nullptr))
            return false;
        // First a key and a signing request, then the authority's signature on it; the && keeps
        // the second from running without the first's file. -CAcreateserial makes the authority's
        // serial file when there is none yet.
        return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
               Run({"openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
    }

    std::string dir_;
    std::string error_;
};

class MozNetTest : public moztest::MozTest {
protected:
    void SetUp() override {
        MozTest::SetUp();
        Show(embed_);
    }

    // A failed load: one "net_start", one "net_stop", and nothing of the page that was not to be.
    ::testing::AssertionResult Failed(const std::string& url, const std::string& unseen) {
        // Judges the load that log_ holds, so the log has to begin with that load. The unseen text
        // must be one the page would have shown, as an empty one would match anything. The failure
        // message lists the signals in order.
        auto failure = [&](const std::string& why) {
            ::testing::AssertionResult r = ::testing::AssertionFailure() << why << "; signals:";
            for (const std::string& e : log_) r << "\n  " << e;
            return r;
        };
        if (log_.empty() || log_.front() != "open_uri:" + url) return failure("asked first");
        if (Count("net_start") != 1 || Count("net_stop") != 1 || log_.back() != "net_stop")
            return failure("one net_start and one net_stop");
        std::string text = Text(embed_);
        if (text.find(unseen) != std::string::npos) return failure("shown: " + text);
        return ::testing::AssertionSuccess();
    }

    // A page from `server` to fall back on.
    void LoadFallback(HttpServer& server) {
        server.Page("/fallback.html", "<title>Fallback</title><p>the page before</p>");
        ASSERT_TRUE(Load(server.Url("/fallback.html")));
        ASSERT_EQ(Title(), "Fallback");
    }
};

TEST_F(MozNetTest, HttpsNeedsACertificateTheSessionTrusts) {
    Certificates& certificates = Certificates::Get();
    ASSERT_TRUE(certificates.error().empty()) << certificates.error();
    HttpServer good(HttpServer::Tls(certificates.cert("good"), certificates.key("good")));
    good.Page("/secure.html", "<title>Secure</title><p>over TLS <img src='/red.png'></p>");
    good.Page("/red.png", kRedPng, "image/png");

    // A helper of its own: the system's store does not know the throw-away authority.
    standin_moz_stop_helper();
    // Load being true means only that the load ended, not that it succeeded; Failed tells the two
    // apart.
    ASSERT_TRUE(Load(good.Url("/secure.html")));
    EXPECT_TRUE(Failed(good.Url("/secure.html"), "over TLS"));
    EXPECT_TRUE(good.Requests().empty()) << "refused in the handshake, before any request";

    ASSERT_TRUE(standin_moz_trust_authority(certificates.trustedCa().c_str()));
    ASSERT_TRUE(Load(good.Url("/secure.html")));
    EXPECT_EQ(Location(), good.Url("/secure.html"));
    EXPECT_EQ(Title(), "Secure");
    EXPECT_EQ(Count("net_start"), 1) << "one load, however many handshakes";
    EXPECT_NE(Text(embed_).find("over TLS"), std::string::npos);
    // The picture comes over TLS from the same server, so the new authority counts for what a page
    // fetches as well as for the page. 24 is what Pictures gives for a loaded kRedPng; one that
    // did not load gives 0.
    EXPECT_EQ(Pictures(embed_), "[24]");

    struct Case {
        const char* label;
        const char* name;
    } const refused[] = {
        {"signed by an authority nobody trusts", "stranger"},
        {"trusted, but for another name", "misnamed"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        HttpServer server(HttpServer::Tls(certificates.cert(c.name), certificates.key(c.name)));
        server.Page("/secure.html", "<title>Secure</title><p>must not show</p>");
        std::string url = server.Url("/secure.html");
        ASSERT_TRUE(Load(url));
        EXPECT_TRUE(Failed(url, "must not show"));
        EXPECT_TRUE(server.Requests().empty());
        // Polled, since the server may record the broken handshake a little after the widget has
        // reported the end.
        EXPECT_TRUE(RunUntilPolled([&] { return server.FailedHandshakes() >= 1; }));
    }
}

TEST_F(MozNetTest, CompressedAndChunkedBodiesAreDecoded) {
    HttpServer server;
    // 400 numbered words bring the page to about 3100 bytes, which chunks of 700 cut into five.
    // The checks on its first and last words show that nothing was lost at either end.
    std::string html = "<title>Packed</title><p>";
    for (int i = 0; i < 400; ++i) html += "word" + std::to_string(i) + " ";
    html += "last words</p>";
    // The same page packed five ways. In the chunked gzip case the chunks cut the compressed
    // stream every 100 bytes, so they have to be joined before unpacking.
    struct Case {
        const char* label;
        std::string raw;
    } const cases[] = {
        {"gzip", Response("Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                          Compress(html, G_ZLIB_COMPRESSOR_FORMAT_GZIP))},
        {"deflate", Response("Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                             Compress(html, G_ZLIB_COMPRESSOR_FORMAT_ZLIB))},
        {"chunked", Chunked("Content-Type: text/html\r\n", html, 700)},
        {"gzip, chunked", Chunked("Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                                  Compress(html, G_ZLIB_COMPRESSOR_FORMAT_GZIP), 100)},
        {"plain, with a length", Response("Content-Type: text/html\r\n", html)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = std::string("/") + c.label;
        // The label becomes the path, with blanks and commas made dashes: "gzip, chunked" is asked
        // for as /gzip--chunked.
        for (char& ch : target) ch = ch == ' ' || ch == ',' ? '-' : ch;
        server.Respond(target, c.raw);
        ASSERT_TRUE(Load(server.Url(target)));
        EXPECT_EQ(Title(), "Packed");
        std::string text = Text(embed_);
        EXPECT_NE(text.find("word0 word1"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("word399 last words"), std::string::npos);
        std::string request = server.Requests().back();
        // Cuts out the one header line, so a match cannot come from elsewhere in the request. If
        // the header were absent, substr would throw and the test would fail here.
        std::string encodings = request.substr(request.find("Accept-Encoding:"));
        encodings = encodings.substr(0, encodings.find("\r\n"));
        EXPECT_NE(encodings.find("gzip"), std::string::npos) << encodings;
        EXPECT_NE(encodings.find("deflate"), std::string::npos) << encodings;
    }
    // HTTP/1.1 keep-alive: connections of the framed responses above served more than one.
    std::vector<HttpServer::Seen> seen = server.Log();
    // One request for each of the five cases. Fewer connections than requests means that at least
    // one was used again; which one is left open.
    ASSERT_EQ(seen.size(), 5u);
    std::set<int> connections;
    for (const HttpServer::Seen& s : seen) connections.insert(s.connection);
    EXPECT_LT(connections.size(), seen.size());
}

TEST_F(MozNetTest, CookiesAreSharedByTheWidgetsOfTheProcess) {
    HttpServer server;
    server.Respond("/login",
                   Response("Content-Type: text/html\r\nSet-Cookie: session=abc123; Path=/\r\n", "<p>logged in</p>"));
    server.Page("/account", "<p>account <img src='/badge.png'></p>");
    server.Page("/badge.png", kRedPng, "image/png");
    ASSERT_TRUE(Load(server.Url("/login")));
    EXPECT_EQ(server.Requests()[0].find("Cookie:"), std::string::npos);
    ASSERT_TRUE(Load(server.Url("/account")));
    std::vector<std::string> requests = server.Requests();
    // The login, the account page and its picture. The cookie has to go with both later ones, and
    // the line ends in the search text make sure that it is the whole header.
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NE(requests[i].find("\r\nCookie: session=abc123\r\n"), std::string::npos) << requests[i];

    // A second widget of the process is the same browser profile.
    GtkMozEmbed* other = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), "2:");
    Show(other);
    gtk_moz_embed_load_url(other, server.Url("/account").c_str());
    ASSERT_TRUE(RunUntil([&] { return Count("2:net_stop") == 1; }));
    ASSERT_EQ(server.Count("/account"), 2);
    // The last request is the second widget's, for the page or for its picture; the cookie belongs
    // with either.
    EXPECT_NE(server.Requests().back().find("\r\nCookie: session=abc123\r\n"), std::string::npos);

    // And the session forgets them when told.
    ASSERT_TRUE(standin_moz_clear_data());
    ASSERT_TRUE(Load(server.Url("/account")));
    EXPECT_EQ(server.Requests().back().find("Cookie:"), std::string::npos) << server.Requests().back();
}

TEST_F(MozNetTest, RedirectsUpToALimitAndNeverToLocalFiles) {
    HttpServer server;
    LoadFallback(server);
    // /hopN sends on to /hopN+1; the last of each chain is a page.
    auto chain = [&](const std::string& name, int hops) {
        // The Location is relative: ten1, resolved against /ten0, gives /ten1. Ten hops thus make
        // ten redirects, from /ten0 to /ten9, and a page at /ten10.
        for (int i = 0; i < hops; ++i)
            server.Respond("/" + name + std::to_string(i), "HTTP/1.1 302 Found\r\nLocation: " + name +
                                                               std::to_string(i + 1) + "\r\nContent-Length: 0\r\n\r\n");
        server.Page("/" + name + std::to_string(hops), "<title>End of " + name + "</title><p>arrived</p>");
    };
    chain("ten", 10);
    chain("endless", 100);
    ASSERT_TRUE(Load(server.Url("/ten0")));
    EXPECT_EQ(Location(), server.Url("/ten10"));
    EXPECT_EQ(Title(), "End of ten");
    EXPECT_EQ(server.Count("/ten10"), 1);
    // The location moves once, to the end of the chain; history keeps only that.
    EXPECT_EQ(Milestones(), (std::vector<std::string>{"open_uri:" + server.Url("/ten0"), "net_start",
                                                      "location:" + server.Url("/ten10"), "title:End of ten",
                                                      "net_stop"}));
    EXPECT_EQ(std::string(standin_moz_get_history_url(embed_, standin_moz_get_history_index(embed_))),
              server.Url("/ten10"));

    ASSERT_TRUE(Load(server.Url("/endless0")));
    EXPECT_TRUE(Failed(server.Url("/endless0"), "arrived"));
    EXPECT_EQ(server.Count("/endless100"), 0);
    // /endless25 would be asked for only after 25 redirects, so this check leaves some room and
    // does not pin the exact limit.
    EXPECT_LE(server.Count("/endless25"), 0) << "followed past twenty";

    // To a local file: refused, and the file is not read.
    Write("secret.html", "<title>Secret</title><p>local secret</p>");
    // The target is a file that exists, so the missing text and title show a refusal and not a
    // failure to find it.
    server.Respond("/to-file",
                   "HTTP/1.1 302 Found\r\nLocation: " + FileUrl("secret.html") + "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Load(server.Url("/to-file")));
    EXPECT_TRUE(Failed(server.Url("/to-file"), "local secret"));
    EXPECT_NE(Title(), "Secret");
}

TEST_F(MozNetTest, ProgressIsReportedWhileASlowDownloadArrives) {
    const size_t kSize = 3 << 20;
    std::string body = "<title>Big</title><p>the beginning</p><pre>";
    // The 20 bytes set aside are the length of the closing text added next, so the body comes out
    // at exactly 3145728 bytes with its last words inside; the resize then changes nothing.
    body += Lines(kSize - body.size() - 20, 'x');
    body += "</pre><p>the end</p>";
    body.resize(kSize, ' ');
    struct Case {
        const char* label;
        std::string raw;
    } const cases[] = {
        {"with Content-Length", Response("Content-Type: text/html\r\n", body)},
        {"chunked", Chunked("Content-Type: text/html\r\n", body, 65536)},
    };
    HttpServer server;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = "/big" + std::to_string(n++);
        server.Answer(target, Reply::Split(c.raw, 65536, 20));
        // For each "progress": whether the server was still sending.
        std::vector<bool> whileSending;
        // A C callback takes no captures, so what it needs travels in this struct. It lives for
        // one round only, and the handler is disconnected before the round ends.
        struct Probe {
            HttpServer* server;
            std::string target;
            std::vector<bool>* sending;
        } probe{&server, target, &whileSending};
        gulong handler = g_signal_connect(embed_, "progress", G_CALLBACK(+[](GtkMozEmbed*, gint, gint, gpointer data) {
                                              Probe* p = static_cast<Probe*>(data);
                                              // Completed is 0 until the server has sent the whole
                                              // answer, so a true entry marks a report made during
                                              // the transfer. One such entry is enough for the
                                              // check below.
                                              p->sending->push_back(p->server->Completed(p->target) == 0);
                                          }),
                                          &probe);
        ASSERT_TRUE(Load(server.Url(target)));
        g_signal_handler_disconnect(embed_, handler);

        std::vector<std::string> progress = Progress();
        ASSERT_GE(progress.size(), 3u) << ::testing::PrintToString(log_);
        long previous = -1;
        // An entry such as "progress:37/100" has its number after nine characters, and atol stops
        // at the slash. Starting from -1 lets a first report of 0 pass; after that each has to be
        // higher than the one before, so a repeated value fails too.
        for (const std::string& p : progress) {
            long cur = std::atol(p.c_str() + 9);
            EXPECT_GT(cur, previous) << p;
            previous = cur;
            EXPECT_EQ(p.substr(p.find('/')), "/100") << p;
        }
        EXPECT_EQ(progress.back(), "progress:100/100");
        EXPECT_TRUE(std::find(whileSending.begin(), whileSending.end(), true) != whileSending.end())
            << "every report came after the whole body had been sent";
        EXPECT_NE(Text(embed_).find("the end"), std::string::npos);
    }
}

TEST_F(MozNetTest, StopCutsASlowTransfer) {
    HttpServer server;
    std::string body = "<title>Slow</title><p>the beginning</p><pre>" + Lines(3 << 20, 'y') + "</pre><p>the end</p>";
    server.Answer("/slow", Reply::Split(Response("Content-Type: text/html\r\n", body), 32768, 20));
    std::string url = server.Url("/slow");
    log_.clear();
    gtk_moz_embed_load_url(embed_, url.c_str());
    // The title stands at the front of a body of over 3 MiB that is sent slowly, so Stop falls
    // while the rest is still on its way.
    ASSERT_TRUE(RunUntilPolled([&] { return Count("title:Slow") == 1; }));
    gtk_moz_embed_stop_load(embed_);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(log_.back(), "net_stop");
    EXPECT_EQ(Count("net_stop"), 1);
    EXPECT_EQ(Location(), url);
    std::string text = Text(embed_);
    EXPECT_NE(text.find("the beginning"), std::string::npos);
    EXPECT_EQ(text.find("the end"), std::string::npos);
    // The server sees the connection go, and nothing more is reported.
    EXPECT_TRUE(RunUntilPolled([&] { return server.CutOff() == 1; }));
    // Counted once the server has seen the cut; in the 300 ms after it the log may not grow by a
    // single signal.
    size_t after = log_.size();
    RunFor(300);
    EXPECT_EQ(log_.size(), after);
    EXPECT_EQ(server.Completed("/slow"), 0);
}

// Stop keeps a title that had come whole and names none whose text was still coming: the
// "title" signals of the load carry no part of a title, and the widget's title is then the
// stopped page's, none, not the page before's.
TEST_F(MozNetTest, StopNamesNoTitleItCutOff) {
    const std::string filler = "<p>" + Lines(4000, 'x') + "</p>";
    const struct {
        const char* label;
        std::string sent;   // before the server falls silent
        const char* drawn;  // what the page shows by then
        const char* title;  // the widget's after Stop
    } cases[] = {
        {"a whole title before the text", "<title>Whole</title><p>drawn</p>" + filler, "drawn", "Whole"},
        {"a whole title after the text", "<p>drawn</p>" + filler + "<title>Late</title>\n", "drawn", "Late"},
        {"a title cut off after the text", "<p>drawn</p>" + filler + "<title>Long ti", "drawn", "(null)"},
        {"a title cut off in the head", "<html><head><title>Long ti" + std::string(2000, 't'), "", "(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HttpServer server;
        LoadFallback(server);
        Reply half;
        // The answer names no length and the server then falls silent without ending it, so
        // nothing but Stop is left to end the load.
        half.pieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + c.sent};
        half.silent = true;
        server.Answer("/half.html", half);
        const std::string url = server.Url("/half.html");
        log_.clear();
        gtk_moz_embed_load_url(embed_, url.c_str());
        // The address shows that the new page has replaced the fallback, and the drawn text that
        // what was sent has been parsed.
        ASSERT_TRUE(RunUntilPolled(
            [&] { return Script(embed_, "location.href") == url && Text(embed_).find(c.drawn) != std::string::npos; }));
        RunFor(300);
        ASSERT_TRUE(standin_moz_is_loading(embed_));
        gtk_moz_embed_stop_load(embed_);
        ASSERT_TRUE(WaitLoad());
        // Both cut titles begin with "Long", so an entry with title:Long would have named a part
        // of one. The "(null)" of the table is what Title gives when the widget has none.
        for (const std::string& entry : log_) EXPECT_EQ(entry.find("title:Long"), std::string::npos) << entry;
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Location(), url);
    }
}

TEST_F(MozNetTest, TheResponsesCharsetGoesToThePage) {
    HttpServer server;
    struct Case {
        const char* label;
        std::string type;
        const char* charset;  // what the page says it was read as (the engine's names)
        const char* shown;    // what the page then shows of the Latin-1 bytes
    } const cases[] = {
        {"Latin-1 in the header only", "text/html; charset=ISO-8859-1", "windows-1252", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"quoted, and not what the bytes are", "text/html; charset=\"UTF-8\"", "UTF-8",
         "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme"},
        {"none: the engine's default", "text/html", "windows-1252", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"plain text", "text/plain; charset=windows-1252", "windows-1252", "<p>caf\xC3\xA9 cr\xC3\xA8me</p>"},
    };
    // The accented letters are the single bytes E9 and E8. Read as UTF-8 neither begins a complete
    // sequence here, so each becomes the replacement character EF BF BD. Read as windows-1252 they
    // come out as C3 A9 and C3 A8 in the UTF-8 text compared. Browsers take the label ISO-8859-1
    // to mean windows-1252.
    const std::string latin1 = "<title>Caf\xe9</title><p>caf\xe9 cr\xe8me</p>";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = "/page" + std::to_string(n++);
        server.Page(target, latin1, c.type);
        ASSERT_TRUE(Load(server.Url(target)));
        EXPECT_EQ(Script(embed_, "document.characterSet"), c.charset);
        // In the plain text row the tags are shown as text, so the expected string has them in it.
        EXPECT_NE(Text(embed_).find(c.shown), std::string::npos) << Text(embed_);
    }
}

TEST_F(MozNetTest, WhatIsNotHtmlIsShownAsTheBrowserShowsIt) {
    HttpServer server;
    LoadFallback(server);
    server.Page("/pictures/red.png", kRedPng, "image/png");
    server.Page("/notes.txt", "<b>not bold</b>\nsecond line", "text/plain; charset=utf-8");
    server.Page("/archive.zip", "PK\x03\x04 not a page", "application/zip");
    server.Page("/data.bin", "\x01\x02\x03", "application/octet-stream");

    ASSERT_TRUE(Load(server.Url("/pictures/red.png")));
    EXPECT_NE(Title().find("red.png"), std::string::npos) << Title();
    EXPECT_EQ(Pictures(embed_), "[24]");
    EXPECT_EQ(server.Count("/pictures/red.png"), 1);  // shown from the response, not fetched again

    ASSERT_TRUE(Load(server.Url("/notes.txt")));
    EXPECT_NE(Text(embed_).find("<b>not bold</b>\nsecond line"), std::string::npos) << Text(embed_);

    // What a browser would save instead of showing is neither shown nor saved: the page stays.
    const char* refused[] = {"/archive.zip", "/data.bin"};
    // The text page was loaded last, so the fallback is brought back first for the two refused
    // loads to leave in place.
    ASSERT_TRUE(Load(server.Url("/fallback.html")));
    for (const char* target : refused) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(Load(server.Url(target)));
        // A refused download still reports one start and one stop, but the location and the text
        // stay those of the fallback.
        EXPECT_TRUE(Failed(server.Url(target), "not a page"));
        EXPECT_EQ(Location(), server.Url("/fallback.html"));
        EXPECT_NE(Text(embed_).find("the page before"), std::string::npos);
    }
}

TEST_F(MozNetTest, EachResourceUrlIsFetchedOnceAndSeveralAtATime) {
    HttpServer server;
    server.Page("/img/red.png", kRedPng, "image/png");
    // Three spellings of one address: from /docs/same.html, ../img/red.png resolves to
    // /img/red.png, like the absolute path and the full URL. One request has to serve all three.
    server.Page("/docs/same.html", "<p><img src='../img/red.png'> <img src='/img/red.png'> <img src='" +
                                       server.Url("/img/red.png") + "'></p>");
    ASSERT_TRUE(Load(server.Url("/docs/same.html")));
    EXPECT_EQ(Pictures(embed_), "[24,24,24]");
    EXPECT_EQ(server.Count("/img/red.png"), 1);

    // Eight pictures, each held until three requests are in progress: they come only because
    // the engine asks for several at once.
    std::string page = "<p>";
    for (int i = 0; i < 8; ++i) {
        std::string target = "/many/" + std::to_string(i) + ".png";
        // The sizes 10 to 17 tell the pictures apart, so the list checked below also proves their
        // order in the page.
        Reply held = Reply::Bytes(Response("Content-Type: image/png\r\n", enginetest::MakePng(10 + i, 10, 0x2020d0)));
        held.gather = 3;
        held.delayMs = 100;
        server.Answer(target, held);
        page += "<img src='" + target + "'>";
    }
    server.Page("/many.html", page + "</p>");
    ASSERT_TRUE(Load(server.Url("/many.html")));
    EXPECT_EQ(Pictures(embed_), "[10,11,12,13,14,15,16,17]");
    EXPECT_GE(server.MaxInFlight(), 3);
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
    EXPECT_EQ(Pictures(embed_), "[24,24]");
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, server.Url("/remote.html").c_str()));
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Title(), "Remote");

    // The network page gets no local picture and cannot follow its link home.
    EXPECT_EQ(Pictures(embed_), "[0]");
    log_.clear();
    // The click itself is delivered, so it gives true; the navigation is dropped before the widget
    // hears of it, with not even an open_uri.
    ASSERT_TRUE(standin_moz_click_link(embed_, FileUrl("local.html").c_str()));
    // A refusal gives no signal to wait for, so the test can only let a fixed time pass.
    RunFor(500);
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
    EXPECT_EQ(Location(), server.Url("/remote.html"));
    EXPECT_FALSE(standin_moz_is_loading(embed_));
    // Nor through a script.
    Script(embed_, "location.href = '" + FileUrl("local.html") + "'");
    RunFor(500);
    EXPECT_EQ(Location(), server.Url("/remote.html"));
}

TEST_F(MozNetTest, HostileResponsesEndTheLoadCleanly) {
    HttpServer server;
    LoadFallback(server);
    // Rows with a text load in spite of their fault: 5000 bytes promised and 12 sent still show
    // those 12, a redirect without a Location shows its own body, and a length of 5000000000, more
    // than 32 bits hold, still gives the text that came. In the gzip row the length of 12 is
    // right, so only the unpacking can fail.
    struct Case {
        const char* label;
        std::string raw;
        const char* shown;  // text of the page shown after, nullptr when the load fails
    } const cases[] = {
        {"not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", nullptr},
        {"nothing, then closed", "", nullptr},
        {"a body cut short",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n"
         "Connection: close\r\n\r\n<p>cut short",
         "cut short"},
        {"not gzip after all",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
         "Content-Length: 12\r\n\r\nnot gzip!!!!",
         nullptr},
        {"redirect without a place",
         "HTTP/1.1 302 Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\n"
         "<p>no</p>",
         "no"},
        {"redirect to a bad URL", "HTTP/1.1 302 Found\r\nLocation: http://[::1\r\nContent-Length: 0\r\n\r\n", nullptr},
        {"a huge header",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\nContent-Length: 4\r\n\r\n<p>h", nullptr},
        {"a length past 2 GiB",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000000000\r\n"
         "Connection: close\r\n\r\n<p>huge length",
         "huge length"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string target = "/hostile" + std::to_string(n++);
        server.Respond(target, c.raw);
        ASSERT_TRUE(Load(server.Url(target)));
        EXPECT_EQ(Count("net_start"), 1);
        EXPECT_EQ(Count("net_stop"), 1);
        if (c.shown) {
            EXPECT_EQ(Location(), server.Url(target));
            EXPECT_NE(Text(embed_).find(c.shown), std::string::npos) << Text(embed_);
        } else {
            // The text that must be gone is the fallback's: a failed load does not leave the page
            // before it standing, as a refused download does.
            EXPECT_TRUE(Failed(server.Url(target), "the page before"));
        }
    }
}

TEST_F(MozNetTest, TheProxyComesFromTheEnvironment) {
    HttpServer proxy;
    HttpServer direct;
    // A client sends a proxy the whole URL in its request line, so that is the path the server is
    // given. Names under .invalid do not resolve, so the page can come only through the proxy.
    proxy.Page("http://proxied.invalid/page.html", "<title>Via proxy</title><p>through the proxy</p>");
    direct.Page("/direct.html", "<title>Direct</title><p>no proxy</p>");
    // The variables are set in this process and pass to the helper it starts, so the old helper
    // has to be stopped after they are set, not before.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    standin_moz_stop_helper();  // the environment is read when a helper starts
    ASSERT_TRUE(Load("http://proxied.invalid/page.html"));
    EXPECT_EQ(Title(), "Via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].rfind("GET http://proxied.invalid/page.html HTTP/1.1\r\n", 0), 0u)
        << proxy.Requests()[0];

    // no_proxy names the host: straight there.
    ASSERT_TRUE(Load(direct.Url("/direct.html")));
    EXPECT_EQ(Title(), "Direct");
    EXPECT_EQ(direct.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    unsetenv("http_proxy");

    // https through a tunnel: the proxy sees only CONNECT, the certificate is still checked.
    Certificates& certificates = Certificates::Get();
    ASSERT_TRUE(certificates.error().empty()) << certificates.error();
    HttpServer secure(HttpServer::Tls(certificates.cert("good"), certificates.key("good")));
    secure.Page("/tunnelled.html", "<title>Tunnelled</title><p>through a tunnel</p>");
    proxy.Tunnel(true);
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    setenv("no_proxy", "localhost", 1);
    standin_moz_stop_helper();
    // The authority was made known to an earlier helper, so it is named again after the stop and
    // before the load.
    ASSERT_TRUE(standin_moz_trust_authority(certificates.trustedCa().c_str()));
    ASSERT_TRUE(Load(secure.Url("/tunnelled.html")));
    EXPECT_EQ(Title(), "Tunnelled");
    ASSERT_GE(proxy.Requests().size(), 2u);
    std::string hostPort = "127.0.0.1:" + std::to_string(secure.Port());
    // Request 0 is the plain page from the first half, so the tunnel's is number 1.
    EXPECT_EQ(proxy.Requests()[1].rfind("CONNECT " + hostPort + " HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[1];
    EXPECT_EQ(secure.Requests().size(), 1u);
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    standin_moz_stop_helper();  // later tests go direct
}

TEST_F(MozNetTest, HandlersMayLoadElsewhereWhileTheTransferRuns) {
    HttpServer server;
    std::string big = "<title>Big</title><pre>" + Lines(200000, 'b') + "</pre>";
    server.Answer("/big.html", Reply::Split(Response("Content-Type: text/html\r\n", big), 16384, 5));
    server.Page("/other.html", "<title>Other</title><p>the other page</p>");
    // The done flag is needed because the other page gives the same signals and would otherwise be
    // loaded again and again.
    struct Switch {
        GtkMozEmbed* embed;
        std::string url;
        bool done;
    };
    struct Row {
        const char* signal;
        GCallback handler;
    };
    // Plain functions in the shapes of the signals: progress passes two numbers before the data
    // and the other two signals a bare widget, so one function for all three would take a number
    // for its pointer.
    struct Elsewhere {
        static void Load(GtkMozEmbed*, Switch* s) {
            if (!s->done) {
                // Set before the call, so a signal given from inside it finds the switch already
                // made.
                s->done = true;
                gtk_moz_embed_load_url(s->embed, s->url.c_str());
            }
        }
        static void Progress(GtkMozEmbed* e, gint, gint, Switch* s) { Load(e, s); }
    };
    const Row rows[] = {
        {"location", G_CALLBACK(Elsewhere::Load)},
        {"progress", G_CALLBACK(Elsewhere::Progress)},
        {"title", G_CALLBACK(Elsewhere::Load)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signal);
        Switch once{embed_, server.Url("/other.html"), false};
        gulong handler = g_signal_connect(embed_, row.signal, row.handler, &once);
        log_.clear();
        gtk_moz_embed_load_url(embed_, server.Url("/big.html").c_str());
        // Two stops: the load that was cut short gets its own, and the other page's follows.
        bool ended = RunUntil([&] { return Count("net_stop") == 2; });
        // Disconnected before the assertion, which may leave the test and take the stack variable
        // that the handler points to with it.
        g_signal_handler_disconnect(embed_, handler);
        ASSERT_TRUE(ended) << ::testing::PrintToString(log_);
        // Time for late signals of the abandoned transfer to show up; the counts after it have to
        // be the same two.
        RunFor(200);
        EXPECT_EQ(Count("net_start"), 2);
        EXPECT_EQ(Count("net_stop"), 2);
        EXPECT_EQ(log_.back(), "net_stop");
        EXPECT_FALSE(standin_moz_is_loading(embed_));
        EXPECT_EQ(Location(), server.Url("/other.html"));
        EXPECT_EQ(Title(), "Other");
    }
}

}  // namespace
