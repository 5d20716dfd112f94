// plughost view, run as a user runs it: its own process, headless, on the bundled sample site
// and on servers on 127.0.0.1; exit codes and messages.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "standin/paths.h"
#include "tests/support/http_server.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

using testsupport::HttpServer;
using testsupport::ReadFile;
using testsupport::Reply;

namespace {

using Outcome = testsupport::RunResult;

// Runs plughost with `args`, standard input from `input` (a path; /dev/null by default) and
// `cwd` as its folder; standard output and error together. A run that outlives the watchdog
// is killed: it would have hung.
Outcome Plughost(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                 const std::string& cwd = "", const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    testsupport::RunOptions options;
    options.input = input;
    options.cwd = cwd;
    options.environment = environment;
    // Both streams land in one string, so a test can look for a message in r.out without knowing
    // which stream carried it.
    options.errorIntoOutput = true;
    // Well above the 30 seconds that the longest --timeout in these tests allows, so plughost's
    // own time-out gets to act and report before the watchdog kills the run.
    options.timeoutSeconds = 90;
    // The program's path comes first, as argv[0]; the caller's arguments follow in their order.
    std::vector<std::string> argv = {PLUGHOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::Run(argv, options);
}

// The process id keeps two test runs at the same time from sharing a file. Within one run the same
// name gives the same path, and an extension has to be added after the call: Temp("late") + ".png"
// ends in "late-1234.png" for process 1234.
std::string Temp(const char* name) { return std::string(testing::TempDir()) + "/" + name + "-" + std::to_string(getpid()); }

// Distinct colours in a sample of the image's pixels.
size_t Colours(GdkPixbuf* image) {
    std::set<uint32_t> seen;
    const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
    const guchar* px = gdk_pixbuf_get_pixels(image);
    // Every third pixel of every third row is enough to tell a drawn page from a blank one: a
    // 480x360 image gives 160 * 120 = 19200 samples.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            // Rows are found by the stride, since a row may be padded beyond width * channels
            // bytes. Stepping by the channel count works with and without an alpha byte, which is
            // ignored.
            const guchar* p = px + y * stride + x * channels;
            // Packs the three bytes into one number, so that equal colours fall together in the
            // set: 255, 128, 0 becomes 0xFF8000.
            seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    return seen.size();
}

std::string Port(const HttpServer& s) { return std::to_string(s.Port()); }

// A listening socket on the loopback address of `family` (AF_INET or AF_INET6) at `port` (0: any);
// -1 when the system gives none.
int Listen(int family, int port) {
    // Close-on-exec keeps the listener out of the plughost processes started later; an inherited
    // copy would hold the port open after the test closed its own.
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Large enough for either family, and zeroed so that the fields not set below hold no stray
    // values.
    sockaddr_storage address = {};
    socklen_t size;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        // The cast keeps the low 16 bits and htons puts them in network order. With 0 the system
        // picks a free port, which PortOf then reads back.
        a->sin6_port = htons(static_cast<uint16_t>(port));
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(static_cast<uint16_t>(port));
        size = sizeof *a;
    }
    // The checks run left to right, so a failed socket is not bound and a failed bind is not
    // listened on. Once listen succeeds the system completes connections by itself and queues
    // them, which lets Waiting count them later without a thread accepting meanwhile.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd, 8) == 0) return fd;
    // The socket exists but could not be bound or listened on, for instance because the port is
    // taken; it is closed here because the caller gets only -1.
    if (fd >= 0) close(fd);
    return -1;
}

// Asks the system for the address the socket is really bound to, which is how a port chosen by it
// for 0 becomes known. The result is in host order, ready to be put in a URL.
int PortOf(int listener) {
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// A page served on [::1] to every connection until it goes.
class Ipv6Page {
public:
    explicit Ipv6Page(const std::string& page) : listener_(Listen(AF_INET6, 0)) {
        // Without an IPv6 loopback no thread starts and Port() stays 0, which the test takes as
        // the sign to leave out its [::1] rows.
        if (listener_ < 0) return;
        port_ = PortOf(listener_);
        // The page is copied into the thread, as the constructor's argument may be gone while the
        // thread still serves it. The port is set before the thread starts.
        thread_ = std::thread([this, page] {
            // Serves one client at a time: accept is the loop's condition and close its step, so
            // each client is closed after its reply and a failing accept ends the thread. The
            // close also marks the end of a page sent without a Content-Length.
            for (int client; (client = accept(listener_, nullptr, nullptr)) >= 0; close(client)) {
                char request[4096];
                // The request is read though its content does not matter: closing a socket with
                // unread data can reset the connection and lose the reply on its way.
                ssize_t ignored = recv(client, request, sizeof request, 0);
                // MSG_NOSIGNAL turns a client that has already gone into a plain send error;
                // otherwise SIGPIPE would end the whole test process.
                ignored = send(client, page.data(), page.size(), MSG_NOSIGNAL);
                (void)ignored;
            }
        });
    }
    ~Ipv6Page() {
        // No listener means that no thread was started, so there is nothing to join or close.
        if (listener_ < 0) return;
        shutdown(listener_, SHUT_RDWR);   // ends the accept
        // The descriptor is closed after the join, because the thread uses it until then; closed
        // sooner, its number could be given to another file while accept still runs on it.
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }

private:
    int listener_;
    // 0 as long as there is no listener.
    int port_ = 0;
    std::thread thread_;
};

// Connections `listener` was asked for and has not accepted.
int Waiting(int listener) {
    // Counts by accepting and closing, so a call empties the queue: with two connections waiting
    // it returns 2, and a second call returns 0.
    int n = 0;
    pollfd p = {listener, POLLIN, 0};
    // A time-out of 0 makes poll answer at once, and accept is called only when a connection is
    // there, so an empty queue ends the loop instead of blocking the test.
    while (poll(&p, 1, 0) == 1) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) break;
        close(client);
        ++n;
    }
    return n;
}

}  // namespace

