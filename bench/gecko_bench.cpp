// The Gecko stand-in (libgtkembedmoz.so, whose pages a WebKitGTK web helper shows in the
// widget's GtkSocket) against the engine alone: a native program (webkit_peer/) that shows the
// same page in a WebKitWebView of its own, with the helper's own engine session, started and
// read by this program in the same run. Measured:
// - a cold first page: from making the widget (which starts the helper) until the sample
//   site's first page shows in the widget's window, read back from the X server (painted.h);
//   for the peer, from starting the program until the same pixels show in its window;
// - warm loads of the sample site (from files) and of the page with 20 pictures (over HTTP
//   from 127.0.0.1): from gtk_moz_embed_load_url until "net_stop", against the engine's own
//   load call until its load has finished;
// - the memory of the helper and of the engine's web and network processes after 100 loads
//   (RSS from /proc), beside the peer's.
// Needs a display of 24 bits at least 1280x1024 (scripts/bench.sh runs it under xvfb-run).
// Every process it starts ends with it: the helper goes with this process's end of its
// socket, the peers are ended and waited for.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/common/page20.h"
#include "bench/common/painted.h"
#include "bench/common/summary.h"
#include "bench/webkit_peer/peer.h"
#include "standin/gtkmozembed.h"
#include "tests/support/http_server.h"

namespace {

using testsupport::HttpServer;

const int kViewWidth = 620;
const int kViewHeight = 480;
// Every window has a place of its own on the screen: pixels are read back from the server,
// and a window covered by another would show the other's.
struct Place {
    int x, y;
};
const Place kWarmWidget{0, 0}, kWarmPeer{640, 0}, kColdWidget{0, 512}, kColdPeer{640, 512};
const int kMemoryLoads = 100;
const int kWaitMs = 30000;        // for any one load or paint; a bench that hangs is a failure
const int kProcessesGoMs = 5000;  // for an ended helper's or peer's processes to be gone

void Fail(const std::string& why) {
    std::fprintf(stderr, "gecko_bench: %s\n", why.c_str());
    std::exit(1);
}

double NowMs() { return double(g_get_monotonic_time()) / 1000.0; }

std::string SampleSiteUrl() { return "file://" SAMPLE_SITE_DIR "/index.html"; }

// --- processes, from /proc ---

struct ProcessInfo {
    pid_t pid;
    std::string name;  // comm: at most 15 characters
    double rssMiB;
};

bool ReadProcess(pid_t pid, pid_t* parent, ProcessInfo* info) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    bool zombie = false;
    info->pid = pid;
    info->rssMiB = 0;
    *parent = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Name:", 0) == 0)
            info->name = line.substr(line.find_first_not_of(" \t", 5));
        else if (line.rfind("State:", 0) == 0)
            zombie = line.find('Z') != std::string::npos;
        else if (line.rfind("PPid:", 0) == 0)
            *parent = std::atoi(line.c_str() + 5);
        else if (line.rfind("VmRSS:", 0) == 0)
            info->rssMiB = std::atof(line.c_str() + 6) / 1024.0;
    }
    return !info->name.empty() && !zombie;
}

// `root` and every living process below it (the engine's own run under bubblewrap when it is
// sandboxed, one level further down).
std::vector<ProcessInfo> ProcessTree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    std::map<pid_t, ProcessInfo> all;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = std::atoi(entry->d_name);
            pid_t parent = 0;
            ProcessInfo info;
            if (pid > 0 && ReadProcess(pid, &parent, &info)) {
                children[parent].push_back(pid);
                all[pid] = info;
            }
        }
        closedir(proc);
    }
    std::vector<ProcessInfo> tree;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        pid_t pid = todo.back();
        todo.pop_back();
        if (all.count(pid)) tree.push_back(all[pid]);
        for (pid_t child : children[pid]) todo.push_back(child);
    }
    return tree;
}

bool Alive(pid_t pid) {
    pid_t parent = 0;
    ProcessInfo info;
    return ReadProcess(pid, &parent, &info);
}

// Waits until every process of `tree` is gone, running the main loop so the helper is reaped.
void WaitGone(const std::vector<ProcessInfo>& tree) {
    double deadline = NowMs() + kProcessesGoMs;
    for (const ProcessInfo& p : tree) {
        while (Alive(p.pid) && NowMs() < deadline) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            g_usleep(2000);
        }
        if (Alive(p.pid))
            Fail(p.name + " (" + std::to_string(p.pid) + ") is still there " + std::to_string(kProcessesGoMs) +
                 " ms after its parent ended");
    }
}

