// A page with 20 images loaded through the viewer control from a server on 127.0.0.1, with
// each backend (GtkHTML with the GtkHTML 3 stand-in, Gecko with the Gecko stand-in), against
// fetching the same 21 resources one after another with a plain HTTP/1.0 client, one
// connection each. Then the same with every response held back 50 ms, where what counts is
// how little CPU the viewer burns waiting (and, for the Gecko stand-in, which fetches several
// at a time, how much sooner it is done). Also the engine's own work on two large pages read
// from files: a table of 5 000 rows, 2 MB of text and a form of 10 000 fields, from the load
// call until the page is laid out and painted. PAGE_BENCH_ENGINE_DIR names another directory to take the GtkHTML 3
// stand-in from (to measure two builds of the engine side by side). Needs a display
// (scripts/bench.sh runs it under xvfb-run).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/data.h"
#include "bench/common/page20.h"
#include "bench/common/summary.h"
#include "standin/hooks.h"
#include "standin/paths.h"
#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tests/support/http_server.h"

namespace {

using testhost::Host;
using testsupport::HttpServer;

using bench::Response;
using bench::Site;

const int kImages = bench::kPage20Images;
const int kSlowDelayMs = 50;

void Fail(const std::string& why) {
    std::fprintf(stderr, "page_bench: %s\n", why.c_str());
    std::exit(1);
}

// The peer: each resource with its own connection, one after another.
size_t PlainGet(int port, const std::string& path) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Fail("plain client cannot connect");
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(s, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        Fail("plain client cannot send");
    size_t total = 0;
    char buf[16384];
    for (ssize_t n; (n = read(s, buf, sizeof buf)) > 0;)
        total += static_cast<size_t>(n);
    close(s);
    return total;
}

enum Backend { kGtkHTML = 0, kGecko = 1 };

// The viewer control in a window, with the stand-in's hooks that say what the page shows.
struct Viewer {
    Backend backend = kGtkHTML;
    VORNcontrolInstanceStruct* instance = nullptr;
    GtkWidget* html = nullptr;
    void (*loadURL)(VORNcontrolInstanceStruct*, VORNstringStruct*) = nullptr;
    int (*imageCount)(void*) = nullptr;
    gboolean (*image)(void*, int, StandinImageInfo*) = nullptr;
    gchar* (*runScript)(void*, const char*) = nullptr;  // Gecko: the page is the web helper's
    int stops = 0;  // "net_stop" of the Gecko widget: its loads end after LoadURL returns

