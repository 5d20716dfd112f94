// A page with 20 images loaded through the viewer control from a server on 127.0.0.1, with
// each backend (GtkHTML with the GtkHTML 3 stand-in, Gecko with the Gecko stand-in), against
// fetching the same 21 resources one after another with a plain HTTP/1.0 client, one
// connection each. Then the same with every response held back 50 ms, where what counts is
// how little CPU the viewer burns waiting (and, for the Gecko stand-in, which fetches several
// at a time, how much sooner it is done). Also the engine's own work on large pages read from
// files, from the load call until the page is laid out and painted, each beside a peer in the
// same run: a table of 5 000 rows beside the engine before its table hints were shared (the
// reference of the target) and beside the same table with no presentational attribute mapped
// (the floor); 2 MB of text beside the same paragraphs in a GtkTextView (what the engine's core
// replaced); a form of 10 000 fields beside the same 10 000 entries made and placed without a
// page. And the table's rows: 1 000 against 40 000, per row. PAGE_BENCH_ENGINE_DIR names another
// directory to take the GtkHTML 3 stand-in from (to measure two builds of the engine side by
// side). Needs a display (scripts/bench.sh runs it under xvfb-run).
//
// The viewer's thread (which the plain client runs on too) and the loopback server's threads
// are pinned by the program itself: the viewer to the first CPU it may use, the server to
// another one (the same only where there is no other), and the summary says which. Both sides
// of a fetch wait for the other, so the network rows depend on it; with BENCH_CPU the whole
// program shared one CPU, unpinned the scheduler chose anew each run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
    void (*setPagePath)(int) = nullptr;                 // GtkHTML: the engine's benchmark switch
    int stops = 0;  // "net_stop" of the Gecko widget: its loads end after LoadURL returns

    void Open(Backend which) {
        backend = which;
        std::string error;
        if (!testhost::InitGtk(&error))
            Fail("no display (" + error + "); run under xvfb-run");
        Host& host = Host::Get();
        // As a long-running host (and plughost) does: a released string or object is freed. The
        // test host's default keeps every one to catch a late release, and its table of them
        // grew by every string of every fetch, thousands of loads long, each new one put in
        // its place in an ever larger tree: a cost of the test host's checks, not of the viewer.
        host.SetKeepReleased(false);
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
            // Missing from an engine built before it (PAGE_BENCH_ENGINE_DIR): its rows are skipped.
            setPagePath = reinterpret_cast<void (*)(int)>(dlsym(library, "standin_html3_set_page_path"));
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

// A table of `rows` rows of four cells, and 2 MB of paragraphs of text.
std::string LargeTablePage(int rows = 5000) {
    std::string html = "<html><body><table border=1>\n";
    for (int row = 0; row < rows; ++row)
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

const char kTextPageHead[] = "<html><body>\n";

// The paragraphs of the 2 MB page, as text.
std::vector<std::string> LargeTextParagraphs() {
    static const char* const kWords[] = {"the", "viewer", "lays", "out", "every", "word", "of", "this",
                                         "page", "once", "and", "paints", "only", "what", "shows"};
    bench::Random rng(0x7E57);
    std::vector<std::string> paragraphs;
    size_t size = std::strlen(kTextPageHead);  // the page's, as LargeTextPage writes it
    while (size < 2000000) {
        std::string p;
        for (int w = 0; w < 120; ++w) {
            p += kWords[rng.Next() % 15];
            p += ' ';
        }
        size += p.size() + 8;
        paragraphs.push_back(std::move(p));
    }
    return paragraphs;
}

std::string LargeTextPage() {
    std::string html = kTextPageHead;
    for (const std::string& p : LargeTextParagraphs()) html += "<p>" + p + "</p>\n";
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

// The engine's benchmark switch (see standin_html3_set_page_path): 0 the engine as it is, 1 as
// it was before a table's hints were shared by its cells, 2 with no presentational attribute
// mapped.
enum PagePath { kAsItIs = 0, kBefore = 1, kNoHints = 2 };

// One load of a large page, from the load call until it is laid out and painted. The page
// before it is dropped first, outside the time (an empty page is loaded): each load is the
// work of its own page whichever case ran before it.
void LargePageBench(benchmark::State& state, const char* file, PagePath path, int rows) {
    Viewer* viewer = gViewers[kGtkHTML];
    if (path != kAsItIs && !viewer->setPagePath) {
        state.SkipWithError("this engine has no page path switch (built before it?)");
        return;
    }
    if (viewer->setPagePath) viewer->setPagePath(path);
    for (auto _ : state) {
        state.PauseTiming();
        viewer->Show("file://" + gSiteRoot + "/empty.html");
        state.ResumeTiming();
        viewer->Show("file://" + gSiteRoot + file);
    }
    if (viewer->setPagePath) viewer->setPagePath(kAsItIs);
    if (rows > 0) state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}

// A top-level window of the viewer's size, shown, holding `child` in a scrolled window.
GtkWidget* PeerWindow(GtkWidget* child) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 800);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), child);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    testhost::RunUntilIdle(50, 5);
    return window;
}