// Loads the same page with different backends, sizes and spellings of the options, then checks
// both what plughost printed and the image file it wrote.
TEST(ViewCommand, ShowsTheSampleSiteHeadlessAndSavesTheWindow) {
    struct Row {
        const char* label;
        std::vector<std::string> options;
        const char* file;
        int width, height;
    } const rows[] = {
        {"GtkHTML, options with their values apart", {"--size", "640x480", "--timeout", "30"}, "site.png", 640, 480},
        {"Gecko, every option as --name=value", {"--backend=gecko", "--size=480x360", "--timeout=30"}, "site.png", 480, 360},
        {"JPEG", {"--backend", "gecko", "--size", "400x300"}, "site.jpg", 400, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string image = Temp("site") + row.file;
        std::vector<std::string> args = {"view", SAMPLE_SITE "/index.html"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("--screenshot=" + image);
        Outcome r = Plughost(args);
        // A failed run ends the test here, since the checks below need the image it would have
        // written.
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("DocumentComplete file://"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("TitleChanged Sample site"), std::string::npos) << r.out;
        // The line break in the searched text also checks the order: the screenshot line directly
        // follows the line that ends in "Done".
        EXPECT_NE(r.out.find("Done\nscreenshot saved to " + image), std::string::npos) << r.out;
        if (image.compare(image.size() - 4, 4, ".jpg") == 0) {
            // FF D8 FF opens a JPEG file. Loading the image below would not notice a PNG saved
            // under a .jpg name, as gdk-pixbuf tells formats by content.
            EXPECT_EQ(ReadFile(image).substr(0, 3), "\xFF\xD8\xFF") << "a JPEG file";
        }

        GError* error = nullptr;
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(image.c_str(), &error);
        ASSERT_NE(picture, nullptr) << (error ? error->message : "no image");
        EXPECT_EQ(gdk_pixbuf_get_width(picture), row.width);
        EXPECT_EQ(gdk_pixbuf_get_height(picture), row.height);
        // A blank window would give a single colour, so this separates a page that was drawn from
        // a window merely of the right size.
        EXPECT_GT(Colours(picture), 10u) << "text, images and the form make many colours";
        g_object_unref(picture);
        unlink(image.c_str());
    }
}

// A place in a page: the file up to the "#", opened there, by path and by a path from the
// current folder, with each backend.
TEST(ViewCommand, OpensAPageAtAPlaceInIt) {
    const std::string image = "--screenshot=" + Temp("place") + ".png";
    // All rows expect this one URL: a path from the current folder must come out absolute, and the
    // "#details" must survive.
    const std::string url = "file://" SAMPLE_SITE "/index.html#details";
    struct Row {
        const char* label;
        std::vector<std::string> args;
        std::string cwd;
    } const rows[] = {
        {"a path", {"view", SAMPLE_SITE "/index.html#details", image}, ""},
        {"a path from the current folder", {"view", "index.html#details", image}, SAMPLE_SITE},
        {"a path with Gecko", {"view", SAMPLE_SITE "/index.html#details", "--backend=gecko", image}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Outcome r = Plughost(row.args, "/dev/null", row.cwd);
        EXPECT_EQ(r.status, 0) << r.out;
        // The line break after the URL makes the match exact at its end, so nothing may follow
        // "#details".
        EXPECT_NE(r.out.find("DocumentComplete " + url + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Done\nscreenshot saved to "), std::string::npos) << r.out;
    }
    // The variable holds the whole option, so the path is what follows its first "=". The rows all
    // write to this one file, hence one unlink after the loop.
    unlink(image.substr(image.find('=') + 1).c_str());
}

// "view -": the page from standard input, its references resolved in the current folder.
TEST(ViewCommand, ShowsAPageFromStandardInput) {
    const std::string page = Temp("piped.html");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before plughost reads it.
    std::ofstream(page) << "<html><head><title>From standard input</title></head><body>"
                           "<img src=\"images/photo.png\"></body></html>";
    for (const char* backend : {"gtkhtml", "gecko"}) {
        SCOPED_TRACE(backend);
        const std::string image = Temp("piped") + backend + ".png";
        // The page file lies in the temporary folder while the run's folder is the sample site, so
        // "images/photo.png" is found only if it is resolved against the current folder. The
        // colour count below depends on that photo.
        Outcome r = Plughost({"view", "-", "--backend", backend, "--size", "300x200", "--screenshot", image}, page,
                             SAMPLE_SITE);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("TitleChanged From standard input"), std::string::npos) << r.out;
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(image.c_str(), nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_GT(Colours(picture), 10u) << "the photo came from the current folder";
        g_object_unref(picture);
        unlink(image.c_str());
    }
    // The control passes a page given as text to GtkHTML 3 only: with GtkHTML 2 alone on the
    // library path, that is said.
    setenv("PLUGHOST_ENGINE_PATH_SET", "1", 1);
    setenv("LD_LIBRARY_PATH", STANDIN_ONLY_GTKHTML2_DIR, 1);
    Outcome r = Plughost({"view", "-", "--screenshot", Temp("piped2") + ".png"}, page, SAMPLE_SITE);
    // Both variables were set in the test's own process, so they are removed right after the one
    // run meant to see them; the tests that follow would otherwise run with them too.
    unsetenv("PLUGHOST_ENGINE_PATH_SET");
    unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Cannot show a page given as text"), std::string::npos) << r.out;
    unlink(page.c_str());
}

// One run per row. Status 2 stands for a command line that is refused, 1 for a target that cannot
// be shown, and 0 for the list and version rows. A target without "//" is told apart by its form:
// "javascript:alert(1)" is reported as a scheme, "localhost:1/x.html" as a host and port.
TEST(ViewCommand, ClearErrors) {
    const std::string folder = Temp("folder");
    // The folder has to exist, or its rows would get the "no such file" message instead of the one
    // about folders.
    mkdir(folder.c_str(), 0700);
    // Given to the rows whose command line is valid, so that they run in --screenshot mode, where
    // a page that cannot be shown ends in a failing status.
    const std::string never = "--screenshot=" + Temp("never") + ".png";
    struct Row {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string says;
    } const rows[] = {
        {"no target", {"view"}, 2, "usage: plughost view"},
        {"unknown option", {"view", "x.html", "--colour", "red"}, 2, "unknown option \"--colour\""},
        {"unknown backend", {"view", "x.html", "--backend", "lynx"}, 2, "unknown backend \"lynx\""},
        {"unknown backend as --name=value", {"view", "x.html", "--backend=lynx"}, 2, "unknown backend \"lynx\""},
        {"option without its value", {"view", "x.html", "--backend"}, 2, "--backend needs a value"},
        {"size with junk after it", {"view", "x.html", "--size", "800x600junk"}, 2, "--size wants WIDTHxHEIGHT"},
        {"size too small", {"view", "x.html", "--size=10x10"}, 2, "--size wants WIDTHxHEIGHT"},
        {"time-out of nothing", {"view", "x.html", "--timeout", "0"}, 2, "--timeout wants seconds above 0"},
        {"time-out that is no number", {"view", "x.html", "--timeout=soon"}, 2, "--timeout wants seconds above 0"},
        {"an image type it cannot write", {"view", "x.html", "--screenshot", "x.gif"}, 2, "x.gif is neither .png nor .jpg"},
        {"two targets", {"view", "a.html", "b.html"}, 2, "more than one TARGET"},
        {"missing file", {"view", "/nonexistent/page.html", never}, 1, "no such file: /nonexistent/page.html"},
        {"missing file: URL", {"view", "file:///nonexistent.html", never}, 1, "no such file: /nonexistent.html"},
        {"a place in a missing file", {"view", "/nonexistent/page.html#top", never}, 1, "no such file: /nonexistent/page.html#top"},
        {"a folder", {"view", "file://" + folder + "/", never}, 1, folder + "/ is a folder, not a page"},
        {"a folder by path", {"view", folder, never}, 1, " is a folder, not a page"},
        {"a scheme the control cannot fetch", {"view", "ftp://127.0.0.1/x.html", never}, 1, "cannot fetch ftp: URLs"},
        {"https with GtkHTML", {"view", "https://127.0.0.1/", never}, 1, "cannot fetch https: URLs"},
        {"a scheme without slashes", {"view", "javascript:alert(1)", never}, 1, "cannot fetch javascript: URLs"},
        {"a host and a port with nobody there", {"view", "localhost:1/x.html", never}, 1, "cannot connect to localhost:1"},
        {"nothing at all", {"view", "", never}, 1, "nothing to load"},
        {"unreachable server", {"view", "http://127.0.0.1:1/", never}, 1, "cannot connect to 127.0.0.1:1"},
        {"unknown command", {"browse", "x"}, 2, "unknown command"},
        {"list with an option it lacks", {"list", "--all"}, 2, "plughost list: unknown option \"--all\""},
        {"list lists", {"list"}, 0, "control \"_HTMLViewerPlugin\": 9 methods, 12 events"},
        {"version", {"--version"}, 0, "plughost 1.0 (plug-in interface version 9)"},
        {"version of a command", {"view", "--version"}, 0, "plughost 1.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Outcome r = Plughost(row.args);
        EXPECT_EQ(r.status, row.status) << r.out;
        // A part of the output is enough, so a row can leave out what varies, such as the start of
        // the folder's path.
        EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    }
    rmdir(folder.c_str());
}

// A page that cannot be shown is a failure in --screenshot mode, whatever the backend; an
// error page is a page.
TEST(ViewCommand, APageThatDoesNotComeFails) {
    // Takes the request and sends no bytes back. The two backends word this differently, so each
    // has its own row.
    HttpServer mute({Reply::Bytes("")});
    HttpServer notFound({Reply::Bytes("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>no such page</p>")});
    const std::string silentURL = "http://127.0.0.1:" + Port(mute) + "/";
    const std::string missingURL = "http://127.0.0.1:" + Port(notFound) + "/missing.html";
    // 3072 pieces of 1 MiB make 3 GiB, far beyond the 64 MiB limit, so it is the limit that ends
    // the load and not the end of the page.
    HttpServer endless({Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>endless",
                                        std::string(1u << 20, 'x'), 3072)});
    const std::string endlessURL = "http://127.0.0.1:" + Port(endless) + "/";
    const std::string image = Temp("error-page") + ".png";
    struct Row {
        const char* label;
        std::string url;
        const char* backend;
        int status;
        std::string says;
    } const rows[] = {
        {"no answer, GtkHTML", silentURL, "gtkhtml", 1,
         "plughost view: Cannot show " + silentURL + ": the server answered nothing"},
        {"no answer, Gecko", silentURL, "gecko", 1,
         "plughost view: Cannot show " + silentURL + ": nothing came from the server"},
        {"error page, GtkHTML", missingURL, "gtkhtml", 0, "Done (HTTP 404 Not Found)\nscreenshot saved"},
        {"error page, Gecko", missingURL, "gecko", 0, "Done\nscreenshot saved"},
        {"a page without end, GtkHTML", endlessURL, "gtkhtml", 1,
         "plughost view: Cannot show " + endlessURL + ": the page is larger than 64 MiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Outcome r = Plughost({"view", row.url, "--backend", row.backend, "--timeout", "30", "--screenshot", image});
        EXPECT_EQ(r.status, row.status) << r.out;
        EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
        // The image must exist exactly when the run succeeded. This relies on the unlink below:
        // the endless page comes after rows that save a screenshot to the same path, and a file
        // left from them would look like its own.
        EXPECT_EQ(access(image.c_str(), F_OK) == 0, row.status == 0) << "a screenshot only of a page";
        unlink(image.c_str());
    }
}

// A sanitizer build of plughost checks for leaks when it ends, as a user runs it, and finds
// none: the blocks fontconfig keeps for itself are suppressed, ours never are.
TEST(ViewCommand, ASanitizerBuildEndsWithoutLeaks) {
#if !defined(__SANITIZE_ADDRESS__)
    // Returns from the test in an ordinary build. The macro tells how this test was compiled, so
    // it speaks for plughost only when both are built alike.
    GTEST_SKIP() << "only a sanitizer build checks for leaks";
#endif
    const char* suite = getenv("ASAN_OPTIONS");   // the suite's run turns leak checks off
    // Options are separated by colons and a later one overrides an earlier: "detect_leaks=0" from
    // the suite becomes "detect_leaks=0:detect_leaks=1", which turns the check on while keeping
    // the suite's other options.
    const std::vector<std::pair<std::string, std::string>> leaksChecked = {
        {"ASAN_OPTIONS", std::string(suite ? suite : "") + ":detect_leaks=1"}};
    const std::string image = Temp("leaks") + ".png";
    for (const char* backend : {"gtkhtml", "gecko"}) {
        SCOPED_TRACE(backend);
        Outcome r = Plughost({"view", SAMPLE_SITE "/index.html", "--backend", backend, "--screenshot", image}, "/dev/null",
                             "", leaksChecked);
        EXPECT_EQ(r.status, 0) << r.out;
        // The leak report goes to standard error, which Plughost merges into this output.
        EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;
        unlink(image.c_str());
    }
}

// The server is reached by the load alone, through the engine's own reading of the URL: one
// connection for the page, user names and [::1] as the engine takes them (Gecko shows the
// page, GtkHTML says it made no connection), and a port past 65535 that reaches no other port.
TEST(ViewCommand, TheLoadAloneReachesTheServer) {
    HttpServer server(HttpServer::Http10());
    server.Page("/page.html", "<title>Reached</title><p>here</p>");
    // Ipv6Page sends its text as it stands, so the status line and headers are part of it.
    Ipv6Page six("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Reached</title><p>over IPv6</p>");
    // 84307 read as a 16-bit port is 18771.
    const int wrapped = Listen(AF_INET, 84307 & 0xFFFF);
    const std::string image = Temp("reached") + ".png";
    // Cut off inside the parenthesis on purpose of the match: the rest of the message is not
    // compared.
    const std::string noConnection = "no connection was made (the GtkHTML backend connects to a host name or an IPv4 address";
    const std::string nothing = "nothing came from the server";
    struct Row {
        const char* label;
        std::string url;
        const char* backend;
        std::string says;   // "Done" for the page shown, else the end of "Cannot show URL: ..."
    } const rows[] = {
        {"a page, GtkHTML", server.Url("/page.html"), "gtkhtml", "Done"},
        {"a page, Gecko", server.Url("/page.html"), "gecko", "Done"},
        {"a user and a password, Gecko", "http://user:pw@127.0.0.1:" + Port(server) + "/page.html", "gecko", "Done"},
        {"a user and a password, GtkHTML", "http://user:pw@127.0.0.1:" + Port(server) + "/page.html", "gtkhtml", noConnection},
        {"[::1], Gecko", "http://[::1]:" + std::to_string(six.Port()) + "/", "gecko", "Done"},
        {"[::1], GtkHTML", "http://[::1]:" + std::to_string(six.Port()) + "/", "gtkhtml", noConnection},
        {"a port past 65535, GtkHTML", "http://127.0.0.1:84307/", "gtkhtml", noConnection},
        {"a port past 65535, Gecko", "http://127.0.0.1:84307/", "gecko", nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.url.find("[::1]") != std::string::npos && six.Port() == 0) {
            printf("[view] no IPv6 loopback here: the [::1] row is left out\n");
            continue;
        }
        // The log grows over all rows; remembering its size lets the loop below look at this run's
        // requests alone.
        const size_t before = server.Log().size();
        Outcome r = Plughost({"view", row.url, "--backend", row.backend, "--timeout", "30", "--screenshot", image});
        // "Done" serves as a mark here and is not searched for in the output.
        const bool shown = row.says == "Done";
        EXPECT_EQ(r.status, shown ? 0 : 1) << r.out;
        if (shown) {
            // The title proves that the right page came: an error page would also end with status
            // 0 and "Done".
            EXPECT_NE(r.out.find("TitleChanged Reached"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("plughost view: Cannot show " + row.url + ": " + row.says), std::string::npos) << r.out;
        }
        const std::vector<HttpServer::Seen> log = server.Log();
        // Connections are numbered from 1 and each request is expected on its own, so log[0]
        // belongs to connection 1. Had plughost first opened a connection just to see whether the
        // server is there, the request would arrive on connection 2 and fail the check. Rows that
        // do not reach this server add nothing to the log.
        for (size_t i = before; i < log.size(); ++i) {
            EXPECT_EQ(log[i].connection, static_cast<int>(i + 1)) << "a connection with no request came before it";
        }
        // Without the listener, say because port 18771 was in use, this check is left out and the
        // row's message is still tested. Connections made during the run are still queued, so
        // counting after it finds them.
        if (wrapped >= 0) {
            EXPECT_EQ(Waiting(wrapped), 0) << "port 18771 was reached";
        }
        unlink(image.c_str());
    }
    if (wrapped >= 0) close(wrapped);
}

// --timeout holds whatever blocks: a server that never answers, one that trickles without
// end (the GtkHTML backend's fetch blocks the window all the while), a page on standard
// input that never ends.
TEST(ViewCommand, TheTimeOutBoundsTheWholeRun) {
    HttpServer silent({Reply::Silent()});
    Reply trickle;
    trickle.pieces.push_back("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>");
    // Keeps the headers as the first piece and adds 399 pieces of one "x". At 250 ms each they
    // last about 100 seconds, longer than the time-out and the 90-second watchdog, so the page
    // cannot finish first.
    trickle.pieces.resize(400, "x");
    trickle.pauseMs = 250;
    HttpServer trickling({trickle});
    const std::string fifo = Temp("endless-page");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer side is held open, so the reader never sees the end.
    int writer = open(fifo.c_str(), O_RDWR);
    // Opening the FIFO for reading and writing returns at once on Linux; opening it only for
    // writing would wait for a reader, and plughost has not started yet.
    ASSERT_GE(writer, 0);

    struct Row {
        const char* label;
        std::vector<std::string> args;
        std::string input;
    } const rows[] = {
        {"silent server, GtkHTML", {"view", "http://127.0.0.1:" + Port(silent) + "/"}, "/dev/null"},
        {"silent server, Gecko", {"view", "http://127.0.0.1:" + Port(silent) + "/", "--backend=gecko"}, "/dev/null"},
        {"a page that trickles without end", {"view", "http://127.0.0.1:" + Port(trickling) + "/"}, "/dev/null"},
        {"standard input that never ends", {"view", "-"}, fifo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> args = row.args;
        // The same limit is added to each row, a fraction so that parts of a second are covered
        // too.
        args.insert(args.end(), {"--timeout", "1.5", "--screenshot", Temp("late") + ".png"});
        Outcome r = Plughost(args, row.input);
        EXPECT_EQ(r.status, 1) << r.out;
        // The message shows that plughost stopped by itself; a run killed by the watchdog would
        // not have printed it.
        EXPECT_NE(r.out.find("plughost view: gave up after 1.5 s (--timeout)"), std::string::npos) << r.out;
    }
    // Closed only after the loop, because the standard input row needs the writer open for its
    // whole run.
    close(writer);
    unlink(fifo.c_str());
}
