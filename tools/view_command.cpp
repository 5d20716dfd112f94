// plughost view TARGET: a small browser window around the HTML viewer control, made through
// the loaded htmlviewer.so as a host makes it.
#include <limits.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tools/plugins.h"

namespace {

using testhost::Host;

struct Options {
    std::string target;
    int backendKind = 0;          // 0 GtkHTML, 1 Gecko
    std::string screenshot;       // save the window there once loaded, then quit
    int width = 800, height = 600;
    double timeout = 60;
};

// What the window shows and what the control told us.
struct Browser {
    VORNcontrolInstanceStruct* instance = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* back = nullptr;
    GtkWidget* forward = nullptr;
    GtkWidget* address = nullptr;
    GtkWidget* status = nullptr;
    int completed = 0;
    bool quiet = false;
} gBrowser;

const char* kUsage =
    "usage: plughost view TARGET [--backend gtkhtml|gecko] [--screenshot FILE.png]\n"
    "                            [--size WIDTHxHEIGHT] [--timeout SECONDS]\n"
    "  TARGET is a URL (http://..., file://...) or a local file.\n"
    "  Without a display, plughost runs itself under xvfb-run (needs --screenshot).\n";

int Fail(const std::string& message) {
    fprintf(stderr, "plughost view: %s\n", message.c_str());
    return 1;
}

std::string Text(VORNstringStruct* s) { return s ? Host::Bytes(s) : std::string(); }

void Status(const std::string& line) {
    printf("%s\n", line.c_str());
    fflush(stdout);
    if (gBrowser.status) gtk_label_set_text(GTK_LABEL(gBrowser.status), line.c_str());
}

template <class R>
R Call(const char* declaration) {
    void* m = Host::Get().Method(gBrowser.instance, declaration);
    return m ? reinterpret_cast<R (*)(VORNcontrolInstanceStruct*)>(m)(gBrowser.instance) : R();
}

void UpdateButtons() {
    gtk_widget_set_sensitive(gBrowser.back, Call<unsigned char>("_CanGoBack() as Boolean") != 0);
    gtk_widget_set_sensitive(gBrowser.forward, Call<unsigned char>("_CanGoForward() as Boolean") != 0);
}

// --- the control's events

void OnBegin(VORNcontrolInstanceStruct*, VORNstringStruct* url) {
    Status("DocumentBegin " + (url ? Text(url) : "(location not known yet)"));
    if (url) gtk_entry_set_text(GTK_ENTRY(gBrowser.address), Text(url).c_str());
}

void OnComplete(VORNcontrolInstanceStruct*, VORNstringStruct* url) {
    Status("DocumentComplete " + Text(url));
    if (url) gtk_entry_set_text(GTK_ENTRY(gBrowser.address), Text(url).c_str());
    ++gBrowser.completed;
    UpdateButtons();
}

void OnTitle(VORNcontrolInstanceStruct*, VORNstringStruct* title) {
    Status("TitleChanged " + Text(title));
    gtk_window_set_title(GTK_WINDOW(gBrowser.window), (Text(title) + " - plughost").c_str());
}

void OnProgress(VORNcontrolInstanceStruct*, VORNstringStruct* url, int percent) {
    Status("DocumentProgressChanged " + Text(url) + " " + std::to_string(percent) + "%");
}

unsigned char OnCancelLoad(VORNcontrolInstanceStruct*, VORNstringStruct* url) {
    Status("CancelLoad " + Text(url));
    return 0;
}

// --- the bar

void LoadURL(const std::string& url) {
    void* m = Host::Get().Method(gBrowser.instance, "LoadURL(url as String)");
    VORNstringStruct* s = Host::Get().NewString(url);
    reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNstringStruct*)>(m)(gBrowser.instance, s);
    Host::Get().Unlock(s);
}

void OnBack(GtkWidget*, gpointer) { Call<void>("_GoBack()"); }
void OnForward(GtkWidget*, gpointer) { Call<void>("_GoForward()"); }
void OnStop(GtkWidget*, gpointer) { Call<void>("Cancel()"); }
void OnAddress(GtkEntry* entry, gpointer) { LoadURL(gtk_entry_get_text(entry)); }

GtkWidget* Button(const char* stock, const char* tip, GCallback handler) {
    GtkWidget* b = gtk_button_new_from_stock(stock);
    gtk_widget_set_tooltip_text(b, tip);
    g_signal_connect(b, "clicked", handler, nullptr);
    return b;
}

