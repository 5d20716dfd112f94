// plughost view TARGET: a small browser window around the HTML viewer control, made through
// the loaded htmlviewer.so as a host makes it.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tools/browser.h"
#include "tools/options.h"
#include "tools/plugins.h"
#include "tools/target.h"

namespace {

using testhost::Host;

struct Options {
    std::string target;
    int backendKind = plughost::kGtkHTMLBackend;
    std::string screenshot;       // save the window there once loaded, then quit
    const char* imageType = "png";
    int width = 800, height = 600;
    double timeout = 60;
    // Tells a typed --timeout from the default: a window without --screenshot gets a time limit
    // just when one was asked for.
    bool timeoutGiven = false;
};

const char kUsage[] =
    "usage: plughost view TARGET [--backend gtkhtml|gecko] [--screenshot FILE.png|FILE.jpg]\n"
    "                            [--size WIDTHxHEIGHT] [--timeout SECONDS]\n"
    "  TARGET is a URL (http://..., file://...), a local file, a host name (http:// is added)\n"
    "  or - for a page read from standard input.\n"
    "  --screenshot saves the window once the page and its images have loaded, then quits;\n"
    "    without a display, plughost then runs itself under xvfb-run.\n"
    "  --timeout ends the run with exit 1 after SECONDS (default 60 with --screenshot).\n";

// Returns the exit status, so callers can write return Fail(...); UsageError does the same with 2.
int Fail(const std::string& message) {
    fprintf(stderr, "plughost view: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    fprintf(stderr, "plughost view: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Gives the image type name passed to SaveScreenshot, or null for an unsupported extension. Case
// is ignored: shot.JPG gives jpeg.
const char* ImageType(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return "png";
    if (extension == "jpg" || extension == "jpeg") return "jpeg";
    return nullptr;
}

// 0 to go on, -1 after --help or --version, else the exit status of a usage error.
int ParseArguments(int argc, char** argv, Options* o) {
    bool done = false;
    // The setters hold references to locals of this function and write through o, so the table
    // must not outlive this call.
    const std::vector<plughost::Option> options = plughost::WithInformationOptions(kUsage, &done, {
        {"--backend", "a value", [&](const char* v, std::string* error) {
             if (strcmp(v, "gtkhtml") == 0) o->backendKind = plughost::kGtkHTMLBackend;
             else if (strcmp(v, "gecko") == 0) o->backendKind = plughost::kGeckoBackend;
             else return *error = std::string("unknown backend \"") + v + "\" (gtkhtml or gecko)", false;
             return true;
         }},
        {"--screenshot", "a file", [&](const char* v, std::string* error) {
             o->screenshot = v;
             o->imageType = ImageType(v);
             // imageType is null here, but the usage error ends the run before it is used.
             if (!o->imageType) return *error = std::string("--screenshot: ") + v + " is neither .png nor .jpg", false;
             return true;
         }},
        {"--size", "WIDTHxHEIGHT", [&](const char* v, std::string* error) {
             if (plughost::ParseSize(v, 50, 10000, &o->width, &o->height)) return true;
             return *error = std::string("--size wants WIDTHxHEIGHT, each 50 to 10000, not \"") + v + "\"", false;
         }},
        {"--timeout", "seconds", [&](const char* v, std::string* error) {
             if (plughost::ParseSeconds(v, &o->timeout)) return o->timeoutGiven = true;
             return *error = std::string("--timeout wants seconds above 0, not \"") + v + "\"", false;
         }},
    });
    std::vector<const char*> operands;
    std::string error;
    if (!plughost::ParseOptions(argc, argv, 1, options, &operands, &error)) return UsageError(error);
    // Checked before the operands, so --help works without a TARGET.
    if (done) return -1;
    if (operands.empty()) return UsageError("no TARGET given");
    if (operands.size() > 1) return UsageError("more than one TARGET");
    o->target = operands[0];
    return 0;
}

// Reads the running program's own path so that a rerun starts the same binary, whatever argv[0]
// said; empty when the link cannot be read.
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
    // The variable is inherited by the restarted process and stops it from restarting again; a
    // missing folder makes realpath fail, and the process carries on as it is.
    if (getenv("PLUGHOST_ENGINE_PATH_SET") || !realpath(engines.c_str(), real)) return -1;
    const char* old = getenv("LD_LIBRARY_PATH");
    // The build tree's folder goes in front so its libraries are found before those in the old
    // value.
    setenv("LD_LIBRARY_PATH", old && *old ? (std::string(real) + ":" + old).c_str() : real, 1);
    setenv("PLUGHOST_ENGINE_PATH_SET", "1", 1);
    // main passed argv shifted by one, so argv[0] is the command name here; the program path and
    // the command are put back before the remaining arguments.
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("view")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // execv returns just on failure; the caller ignores the -1 and goes on in this process.
    execv(self.c_str(), args.data());
    return -1;
}

// No display: run this same command under xvfb-run, once.
int RerunUnderXvfb(int argc, char** argv) {
    // The variable is set before the exec below, so a second failure to open the display ends here
    // instead of looping.
    if (getenv("PLUGHOST_UNDER_XVFB")) return Fail("no display, even under xvfb-run");
    std::string self = SelfPath();
    if (self.empty()) return Fail("cannot find this program to run it under xvfb-run");
    setenv("PLUGHOST_UNDER_XVFB", "1", 1);
    // -a lets xvfb-run choose a free display number, so runs side by side do not collide.
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24"), const_cast<char*>(self.c_str()),
                               const_cast<char*>("view")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    return Fail("there is no display and xvfb-run cannot be started (install xvfb, or set DISPLAY)");
}

// The time limit holds whatever runs when it passes, a fetch that blocks the main loop too:
// the signal handler only writes the prepared message and ends the process.
char gTimeoutMessage[160];

void OnTimeout(int) {
    // write and _exit may be called from a signal handler; printf or exit could deadlock or
    // corrupt state if the signal interrupted stdio.
    ssize_t ignored = write(2, gTimeoutMessage, strlen(gTimeoutMessage));
    (void)ignored;
    _exit(1);
}

void StartTimeLimit(double seconds, bool screenshot) {
    // Filled before the timer starts, since the handler may run at any moment after that.
    snprintf(gTimeoutMessage, sizeof gTimeoutMessage, "plughost view: gave up after %g s (--timeout)%s\n", seconds,
             screenshot ? ": the page did not finish loading" : "");
    struct sigaction action = {};
    action.sa_handler = &OnTimeout;
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(seconds);
    // 2.5 seconds become tv_sec 2 and tv_usec 500000.
    timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
    // An all-zero it_value would disarm the timer, so a tiny limit such as 1e-7 is raised to one
    // microsecond.
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

bool ReadStandardInput(std::string* page) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        // Tested before appending, so the page stays within 64 << 20 = 67108864 bytes; exactly
        // that much is accepted.
        if (page->size() + n > (64u << 20)) return false;
        page->append(buffer, n);
    }
    // fread returns 0 at the end of input and on an error alike; ferror tells them apart.
    return !ferror(stdin);
}

std::string CurrentFolder() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "/";
}

}  // namespace