// Until every event and idle callback is handled and what they drew is on the X server.
void Settle() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_window_process_all_updates();
    gdk_flush();
}

// The peer of the 2 MB page: its paragraphs in a GtkTextView as wide as the viewer, wrapped at
// words, until every line is laid out (the view does that from idle callbacks) and painted.
void TextViewBench(benchmark::State& state) {
    static GtkWidget* view = nullptr;
    static std::string text;
    if (!view) {
        view = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        PeerWindow(view);
        for (const std::string& p : LargeTextParagraphs()) text += p + "\n\n";
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    for (auto _ : state) {
        state.PauseTiming();
        gtk_text_buffer_set_text(buffer, "", 0);
        Settle();
        state.ResumeTiming();
        gtk_text_buffer_set_text(buffer, text.data(), static_cast<gint>(text.size()));
        Settle();
    }
}

// The peer of the form of 10 000 fields: the same entries made as the engine makes them (set,
// sized, taken by a reference, measured) and those within a screen of the top put in a
// GtkLayout at their places in the flow and shown, until painted; without a page around them.
void EntriesBench(benchmark::State& state) {
    static GtkWidget* layout = nullptr;
    static std::vector<GtkWidget*> entries;
    if (!layout) {
        layout = gtk_layout_new(nullptr, nullptr);
        PeerWindow(layout);
    }
    auto drop = [] {
        for (GtkWidget* entry : entries) {
            gtk_widget_destroy(entry);
            g_object_unref(entry);
        }
        entries.clear();
    };
    for (auto _ : state) {
        state.PauseTiming();
        drop();
        Settle();
        state.ResumeTiming();
        int x = 0, y = 0, lineHeight = 0;
        for (int i = 0; i < 10000; ++i) {
            GtkWidget* entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), "");
            gtk_entry_set_width_chars(GTK_ENTRY(entry), 20);
            entries.push_back(GTK_WIDGET(g_object_ref_sink(entry)));
            gtk_widget_show_all(entry);
            gtk_widget_hide(entry);
            GtkRequisition size;
            gtk_widget_size_request(entry, &size);
            if (x > 0 && x + size.width > 584) {
                x = 0;
                y += lineHeight;
                lineHeight = 0;
            }
            if (y < 2 * 800) {
                GtkAllocation box = {x, y, size.width, size.height};
                gtk_widget_size_allocate(entry, &box);
                gtk_layout_put(GTK_LAYOUT(layout), entry, x, y);
                gtk_widget_show(entry);
            }
            x += size.width + 4;
            lineHeight = std::max(lineHeight, size.height);
        }
        gtk_layout_set_size(GTK_LAYOUT(layout), 584, static_cast<guint>(y + lineHeight));
        Settle();
    }
    drop();  // after the timed loop
    Settle();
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

// Where the viewer's thread and the loopback server's threads run (see the top of the file).
struct Placement {
    int viewer = -1;
    int server = -1;
};