    void Open(Backend which) {
        backend = which;
        std::string error;
        if (!testhost::InitGtk(&error))
            Fail("no display (" + error + "); run under xvfb-run");
        Host& host = Host::Get();
        if (!host.Plugins().Load(HTMLVIEWER_PATH, &error))
            Fail("cannot load " HTMLVIEWER_PATH ": " + error);
        char data[8] = {};  // viewer pointer, then backendKind: 1 is Gecko, 0 GtkHTML
        int32_t kind = backend;
        std::memcpy(data + 4, &kind, sizeof kind);
        instance = host.Controls().NewInstance("_HTMLViewerPlugin", std::string(data, 8));
        if (!instance)
            Fail("the viewer control is not registered");
        testhost::ControlPool::Inst(instance)->bounds = VN::Rect{0, 0, 600, 800};
        testhost::OpenInWindow(instance);
        auto available = reinterpret_cast<unsigned char (*)(VORNcontrolInstanceStruct*)>(
            host.Controls().Method(instance, "IsAvailable() as Boolean"));
        if (!available || !available(instance))
            Fail(backend == kGecko ? "the Gecko backend is not available (is the Gecko stand-in on LD_LIBRARY_PATH?)"
                                   : "the GtkHTML backend is not available (is the GtkHTML 3 stand-in on LD_LIBRARY_PATH?)");
        loadURL = reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNstringStruct*)>(
            host.Controls().Method(instance, "LoadURL(url as String)"));
        GtkWidget* handle = static_cast<GtkWidget*>(testhost::ControlPool::Inst(instance)->widget);
        if (backend == kGecko) {
            html = handle;
            void* library = dlopen("libgtkembedmoz.so", RTLD_NOW | RTLD_NOLOAD);
            if (!library || !html || std::strcmp(G_OBJECT_TYPE_NAME(html), "GtkMozEmbed") != 0)
                Fail("the viewer does not show a Gecko widget");
            runScript = reinterpret_cast<gchar* (*)(void*, const char*)>(dlsym(library, "standin_moz_run_script"));
            g_signal_connect(html, "net_stop", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                 ++static_cast<Viewer*>(self)->stops;
                             }),
                             this);
        } else {
            html = gtk_bin_get_child(GTK_BIN(handle));
            void* library = dlopen(STANDIN_GTKHTML3_FILE, RTLD_NOW | RTLD_NOLOAD);
            if (!library || !html || std::strcmp(G_OBJECT_TYPE_NAME(html), "GtkHTML") != 0)
                Fail("the viewer does not show a GtkHTML 3 widget");
            imageCount = reinterpret_cast<int (*)(void*)>(dlsym(library, "standin_html3_get_image_count"));
            image = reinterpret_cast<gboolean (*)(void*, int, StandinImageInfo*)>(dlsym(library, "standin_html3_get_image"));
        }
        if (backend == kGecko ? !runScript : !imageCount || !image)
            Fail("the stand-in lacks its test hooks");
        testhost::RunUntilIdle(50, 5);
    }

    // One load of a page without pictures, until it is laid out and painted.
    void Show(const std::string& url) {
        VORNstringStruct* s = Host::Get().Strings().New(url);
        loadURL(instance, s);
        Host::Get().Strings().Unlock(s);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        gdk_window_process_all_updates();
        gdk_flush();
    }

    bool AllImagesIn() const {
        if (backend == kGecko) {
            gchar* in = runScript(html, "Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0)"
                                        ".length");
            bool all = in && std::atoi(in) == kImages;
            g_free(in);
            return all;
        }
        if (imageCount(html) != kImages)
            return false;
        for (int i = 0; i < kImages; ++i) {
            StandinImageInfo info{};
            if (!image(html, i, &info) || !info.closed || info.state != STANDIN_IMAGE_SHOWN)
                return false;
        }
        return true;
    }

    // One load of the page, until every picture is shown.
    bool Load(const std::string& url) {
        int stopsBefore = stops;
        VORNstringStruct* s = Host::Get().Strings().New(url);
        loadURL(instance, s);
        Host::Get().Strings().Unlock(s);
        return testhost::RunUntil(
            [this, stopsBefore] { return (backend != kGecko || stops > stopsBefore) && AllImagesIn(); }, 60);
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A table of 5 000 rows of four cells, and 2 MB of paragraphs of text.
std::string LargeTablePage() {
    std::string html = "<html><body><table border=1>\n";
    for (int row = 0; row < 5000; ++row)
        html += "<tr><td>" + std::to_string(row) + "</td><td>name " + std::to_string(row * 7 % 1000) +
                "</td><td>value</td><td>" + std::to_string(row * 31 % 977) + ".50</td></tr>\n";
    return html + "</table></body></html>\n";
}

// A form of 10 000 text fields: each is a widget of its own on the page.
std::string LargeFormPage() {
    std::string html = "<html><body><form>\n";
    for (int field = 0; field < 10000; ++field) html += "<input name=f" + std::to_string(field) + "> \n";
    return html + "</form></body></html>\n";
}

std::string LargeTextPage() {
    static const char* const kWords[] = {"the", "viewer", "lays", "out", "every", "word", "of", "this",
                                         "page", "once", "and", "paints", "only", "what", "shows"};
    bench::Random rng(0x7E57);
    std::string html = "<html><body>\n";
    while (html.size() < 2000000) {
        html += "<p>";
        for (int w = 0; w < 120; ++w) {
            html += kWords[rng.Next() % 15];
            html += ' ';
        }
        html += "</p>\n";
    }
    return html + "</body></html>\n";
}

// The same site as files, for the viewer's file:// loads: the engine's work without the
// network.
std::string WriteSiteFiles(const Site& site) {
    char dir[] = "/tmp/page_bench_XXXXXX";
    if (!mkdtemp(dir))
        Fail("cannot make a temporary directory");
    std::string root = dir;
    if (mkdir((root + "/img").c_str(), 0700) != 0)
        Fail("cannot make " + root + "/img");
    for (const auto& r : site.responses) {
        const std::string& reply = r.second;
        std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
        FILE* f = std::fopen((root + r.first).c_str(), "wb");
        if (!f || std::fwrite(body.data(), 1, body.size(), f) != body.size())
            Fail("cannot write " + root + r.first);
        std::fclose(f);
    }
    return root;
}

void RemoveSiteFiles(const std::string& root, const Site& site) {
    for (const auto& r : site.responses)
        unlink((root + r.first).c_str());
    rmdir((root + "/img").c_str());
    rmdir(root.c_str());
}

Site* gSite;
std::string gSiteRoot;
HttpServer* gServer;
Viewer* gViewers[2];

std::string PageURL() { return gServer->Url("/page.html"); }

// The server answers the page and its pictures, each after `delayMs`.
void ServeSite(int delayMs) {
    for (const std::string& path : gSite->paths) {
        testsupport::Reply reply = testsupport::Reply::Bytes(gSite->responses[path]);
        reply.delayMs = delayMs;
        gServer->Answer(path, reply);
    }
}

// Records the share of the wall time that this (the user-interface) thread spent on a CPU.
void CpuShare(benchmark::State& state, double cpu, double wall) {
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}

void ViewerBench(benchmark::State& state, Backend backend, int delayMs) {
    ServeSite(delayMs);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
        if (!gViewers[backend]->Load(PageURL())) {
            state.SkipWithError("the page and its pictures did not all arrive");
            break;
        }
        cpu += ThreadCpuSeconds() - c0;
        wall += WallSeconds() - w0;
    }
    CpuShare(state, cpu, wall);
}