int RunViewCommand(int argc, char** argv) {
    Options o;
    if (int status = ParseArguments(argc, argv, &o)) return status < 0 ? 0 : status;

    const bool fromStdin = o.target == "-";
    plughost::Target target;
    std::string error;
    if (!fromStdin && !plughost::ResolveTarget(o.target, o.backendKind, &target, &error)) return Fail(error);

    RerunWithBuildTreeEngines(argc, argv);   // returns only when there is nothing to add
    if (!testhost::InitGtk(&error)) {
        const char* display = getenv("DISPLAY");
        if ((!display || !*display) && !o.screenshot.empty()) return RerunUnderXvfb(argc, argv);
        return Fail(error + (o.screenshot.empty() ? " (or give --screenshot to run headless)" : ""));
    }
    if (!o.screenshot.empty() || o.timeoutGiven) StartTimeLimit(o.timeout, !o.screenshot.empty());

    std::string page;
    if (fromStdin && !ReadStandardInput(&page)) return Fail("cannot read the page from standard input (over 64 MiB?)");

    Host& host = Host::Get();
    host.SetKeepReleased(false);
    std::string path = plughost::PluginPath("htmlviewer");
    if (!host.Plugins().Load(path, &error)) return Fail("cannot load " + path + ": " + error);
    host.Names().SetRuntime(true);

    plughost::Browser* browser = plughost::Browser::Create(o.backendKind, o.width, o.height, &error);
    if (!browser) return Fail(error);
    browser->SetEcho(true);
    g_signal_connect(browser->Window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (!browser->Available()) {
        gtk_label_set_text(GTK_LABEL(browser->StatusLine()),
                           (std::string("the ") +
                            (o.backendKind == plughost::kGeckoBackend ? "Gecko (libgtkembedmoz.so)" : "GtkHTML (libgtkhtml-3 or -2)") +
                            " engine is not available: the control shows its placeholder")
                               .c_str());
        fprintf(stderr, "plughost view: no rendering engine; install the engines (cmake --install) or put them on LD_LIBRARY_PATH\n");
        if (!o.screenshot.empty()) {
            testhost::RunUntilIdle(200, 5);
            testhost::SaveScreenshot(browser->Window(), o.screenshot, &error, o.imageType);
        }
        return 1;
    }

    // The server is reached by the load alone, through the engine's own reading of the URL;
    // the status line then says what came of it.
    if (fromStdin) browser->LoadSource(page, CurrentFolder());
    else browser->Load(target);
    if (fromStdin && !browser->Failure().empty() && !o.screenshot.empty()) return Fail(browser->Failure());

    if (o.screenshot.empty()) {
        gtk_main();
        return 0;
    }
    // Engines ask for images after the page itself: wait for the page, then for quiet. A page
    // given as text is shown by GtkHTML inside the call; the Gecko engine, in its own process,
    // reports it as any load (an empty one it is not given at all).
    if (!fromStdin || (o.backendKind == plughost::kGeckoBackend && !page.empty())) {
        testhost::RunUntil([browser] { return browser->LoadsEnded() > 0; }, 1e9);
        if (!browser->Failure().empty()) return Fail(browser->Failure());
    }
    testhost::RunUntilIdle(300, 1e9);
    if (!testhost::SaveScreenshot(browser->Window(), o.screenshot, &error, o.imageType)) return Fail("screenshot: " + error);
    printf("%s\nscreenshot saved to %s\n", browser->StatusText().c_str(), o.screenshot.c_str());
    return 0;
}