void BuildWindow(GtkWidget* control, const Options& o) {
    gBrowser.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(gBrowser.window), "plughost");
    gtk_window_set_default_size(GTK_WINDOW(gBrowser.window), o.width, o.height);
    g_signal_connect(gBrowser.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* bar = gtk_hbox_new(FALSE, 4);
    gBrowser.back = Button(GTK_STOCK_GO_BACK, "Back", G_CALLBACK(OnBack));
    gBrowser.forward = Button(GTK_STOCK_GO_FORWARD, "Forward", G_CALLBACK(OnForward));
    gtk_box_pack_start(GTK_BOX(bar), gBrowser.back, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), gBrowser.forward, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), Button(GTK_STOCK_STOP, "Stop", G_CALLBACK(OnStop)), FALSE, FALSE, 0);
    gBrowser.address = gtk_entry_new();
    g_signal_connect(gBrowser.address, "activate", G_CALLBACK(OnAddress), nullptr);
    gtk_box_pack_start(GTK_BOX(bar), gBrowser.address, TRUE, TRUE, 0);

    gBrowser.status = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(gBrowser.status), 0, 0.5);
    gtk_label_set_ellipsize(GTK_LABEL(gBrowser.status), PANGO_ELLIPSIZE_END);

    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box), control, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), gBrowser.status, FALSE, FALSE, 2);
    gtk_container_add(GTK_CONTAINER(gBrowser.window), box);
    gtk_widget_show_all(gBrowser.window);
    UpdateButtons();
}

// An http target whose server cannot be reached gets a clear message (the control itself
// reports nothing for a failed fetch).
bool Reachable(const std::string& url, std::string* why) {
    if (url.compare(0, 7, "http://") != 0) return true;
    std::string rest = url.substr(7);
    std::string hostPort = rest.substr(0, rest.find('/'));
    std::string host = hostPort, port = "80";
    size_t colon = hostPort.find(':');
    if (colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    addrinfo hints = {}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
        *why = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    if (!ok) *why = "cannot connect to " + hostPort;
    return ok;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                *error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--backend") {
            const char* v = value("--backend");
            if (!v) return false;
            if (strcmp(v, "gtkhtml") == 0) o->backendKind = 0;
            else if (strcmp(v, "gecko") == 0) o->backendKind = 1;
            else return *error = std::string("unknown backend \"") + v + "\" (gtkhtml or gecko)", false;
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return false;
            o->screenshot = v;
        } else if (a == "--size") {
            const char* v = value("--size");
            if (!v || sscanf(v, "%dx%d", &o->width, &o->height) != 2 || o->width < 50 || o->height < 50)
                return *error = "--size wants WIDTHxHEIGHT", false;
        } else if (a == "--timeout") {
            const char* v = value("--timeout");
            if (!v || (o->timeout = atof(v)) <= 0) return *error = "--timeout wants seconds", false;
        } else if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (!a.empty() && a[0] == '-') {
            return *error = "unknown option " + a, false;
        } else if (o->target.empty()) {
            o->target = a;
        } else {
            return *error = "more than one TARGET", false;
        }
    }
    if (o->target.empty()) return *error = "no TARGET given", false;
    return true;
}

std::string SelfPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// The stand-in engines of the build tree, when this plughost runs from one. The loader sees
// LD_LIBRARY_PATH only as the process started, so the command is started again with it.
int RerunWithBuildTreeEngines(int argc, char** argv) {
    std::string self = SelfPath();
    std::string engines = self.substr(0, self.rfind('/')) + "/../engines/lib";
    char real[PATH_MAX];
    if (getenv("PLUGHOST_ENGINE_PATH_SET") || !realpath(engines.c_str(), real)) return -1;
    const char* old = getenv("LD_LIBRARY_PATH");
    setenv("LD_LIBRARY_PATH", old && *old ? (std::string(real) + ":" + old).c_str() : real, 1);
    setenv("PLUGHOST_ENGINE_PATH_SET", "1", 1);
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("view")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(self.c_str(), args.data());
    return -1;
}