// The memory of a view's processes: the one that holds the view (helper or peer), the
// engine's web processes and its network process.
void CountMemory(benchmark::State& state, pid_t root) {
    if (root <= 0) {  // no helper: the tree below 0 would be the whole system
        state.SkipWithError("no process to measure");
        return;
    }
    double holder = 0, web = 0, network = 0;
    int webProcesses = 0;
    for (const ProcessInfo& p : ProcessTree(root)) {
        if (p.pid == root)
            holder += p.rssMiB;
        else if (p.name.rfind("WebKitWebProces", 0) == 0)
            web += p.rssMiB, ++webProcesses;
        else if (p.name.rfind("WebKitNetworkPr", 0) == 0)
            network += p.rssMiB;
    }
    state.counters["holder_mib"] = holder;
    state.counters["web_mib"] = web;
    state.counters["network_mib"] = network;
    state.counters["web_processes"] = webProcesses;
}

// --- the widget ---

// A GtkMozEmbed in a window of its own. Waits block in the main loop (no polling sleep), so
// a load ends when its last event arrives.
class Widget {
public:
    explicit Widget(Place place) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window_), place.x, place.y);
        gtk_window_set_default_size(GTK_WINDOW(window_), kViewWidth, kViewHeight);
        embed_ = GTK_MOZ_EMBED(gtk_moz_embed_new());
        standin_moz_set_open_uri_on_load(embed_, FALSE);  // no host to ask here
        g_signal_connect(
            embed_, "net_stop",
            G_CALLBACK(+[](GtkMozEmbed*, gpointer self) { static_cast<Widget*>(self)->stopped_ = NowMs(); }), this);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(embed_));
        // As a host does: what is inside the widget is the widget's to show.
        gtk_widget_show(GTK_WIDGET(embed_));
        gtk_widget_show(window_);
    }
    ~Widget() { gtk_widget_destroy(window_); }

    void Load(const std::string& url) {
        stopped_ = 0;
        gtk_moz_embed_load_url(embed_, url.c_str());
    }
    // When "net_stop" came, 0 before.
    double Stopped() const { return stopped_; }
    // The page's milliseconds from the load call to "net_stop"; negative when it failed.
    double TimedLoad(const std::string& url) {
        double start = NowMs();
        Load(url);
        if (!RunUntil([this] { return stopped_ > 0; }) || standin_moz_shows_error(embed_)) return -1;
        return stopped_ - start;
    }

    // Whether the sample site's heading shows in the window, as the X server has it. Read
    // through the toplevel: the plug in the widget's socket has a depth of its own, which the
    // socket's window would read as black.
    bool ShowsHeading() const {
        GdkWindow* top = gtk_widget_get_window(window_);
        int x = 0, y = 0;
        if (!top || !gdk_window_is_viewable(top) ||
            !gtk_widget_translate_coordinates(GTK_WIDGET(embed_), window_, 0, 0, &x, &y))
            return false;
        GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, top, gdk_drawable_get_colormap(top), x, y, 0, 0,
                                                       bench::kProbeWidth, bench::kProbeHeight);
        if (!shot) return false;
        bool shown =
            bench::ShowsHeading(gdk_pixbuf_get_pixels(shot), gdk_pixbuf_get_width(shot), gdk_pixbuf_get_height(shot),
                                gdk_pixbuf_get_rowstride(shot), gdk_pixbuf_get_n_channels(shot));
        g_object_unref(shot);
        return shown;
    }

    // The first moment the heading showed, 0 before: looked for every 2 ms from the main loop
    // once GTK's own resizing and drawing are done (a check from every turn of the loop would
    // starve them, as the reading back takes a while).
    double WaitForHeading() {
        struct Watch {
            const Widget* widget;
            double shown;
        } watch{this, 0};
        guint probe = g_timeout_add_full(
            G_PRIORITY_LOW, 2,
            [](gpointer data) -> gboolean {
                Watch* w = static_cast<Watch*>(data);
                if (w->widget->ShowsHeading()) w->shown = NowMs();
                return w->shown > 0 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
            },
            &watch, nullptr);
        if (!RunUntil([&watch] { return watch.shown > 0; })) g_source_remove(probe);
        return watch.shown;
    }

    // Runs the main loop until `done` (checked after every event and every 2 ms), false after
    // kWaitMs. `done` must be cheap.
    template <typename Done>
    static bool RunUntil(Done done) {
        guint tick = g_timeout_add_full(
            G_PRIORITY_LOW, 2, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        double deadline = NowMs() + kWaitMs;
        while (!done() && NowMs() < deadline) g_main_context_iteration(nullptr, TRUE);
        g_source_remove(tick);
        return done();
    }

private:
    GtkWidget* window_;
    GtkMozEmbed* embed_;
    double stopped_ = 0;
};