void ViewerFileBench(benchmark::State& state, Backend backend) {
    for (auto _ : state) {
        if (!gViewers[backend]->Load("file://" + gSiteRoot + "/page.html")) {
            state.SkipWithError("the page and its pictures did not all arrive");
            break;
        }
    }
}

void LargePageBench(benchmark::State& state, const char* file) {
    for (auto _ : state)
        gViewers[kGtkHTML]->Show("file://" + gSiteRoot + file);
}

void PlainClientBench(benchmark::State& state, int delayMs) {
    ServeSite(delayMs);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
        for (const std::string& path : gSite->paths)
            benchmark::DoNotOptimize(PlainGet(gServer->Port(), path));
        cpu += ThreadCpuSeconds() - c0;
        wall += WallSeconds() - w0;
    }
    CpuShare(state, cpu, wall);
}

// The viewer's loaders find the engines by the dynamic loader's search, which reads the
// library path once at start-up: start again with the GtkHTML 3 and Gecko stand-ins on it.
void UseStandIns(char** argv) {
    if (std::getenv("PAGE_BENCH_LIBRARY_PATH"))
        return;
    const char* dir = std::getenv("PAGE_BENCH_ENGINE_DIR");
    std::string path = std::string(dir && *dir ? dir : STANDIN_ONLY_GTKHTML3_DIR) + ":" STANDIN_ONLY_GECKO_DIR;
    setenv("PAGE_BENCH_LIBRARY_PATH", path.c_str(), 1);
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    execv("/proc/self/exe", argv);
    Fail("cannot restart with the stand-in on the library path");
}

}  // namespace