bool PinThisThread(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The Gecko stand-in's helper and its engine's processes start with the CPUs of the thread
// that starts them. Pinned to one CPU (BENCH_CPU) they would queue behind each other and the
// viewer, as scripts/bench.sh says of gecko_bench, which runs unpinned: this thread is given
// every CPU before they start. `allowed` gets the CPUs the program was given.
void FreeTheGeckoProcesses(cpu_set_t* allowed) {
    CPU_ZERO(allowed);
    if (sched_getaffinity(0, sizeof *allowed, allowed) != 0) return;
    cpu_set_t all;
    CPU_ZERO(&all);
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    for (long cpu = 0; cpu < cpus && cpu < CPU_SETSIZE; ++cpu) CPU_SET(static_cast<int>(cpu), &all);
    sched_setaffinity(0, sizeof all, &all);
}

// Starts the server with its threads (the accepting one, and each connection's, which that one
// starts) on a CPU of their own, then pins this thread to the viewer's: of `allowed`, the one it
// runs on, and the server on the next one after it (pinned to one CPU by BENCH_CPU: the next one
// the machine lets it use).
Placement StartServer(const cpu_set_t& allowed) {
    Placement where;
    long cpus = std::min<long>(sysconf(_SC_NPROCESSORS_ONLN), CPU_SETSIZE);
    if (CPU_COUNT(&allowed) > 0 && cpus > 0) {
        int now = sched_getcpu();
        for (int cpu = 0; cpu < cpus && where.viewer < 0; ++cpu)
            if (CPU_ISSET(cpu, &allowed) && (cpu == now || now < 0 || !CPU_ISSET(now, &allowed))) where.viewer = cpu;
        for (long step = 1; where.viewer >= 0 && where.server < 0 && step < cpus; ++step) {
            int cpu = static_cast<int>((where.viewer + step) % cpus);
            if (CPU_ISSET(cpu, &allowed)) where.server = cpu;
        }
        for (long step = 1; where.viewer >= 0 && where.server < 0 && step < cpus; ++step) {
            int cpu = static_cast<int>((where.viewer + step) % cpus);
            if (PinThisThread(cpu)) where.server = cpu;
        }
    }
    if (where.server < 0) where.server = where.viewer;
    if (where.server >= 0) PinThisThread(where.server);
    gServer = new HttpServer(HttpServer::Http10());
    if (where.viewer >= 0) PinThisThread(where.viewer);
    return where;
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
    cpu_set_t allowed;
    FreeTheGeckoProcesses(&allowed);
    for (Backend backend : {kGtkHTML, kGecko}) {
        gViewers[backend] = new Viewer;
        gViewers[backend]->Open(backend);
    }
    gSite = new Site(bench::MakePage20Site());
    // After the Gecko stand-in's processes have started, which keep every CPU.
    const Placement where = StartServer(allowed);
    std::string placed = where.viewer < 0        ? "unpinned"
                         : where.viewer == where.server ? "viewer and server on CPU " + std::to_string(where.viewer)
                                                        : "viewer on CPU " + std::to_string(where.viewer) +
                                                              ", server on CPU " + std::to_string(where.server);
    std::printf("page_bench: %s\n", placed.c_str());
    ServeSite(0);
    gSite->responses["/table5000.html"] = Response("text/html", LargeTablePage());
    gSite->responses["/table1000.html"] = Response("text/html", LargeTablePage(1000));
    gSite->responses["/table40000.html"] = Response("text/html", LargeTablePage(40000));
    gSite->responses["/text2mb.html"] = Response("text/html", LargeTextPage());
    gSite->responses["/inputs10000.html"] = Response("text/html", LargeFormPage());
    gSite->responses["/empty.html"] = Response("text/html", "<html><body></body></html>\n");
    const char* const large[] = {"/table5000.html", "/table1000.html", "/table40000.html",
                                 "/text2mb.html",   "/inputs10000.html", "/empty.html"};
    for (const char* path : large) gSite->paths.push_back(path);
    gSiteRoot = WriteSiteFiles(*gSite);
    for (size_t i = 0; i < sizeof large / sizeof *large; ++i)
        gSite->paths.pop_back();   // the plain client fetches the page with pictures only
    for (Viewer* viewer : gViewers)
        if (!viewer->Load(PageURL()) || !viewer->Load("file://" + gSiteRoot + "/page.html"))
            Fail("the page and its pictures did not all arrive");

    // The cases held to a target against a peer a few milliseconds or a few tenths of a second
    // apart run more often than the rest (at least 15 and 9 times; more if asked): on a shared
    // machine five medians moved them across their targets from run to run.
    int repetitions = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::atoi(argv[i] + 24);
    const int page20Repetitions = std::max(repetitions, 15), tableRepetitions = std::max(repetitions, 9);
    struct Named {
        Backend backend;
        const char* name;
    };
    for (Named b : {Named{kGtkHTML, "viewer"}, Named{kGecko, "gecko"}}) {
        std::string name = b.name;
        benchmark::RegisterBenchmark(("page20/" + name).c_str(), ViewerBench, b.backend, 0)
            ->UseRealTime()
            ->Repetitions(page20Repetitions)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("page20/" + name + "-files").c_str(), ViewerFileBench, b.backend)
            ->UseRealTime()
            ->Repetitions(page20Repetitions)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("page20/plain-client", PlainClientBench, 0)
        ->UseRealTime()
        ->Repetitions(page20Repetitions)
        ->Unit(benchmark::kMillisecond);
    struct Large {
        const char* name;
        const char* file;
        PagePath path;
        int rows;  // for a time per row
    };
    for (Large l : {Large{"large/table5000", "/table5000.html", kAsItIs, 0},
                    Large{"large/table5000-before", "/table5000.html", kBefore, 0},
                    Large{"large/table5000-no-hints", "/table5000.html", kNoHints, 0},
                    Large{"large/table1000", "/table1000.html", kAsItIs, 1000},
                    Large{"large/table40000", "/table40000.html", kAsItIs, 40000},
                    Large{"large/text2mb", "/text2mb.html", kAsItIs, 0},
                    Large{"large/inputs10000", "/inputs10000.html", kAsItIs, 0}}) {
        auto* b = benchmark::RegisterBenchmark(l.name, LargePageBench, l.file, l.path, l.rows)
                      ->UseRealTime()
                      ->Unit(benchmark::kMillisecond);
        if (l.rows > 5000) b->Iterations(1);  // seconds a load
        if (std::strncmp(l.name, "large/table5000", 15) == 0) b->Repetitions(tableRepetitions);
    }
    benchmark::RegisterBenchmark("large/text2mb-textview", TextViewBench)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("large/inputs10000-entries", EntriesBench)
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
    bench::Compare({"page with 20 images: viewer's network path (HTTP - files) vs plain HTTP/1.0 client (wall; " +
                        placed + ")",
                    "page20/viewer", "page20/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.3, "", "",
                    "page20/viewer-files"},
                   "the plug-in's fetch as its steps have it, through the host's sockets: a non-blocking connect "
                   "and the host's poll, getsockopt, and six times() calls for the deadlines, 13.5 system calls "
                   "a fetch against the plain client's 6 (strace -c); the host's copy of every chunk");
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
    bench::Compare({"page with 20 images, Gecko backend: network path (HTTP - files) vs plain HTTP/1.0 client (wall; " +
                        placed + ")",
                    "page20/gecko", "page20/plain-client", Metric::kMilliseconds, Goal::kAtMost, 1.3, "", "",
                    "page20/gecko-files"},
                   "the engine's own loader (its network process and the hops between its processes): "
                   "gecko_bench measures the widget within 1.2x of the engine alone on the same page");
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
    // The large pages, each against its peer in this run.
    bench::Compare({"table of 5 000 rows: the engine vs itself before (cells parsing their table's hints, every "
                    "page scanned, tags and UTF-8 read a piece at a time, fonts looked up through every ancestor)",
                    "large/table5000", "large/table5000-before", Metric::kMilliseconds, Goal::kAtMost, 0.8},
                   "litehtml's own work, nine tenths of the instructions (callgrind): matching every element "
                   "against the user agent's sheet, each property looked up through the ancestors, the table "
                   "grid's row-span scan; of the engine's own, Pango measuring each distinct word (3 %)");
    bench::Compare({"table of 5 000 rows: border=1 on the table vs no presentational attribute mapped (the floor)",
                    "large/table5000", "large/table5000-no-hints", Metric::kMilliseconds, Goal::kAtMost, 1.1},
                   "the hints themselves: each cell's border and padding longhands, read from the table's shared "
                   "hints after a look in the cell's own style, and the borders they draw");
    bench::Compare({"table rows: time per row at 40 000 rows vs at 1 000 (the layout engine's row-span scan walks "
                    "every row above each cell)",
                    "large/table40000", "large/table1000", Metric::kNsPerItem, Goal::kAtMost, 1.1},
                   "litehtml's table grid: for each cell it checks every row above for a row span reaching down "
                   "(table_grid::is_rowspanned), a tenth of the instructions at 5 000 rows (callgrind) and "
                   "growing with the rows");
    bench::Compare({"2 MB of text: the engine vs the same paragraphs in a GtkTextView (the core it replaced)",
                    "large/text2mb", "large/text2mb-textview", Metric::kMilliseconds, Goal::kAtMost, 1.5});
    bench::Compare({"form of 10 000 fields: the engine vs the same entries made and placed without a page",
                    "large/inputs10000", "large/inputs10000-entries", Metric::kMilliseconds, Goal::kAtMost, 2.0});
    int rc = bench::RunBenchmarks(argc, argv);
    RemoveSiteFiles(gSiteRoot, *gSite);
    std::fflush(stdout);
    _exit(rc);  // the window, the engine and the server thread go with the process
}