// Ends the running helper (its view of every widget with it) and waits until it and its
// engine's processes are gone, so that the next widget starts a helper of its own.
void EndHelper() {
    pid_t helper = standin_moz_get_helper_pid();
    if (!helper) return;
    std::vector<ProcessInfo> tree = ProcessTree(helper);
    standin_moz_stop_helper();
    WaitGone(tree);
}

// --- the peer ---

class Peer {
public:
    // Starts the peer with its window at `place`; with `first`, loading that page at once.
    Peer(Place place, const std::string& first = "") {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Fail("no pipe for the peer");
        std::vector<std::string> args = {
            WEBKIT_PEER_PATH, webkit_peer::kAtOption + std::to_string(place.x) + "," + std::to_string(place.y),
            webkit_peer::kSizeOption + std::to_string(kViewWidth) + "," + std::to_string(kViewHeight)};
        if (!first.empty()) args.push_back(webkit_peer::kFirstOption + first);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) Fail("cannot start the peer");
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        commands_ = in[1];
        reports_ = out[0];
    }

    ~Peer() {
        std::vector<ProcessInfo> tree = ProcessTree(pid_);
        close(commands_);  // the peer leaves when its stdin closes
        close(reports_);
        double deadline = NowMs() + kProcessesGoMs;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (NowMs() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            g_usleep(1000);
        }
        WaitGone(tree);
    }

    pid_t Pid() const { return pid_; }

    // The next report line, empty when none came within kWaitMs or the peer is gone.
    std::string Report() {
        double deadline = NowMs() + kWaitMs;
        for (;;) {
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd p{reports_, POLLIN, 0};
            int left = static_cast<int>(deadline - NowMs());
            if (left <= 0) return "";
            int ready = poll(&p, 1, left);
            if (ready < 0 && errno == EINTR)  // the helper's end, say, reported by SIGCHLD
                continue;
            if (ready <= 0) return "";
            char chunk[512];
            ssize_t n = read(reports_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads reports until one that starts with `prefix`; false when another kind ends it.
    bool Expect(const char* prefix, std::string* line) {
        for (;;) {
            *line = Report();
            if (line->rfind(prefix, 0) == 0) return true;
            if (line->empty() || line->rfind(webkit_peer::kFailed, 0) == 0) return false;
        }
    }

    // The engine's milliseconds for the page, measured by the peer; negative when it failed.
    double TimedLoad(const std::string& url) {
        std::string command = webkit_peer::kLoad + url + "\n";
        if (write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return -1;
        std::string line;
        if (!Expect(webkit_peer::kLoaded, &line)) return -1;
        return std::atof(line.c_str() + std::strlen(webkit_peer::kLoaded));
    }

private:
    pid_t pid_;
    int commands_;
    int reports_;
    std::string buffer_;
};

// --- the cases ---

bench::Site* gSite;
HttpServer* gServer;
Widget* gWarmWidget;
Peer* gWarmPeer;

std::string Page20Url() { return gServer->Url("/page.html"); }

// The peer's reports come through its pipe: only its own clock counts, as ours does here.
template <typename Side>
void WarmBench(benchmark::State& state, Side* side, std::string (*url)()) {
    if ((*side)->TimedLoad(url()) < 0) {  // once untimed: a helper ended by a cold case restarts
        state.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : state) {
        double ms = (*side)->TimedLoad(url());
        if (ms < 0) {
            state.SkipWithError("the page did not load");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void ColdWidgetBench(benchmark::State& state) {
    double netStop = 0;
    for (auto _ : state) {
        EndHelper();
        double start = NowMs();
        Widget widget(kColdWidget);
        widget.Load(SampleSiteUrl());
        double painted = widget.WaitForHeading();
        if (!painted) {
            state.SkipWithError("the first page did not show");
            break;
        }
        state.SetIterationTime((painted - start) / 1000.0);
        Widget::RunUntil([&widget] { return widget.Stopped() > 0; });
        netStop += widget.Stopped() - start;
    }
    state.counters["net_stop_ms"] = benchmark::Counter(netStop, benchmark::Counter::kAvgIterations);
}

void ColdPeerBench(benchmark::State& state) {
    for (auto _ : state) {
        double start = NowMs();
        Peer peer(kColdPeer, SampleSiteUrl());
        std::string line;
        if (!peer.Expect(webkit_peer::kPainted, &line)) {
            state.SkipWithError("the peer's first page did not show");
            break;
        }
        state.SetIterationTime((NowMs() - start) / 1000.0);
    }
}

// After 100 loads of the two pages in turn, by a helper (or peer) that loaded nothing before.
template <typename Load>
void LoadHundred(benchmark::State& state, Load load) {
    for (int i = 0; i < kMemoryLoads; ++i)
        if (load(i % 2 ? Page20Url() : SampleSiteUrl()) < 0) {
            state.SkipWithError("a page did not load");
            return;
        }
}

void MemoryWidgetBench(benchmark::State& state) {
    for (auto _ : state) {
        EndHelper();
        LoadHundred(state, [](const std::string& url) { return gWarmWidget->TimedLoad(url); });
        CountMemory(state, standin_moz_get_helper_pid());
    }
}

void MemoryPeerBench(benchmark::State& state) {
    for (auto _ : state) {
        Peer peer(kColdPeer);
        LoadHundred(state, [&peer](const std::string& url) { return peer.TimedLoad(url); });
        CountMemory(state, peer.Pid());
    }
}

void Register() {
    using bench::Goal;
    using bench::Metric;
    struct Warm {
        const char* name;
        std::string (*url)();
    } const pages[] = {{"site", SampleSiteUrl}, {"page20", Page20Url}};
    for (const Warm& page : pages) {
        benchmark::RegisterBenchmark((std::string("warm/") + page.name + "/widget").c_str(), WarmBench<Widget*>,
                                     &gWarmWidget, page.url)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("warm/") + page.name + "/webkit").c_str(), WarmBench<Peer*>,
                                     &gWarmPeer, page.url)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("cold/widget", ColdWidgetBench)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cold/webkit", ColdPeerBench)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    // Once each: the figures are of the processes after exactly 100 loads.
    benchmark::RegisterBenchmark("memory/widget", MemoryWidgetBench)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memory/webkit", MemoryPeerBench)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);

    bench::Compare(
        {"Gecko stand-in, warm load of the sample site (files), to \"net_stop\": widget vs "
         "WebKitWebView alone",
         "warm/site/widget", "warm/site/webkit", Metric::kMilliseconds, Goal::kAtMost, 1.2},
        "the helper holds \"net_stop\" until the engine has given the page's title (the viewer's events "
        "need \"title\" first), which the engine alone does not wait for; the hops to the helper and back "
        "are about 0.3 ms of the 1.2-2.4 ms between them");
    bench::Compare(
        {"Gecko stand-in, warm load of the page with 20 images (HTTP), to \"net_stop\": widget vs "
         "WebKitWebView alone",
         "warm/page20/widget", "warm/page20/webkit", Metric::kMilliseconds, Goal::kAtMost, 1.2},
        "the same wait for the title before \"net_stop\", and the hops to the helper (about 0.3 ms)");
    bench::Compare({"Gecko stand-in, cold first page (sample site): helper start to first paint, ms", "cold/widget", "",
                    Metric::kMilliseconds, Goal::kAtMost, 1500});
    bench::Compare(
        {"Gecko stand-in, cold first page: widget (helper start) vs WebKit program start, to first "
         "paint",
         "cold/widget", "cold/webkit", Metric::kMilliseconds, Goal::kInfo, 0});
    bench::Compare({"Gecko stand-in, cold first page: helper start to \"net_stop\", ms", "cold/widget", "",
                    Metric::kCounter, Goal::kInfo, 0, "net_stop_ms"});
    struct Memory {
        const char* label;
        const char* counter;
    } const memory[] = {
        {"RSS MiB of mozembed-webhelper vs the WebKit program", "holder_mib"},
        {"RSS MiB of the WebKitWebProcesses", "web_mib"},
        {"WebKitWebProcesses running", "web_processes"},
        {"RSS MiB of WebKitNetworkProcess", "network_mib"},
    };
    for (const Memory& m : memory)
        bench::Compare({std::string("Gecko stand-in after 100 loads: ") + m.label, "memory/widget", "memory/webkit",
                        Metric::kCounter, Goal::kInfo, 0, m.counter});
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (!gdk_display_get_default()) Fail("no display; run under xvfb-run");
    gSite = new bench::Site(bench::MakePage20Site());
    gServer = new HttpServer(HttpServer::Http10());
    for (const std::string& path : gSite->paths)
        gServer->Answer(path, testsupport::Reply::Bytes(gSite->responses[path]));
    gWarmWidget = new Widget(kWarmWidget);
    gWarmPeer = new Peer(kWarmPeer);
    std::string line;
    if (!gWarmPeer->Expect(webkit_peer::kReady, &line)) Fail("the WebKit peer (" WEBKIT_PEER_PATH ") did not start");
    for (auto url : {SampleSiteUrl(), Page20Url()})
        if (gWarmWidget->TimedLoad(url) < 0 || gWarmPeer->TimedLoad(url) < 0) Fail("cannot load " + url);
    Register();
    int rc = bench::RunBenchmarks(argc, argv);
    delete gWarmPeer;
    delete gWarmWidget;
    EndHelper();
    std::fflush(stdout);
    _exit(rc);  // the server's threads go with the process
}