int main(int argc, char** argv) {
    using bench::Goal;
    using bench::Metric;
    UseStandIns(argv);
    for (Backend backend : {kGtkHTML, kGecko}) {
        gViewers[backend] = new Viewer;
        gViewers[backend]->Open(backend);
    }
    gSite = new Site(bench::MakePage20Site());
    gServer = new HttpServer(HttpServer::Http10());
    ServeSite(0);
    gSite->responses["/table5000.html"] = Response("text/html", LargeTablePage());
    gSite->responses["/text2mb.html"] = Response("text/html", LargeTextPage());
    gSite->responses["/inputs10000.html"] = Response("text/html", LargeFormPage());
    const char* const large[] = {"/table5000.html", "/text2mb.html", "/inputs10000.html"};
    for (const char* path : large) gSite->paths.push_back(path);
    gSiteRoot = WriteSiteFiles(*gSite);
    for (size_t i = 0; i < sizeof large / sizeof *large; ++i)
        gSite->paths.pop_back();   // the plain client fetches the page with pictures only
    for (Viewer* viewer : gViewers)
        if (!viewer->Load(PageURL()) || !viewer->Load("file://" + gSiteRoot + "/page.html"))
            Fail("the page and its pictures did not all arrive");

    struct Named {
        Backend backend;
        const char* name;
    };
    for (Named b : {Named{kGtkHTML, "viewer"}, Named{kGecko, "gecko"}}) {
        std::string name = b.name;
        benchmark::RegisterBenchmark(("page20/" + name).c_str(), ViewerBench, b.backend, 0)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("page20/" + name + "-files").c_str(), ViewerFileBench, b.backend)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("page20/plain-client", PlainClientBench, 0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("large/table5000", LargePageBench, "/table5000.html")
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("large/text2mb", LargePageBench, "/text2mb.html")
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("large/inputs10000", LargePageBench, "/inputs10000.html")
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (Named b : {Named{kGtkHTML, "viewer"}, Named{kGecko, "gecko"}})
        benchmark::RegisterBenchmark(("page20-slow/" + std::string(b.name)).c_str(), ViewerBench, b.backend,
                                     kSlowDelayMs)
            ->UseRealTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page20-slow/plain-client", PlainClientBench, kSlowDelayMs)
        ->UseRealTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    // The viewer's network path (its time over HTTP less its time on the same files) against
    // a client that only fetches; the whole time beside it, for what a user waits.
    bench::Compare({"page with 20 images: viewer's network path (HTTP - files) vs plain HTTP/1.0 client (wall)",
                    "page20/viewer", "page20/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.3, "", "",
                    "page20/viewer-files"});
    bench::Compare({"page with 20 images: viewer, all of it, vs plain HTTP/1.0 client (wall)", "page20/viewer",
                    "page20/plain-client", Metric::kMilliseconds, Goal::kInfo, 0});
    bench::Compare({"page with 20 images: viewer over HTTP vs the viewer on local files (wall)", "page20/viewer",
                    "page20/viewer-files", Metric::kMilliseconds, Goal::kInfo, 0});
    bench::Compare({"page with 20 images, 50 ms per response: viewer vs plain client (wall)", "page20-slow/viewer",
                    "page20-slow/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.3});
    bench::Compare({"page with 20 images, 50 ms per response: viewer CPU / wall (the stand-in host's poll sleeps "
                    "up to 5 ms)",
                    "page20-slow/viewer", "", Metric::kCounter, Goal::kAtMost, 0.2, "cpu_per_wall"});
    bench::Compare({"page with 20 images: viewer CPU / wall (no delay)", "page20/viewer", "", Metric::kCounter,
                    Goal::kInfo, 0, "cpu_per_wall"});
    bench::Compare({"page with 20 images, Gecko backend: network path (HTTP - files) vs plain HTTP/1.0 client (wall)",
                    "page20/gecko", "page20/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.3, "", "",
                    "page20/gecko-files"});
    bench::Compare({"page with 20 images, Gecko backend: all of it vs plain HTTP/1.0 client (wall)", "page20/gecko",
                    "page20/plain-client", Metric::kMilliseconds, Goal::kInfo, 0});
    bench::Compare({"page with 20 images, Gecko backend: over HTTP vs local files (wall)", "page20/gecko",
                    "page20/gecko-files", Metric::kMilliseconds, Goal::kInfo, 0});
    bench::Compare({"page with 20 images, 50 ms per response, Gecko backend: viewer vs plain client (wall)",
                    "page20-slow/gecko", "page20-slow/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.0});
    bench::Compare({"page with 20 images, 50 ms per response, Gecko backend: viewer CPU / wall", "page20-slow/gecko",
                    "", Metric::kCounter, Goal::kAtMost, 0.2, "cpu_per_wall"});
    bench::Compare({"page with 20 images, Gecko backend: viewer CPU / wall (no delay)", "page20/gecko", "",
                    Metric::kCounter, Goal::kInfo, 0, "cpu_per_wall"});
    int rc = bench::RunBenchmarks(argc, argv);
    RemoveSiteFiles(gSiteRoot, *gSite);
    std::fflush(stdout);
    _exit(rc);  // the window, the engine and the server thread go with the process
}