// No display: run this same command under xvfb-run, once.
int RerunUnderXvfb(int argc, char** argv) {
    if (getenv("PLUGHOST_UNDER_XVFB")) return Fail("no display, even under xvfb-run");
    std::string self = SelfPath();
    if (self.empty()) return Fail("cannot find this program to run it under xvfb-run");
    setenv("PLUGHOST_UNDER_XVFB", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24"), const_cast<char*>(self.c_str()),
                               const_cast<char*>("view")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    return Fail("there is no display and xvfb-run cannot be started (install xvfb, or set DISPLAY)");
}

}  // namespace

int RunViewCommand(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, &o, &error)) {
        fprintf(stderr, "plughost view: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    RerunWithBuildTreeEngines(argc, argv);   // returns only when there is nothing to add
    if (!testhost::InitGtk(&error)) {
        const char* display = getenv("DISPLAY");
        if ((!display || !*display) && !o.screenshot.empty()) return RerunUnderXvfb(argc, argv);
        return Fail(error + (o.screenshot.empty() ? " (or give --screenshot to run headless)" : ""));
    }

    std::string url = o.target;
    bool isFile = url.find("://") == std::string::npos;
    if (isFile) {
        char real[PATH_MAX];
        struct stat st;
        if (!realpath(o.target.c_str(), real) || stat(real, &st) != 0 || !S_ISREG(st.st_mode))
            return Fail("no such file: " + o.target);
        url = real;
    } else if (!Reachable(url, &error)) {
        return Fail(error);
    }

    Host& host = Host::Get();
    std::string path = plughost::PluginPath("htmlviewer");
    if (!host.Load(path, &error)) return Fail("cannot load " + path + ": " + error);
    host.SetRuntime(true);

    char data[8] = {};
    memcpy(data + 4, &o.backendKind, 4);
    gBrowser.instance = host.NewInstance("_HTMLViewerPlugin", std::string(data, 8));
    if (!gBrowser.instance) return Fail("htmlviewer.so registered no viewer control");
    testhost::Host::Inst(gBrowser.instance)->bounds = VN::Rect{0, 0, static_cast<int16_t>(o.height), static_cast<int16_t>(o.width)};
    host.AttachHandler(gBrowser.instance, "DocumentBegin(url as String)", reinterpret_cast<void*>(&OnBegin));
    host.AttachHandler(gBrowser.instance, "DocumentComplete(url as String )", reinterpret_cast<void*>(&OnComplete));
    host.AttachHandler(gBrowser.instance, "TitleChanged(title as String)", reinterpret_cast<void*>(&OnTitle));
    host.AttachHandler(gBrowser.instance, "DocumentProgressChanged(URL as String, percentage as Integer)",
                       reinterpret_cast<void*>(&OnProgress));
    host.AttachHandler(gBrowser.instance, "CancelLoad( URL as String ) as Boolean", reinterpret_cast<void*>(&OnCancelLoad));

    BuildWindow(testhost::OpenControl(gBrowser.instance), o);
    if (!Call<unsigned char>("IsAvailable() as Boolean")) {
        Status(std::string("the ") + (o.backendKind == 1 ? "Gecko (libgtkembedmoz.so)" : "GtkHTML (libgtkhtml-3 or -2)") +
               " engine is not available: the control shows its placeholder");
        fprintf(stderr, "plughost view: no rendering engine; install the engines (cmake --install) or put them on LD_LIBRARY_PATH\n");
        if (!o.screenshot.empty()) {
            testhost::RunUntilIdle(200, 5);
            testhost::SaveScreenshot(gBrowser.window, o.screenshot, &error);
        }
        return 1;
    }

    if (isFile) {
        VORNobjectStruct* file = host.NewFolderItem(url);
        void* m = host.Method(gBrowser.instance, "LoadPage( file as FolderItem )");
        reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNfolderItemStruct*)>(m)(
            gBrowser.instance, reinterpret_cast<VORNfolderItemStruct*>(file));
        host.UnlockObject(file);
    } else {
        LoadURL(url);
    }

    if (o.screenshot.empty()) {
        gtk_main();
        return 0;
    }
    // Engines ask for images after the page itself: wait for the page, then for quiet.
    if (!testhost::RunUntil([] { return gBrowser.completed > 0; }, o.timeout))
        return Fail("the page did not finish loading within " + std::to_string(static_cast<int>(o.timeout)) + " s");
    testhost::RunUntilIdle(300, o.timeout);
    if (!testhost::SaveScreenshot(gBrowser.window, o.screenshot, &error)) return Fail("screenshot: " + error);
    Status("screenshot saved to " + o.screenshot);
    return 0;
}
