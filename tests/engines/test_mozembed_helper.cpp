// The Gecko stand-in when its other side fails: the web helper or its engine's web process
// killed during a load, a helper that stops answering, a navigation question nobody answers,
// the embedding process ending, widgets destroyed from inside their own signals, and many
// widgets in a row. The embedding side never freezes, and no process is left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "moz_fixture.h"
#include "tests/support/http_server.h"

namespace {

using moztest::MozTest;
using moztest::RunFor;
using moztest::RunUntilPolled;
using testsupport::HttpServer;

// A file of /proc/PID, "" when the process is gone (reading may then fail half-way).
std::string ProcFile(pid_t pid, const char* name) {
    gchar* contents = nullptr;
    std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) return std::string();
    std::string text(contents);
    g_free(contents);
    return text;
}

// A process's parent and state letter, from /proc; false when it is gone.
bool ProcStat(pid_t pid, pid_t* parent, char* state) {
    // A stat line may read "812 (a) b) S 700 ...": the name in brackets can itself hold spaces and
    // brackets, so the search is for the last ')'. Two characters past it the rest begins with "S
    // 700", the state and then the parent. The text of a process that is gone has no ')' and gives
    // false, with the outputs untouched.
    std::string text = ProcFile(pid, "stat");
    size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 2));
    int ppid = 0;
    rest >> *state >> ppid;
    *parent = ppid;
    return true;
}

// A dead process keeps its /proc entry as a zombie until its parent reaps it, so the states Z and
// X count as gone too. A stopped process, state T, counts as alive.
bool Alive(pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    return ProcStat(pid, &parent, &state) && state != 'Z' && state != 'X';
}

std::string Name(pid_t pid) {
    std::string name = ProcFile(pid, "comm");
    return name.substr(0, name.find('\n'));
}

// Every live process below `root`.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> all, found;
    GDir* dir = g_dir_open("/proc", 0, nullptr);
    while (const char* entry = dir ? g_dir_read_name(dir) : nullptr)
        if (g_ascii_isdigit(entry[0])) all.push_back(std::atoi(entry));
    if (dir) g_dir_close(dir);
    // Walks up from each process through its parents until it meets the root. With root 100, a
    // process 120 whose parent 110 is a child of 100 is found in the second round. The root itself
    // is not listed. Once a parent in between dies, its children are adopted elsewhere and are no
    // longer found, so a list needed after a kill has to be taken before it.
    for (pid_t pid : all) {
        pid_t at = pid, parent = 0;
        char state = 0;
        // Sixteen steps bound the walk, since processes come and go and pids may be reused while
        // it reads; it also ends at pid 1 or at a process that is gone.
        for (int depth = 0; depth < 16 && at > 1 && ProcStat(at, &parent, &state); ++depth, at = parent) {
            if (parent == root) {
                if (Alive(pid)) found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

std::vector<pid_t> Named(pid_t root, const std::string& prefix) {
    std::vector<pid_t> named;
    for (pid_t pid : Descendants(root))
        if (Name(pid).rfind(prefix, 0) == 0) named.push_back(pid);
    return named;
}

long RssKiB(pid_t pid) {
    // The number follows the six characters of "VmRSS:"; atol skips the blanks before it and stops
    // at the unit. A process that is gone has no such line and gives -1.
    std::istringstream in(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class MozHelperTest : public MozTest {
protected:
    void SetUp() override {
        MozTest::SetUp();
        Show(embed_);
        server_.Page("/page.html", "<title>Served</title><p>a served page</p>");
        server_.Page("/slow.html", "<title>Slow</title><p>came at last</p>");
    }

    // Starts a load the server holds, and waits until it is under way.
    void StartHeldLoad() {
        // The server has to hold the page before the load begins, or the answer could come before
        // the caller breaks something.
        server_.Hold("/slow.html");
        log_.clear();
        gtk_moz_embed_load_url(embed_, server_.Url("/slow.html").c_str());
        // Waits for both ends: the request has reached the server and the widget has reported its
        // start. An ASSERT here leaves only this method, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(RunUntilPolled([&] { return server_.Count("/slow.html") == 1 && Count("net_start") == 1; }));
    }

    // The widget works again: a load shows its page.
    void LoadsAgain() {
        ASSERT_TRUE(Load(FileUrl("sample.html")));
        EXPECT_FALSE(standin_moz_shows_error(embed_));
        EXPECT_NE(Text(embed_).find("Stand-in sample"), std::string::npos);
    }

    HttpServer server_;
};

TEST_F(MozHelperTest, AHelperKilledDuringALoadEndsItAndTheNextLoadStartsAnother) {
    ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
    const pid_t helper = standin_moz_get_helper_pid();
    ASSERT_GT(helper, 0);
    // SIGKILL cannot be caught, so the helper sends no farewell and the embedding side has to
    // notice the loss by itself.
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Count("net_stop"), 1);
    EXPECT_TRUE(standin_moz_shows_error(embed_));
    EXPECT_FALSE(gtk_moz_embed_can_go_back(embed_)) << "the history went with the engine";
    server_.Release();

    ASSERT_NO_FATAL_FAILURE(LoadsAgain());
    // A new pid shows that another helper runs. The check above zero is needed as well, since zero
    // would differ from the old pid too.
    EXPECT_NE(standin_moz_get_helper_pid(), helper);
    EXPECT_GT(standin_moz_get_helper_pid(), 0);
}

TEST_F(MozHelperTest, AWebProcessKilledDuringALoadShowsAnErrorAndTheHelperGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
    const pid_t helper = standin_moz_get_helper_pid();
    // The name stops at 15 characters because the kernel cuts "WebKitWebProcess" there in comm;
    // the full name would match nothing.
    std::vector<pid_t> web = Named(helper, "WebKitWebProces");
    ASSERT_FALSE(web.empty()) << "no web process below the helper";
    for (pid_t pid : web) kill(pid, SIGKILL);
    ASSERT_TRUE(WaitLoad());
    EXPECT_EQ(Count("net_stop"), 1);
    EXPECT_TRUE(standin_moz_shows_error(embed_));
    server_.Release();

    ASSERT_NO_FATAL_FAILURE(LoadsAgain());
    EXPECT_EQ(standin_moz_get_helper_pid(), helper);
}

TEST_F(MozHelperTest, AHelperThatStopsAnsweringIsGivenUpWithoutFreezingTheWindow) {
    const pid_t helper = standin_moz_get_helper_pid();
    // A stopped process stays alive and keeps its connections open, so unlike a killed one it
    // gives no sign; only the passing of time can show that it will not answer.
    ASSERT_EQ(kill(helper, SIGSTOP), 0);
    int ticks = 0;
    // Ticks every 20 ms while the main loop runs, at best 50 times a second. The check after the
    // load asks for more than 10 a second: a wait of 5 s needs over 50 ticks out of about 250.
    guint tick = g_timeout_add(20, [](gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return G_SOURCE_CONTINUE;
    }, &ticks);
    auto began = std::chrono::steady_clock::now();
    log_.clear();
    gtk_moz_embed_load_url(embed_, server_.Url("/page.html").c_str());
    const int ticksAfterCall = ticks;
    ASSERT_TRUE(WaitLoad()) << "the load never ended";
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    g_source_remove(tick);
    std::printf("a hung helper was given up after %.1f s\n", waited);
    EXPECT_EQ(ticksAfterCall, 0) << "the call itself waits for nothing";
    EXPECT_GT(ticks, static_cast<int>(waited * 10)) << "the main loop went on while the helper did not answer";
    EXPECT_EQ(log_, (std::vector<std::string>{"open_uri:" + server_.Url("/page.html"), "net_start", "net_stop"}));
    EXPECT_TRUE(standin_moz_shows_error(embed_));
    // Alive counts the stopped state as living, so this holds only once the helper has really
    // ended. SIGKILL ends a stopped process too.
    EXPECT_TRUE(RunUntilPolled([&] { return !Alive(helper); })) << "the hung helper is killed";

    ASSERT_NO_FATAL_FAILURE(LoadsAgain());
}

TEST_F(MozHelperTest, ANavigationQuestionNobodyAnswersInTimeIsRefused) {
    ASSERT_TRUE(Load(server_.Url("/page.html")));
    server_.Page("/next.html", "<title>Next</title>");
    server_.Page("/links.html", "<title>Links</title><a href='/next.html'>next</a>");
    ASSERT_TRUE(Load(server_.Url("/links.html")));
    // The question is given 300 ms and the handler takes 1000, so its answer, which would allow
    // the load, comes too late.
    ASSERT_TRUE(standin_moz_set_decision_timeout(300));
    // A handler that takes a second to answer "go on": by then the engine has moved on.
    refuse_ = [](const std::string&) {
        RunFor(1000);
        return false;
    };
    log_.clear();
    ASSERT_TRUE(standin_moz_click_link(embed_, "/next.html"));
    ASSERT_TRUE(RunUntilPolled([&] { return Count("open_uri:" + server_.Url("/next.html")) == 1; }));
    // Leaves time for whatever the late answer might still set off. The exact log then shows that
    // no net_start followed, and the server's count that no request went out.
    RunFor(500);
    EXPECT_EQ(log_, std::vector<std::string>{"open_uri:" + server_.Url("/next.html")});
    EXPECT_EQ(server_.Count("/next.html"), 0);
    EXPECT_EQ(Location(), server_.Url("/links.html"));
    refuse_ = nullptr;
    standin_moz_set_decision_timeout(0);  // back to the default
}

TEST_F(MozHelperTest, TheHelperAndItsEngineEndWithTheEmbeddingProcess) {
    struct Row {
        const char* label;
        const char* how;  // argument of the child
        int signal;       // sent to the child, 0 when it exits by itself
    } const rows[] = {
        {"exits", "exit", 0},
        {"is killed", "wait", SIGKILL},
        {"crashes", "wait", SIGSEGV},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string url = FileUrl("sample.html");
        const gchar* argv[] = {MOZ_CHILD, url.c_str(), row.how, nullptr};
        GPid child = 0;
        gint out = -1;
        GError* error = nullptr;
        // The child is left unreaped so that waitpid below can collect it, and its standard output
        // comes back through out.
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                             nullptr, nullptr, &child, nullptr, &out, nullptr, &error))
            << (error ? error->message : "");
        FILE* lines = fdopen(out, "r");
        char line[64] = {};
        int helper = 0;
        // The child's first line names its helper, as in "helper 812". Reading it blocks until the
        // child has got that far.
        ASSERT_TRUE(std::fgets(line, sizeof line, lines) && std::sscanf(line, "helper %d", &helper) == 1) << line;
        // Listed while the processes live: once the helper dies, the parent links of its engine's
        // processes lead elsewhere and they could not be found from it.
        std::vector<pid_t> engine = Descendants(helper);
        engine.push_back(helper);
        if (row.signal) kill(child, row.signal);
        waitpid(child, nullptr, 0);
        std::fclose(lines);
        auto ended = std::chrono::steady_clock::now();
        // These are not children of the test process, so waitpid cannot collect them; their end is
        // read from /proc.
        auto allGone = [&] {
            for (pid_t pid : engine)
                if (Alive(pid)) return false;
            return true;
        };
        EXPECT_TRUE(RunUntilPolled(allGone)) << "processes left behind";
        std::printf("%s: %zu processes ended %.2f s after their host\n", row.label, engine.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count());
    }
}

TEST_F(MozHelperTest, AWidgetDestroyedFromInsideItsOwnSignalsIsGoneCleanly) {
    server_.Page("/pictures.html", "<title>Pictures</title><p><img src='/red.png'> <img src='/red.png?2'></p>");
    server_.Page("/red.png", moztest::kRedPng, "image/png");
    server_.Page("/red.png?2", moztest::kRedPng, "image/png");
    const int views = standin_moz_count_views();
    const char* signals[] = {"open_uri", "net_start", "location", "progress", "title", "net_stop"};
    for (const char* signal : signals) {
        SCOPED_TRACE(signal);
        std::string prefix = std::string(signal) + ":";
        GtkMozEmbed* embed = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), prefix);
        GtkWidget* window = enginetest::ShowInWindow(GTK_WIDGET(embed), 200, 200);
        struct Destroy {
            GtkWidget* window;
            bool done;
        } destroy{window, false};
        // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
        auto handler = +[](Destroy* d) -> gboolean {
            if (!d->done) gtk_widget_destroy(d->window);
            d->done = true;
            return FALSE;  // "open_uri": go on
        };
        // Swapped: the handler gets only the data, whatever the signal's own arguments are.
        g_signal_connect_swapped(embed, signal, G_CALLBACK(handler), &destroy);
        gtk_moz_embed_load_url(embed, server_.Url("/pictures.html").c_str());
        ASSERT_TRUE(RunUntilPolled([&] { return destroy.done; }));
        // Entries logged up to the destruction are allowed; in the 300 ms after it none may carry
        // this widget's prefix.
        size_t after = log_.size();
        RunFor(300);
        for (size_t i = after; i < log_.size(); ++i) EXPECT_NE(log_[i].rfind(prefix, 0), 0u) << log_[i];
        EXPECT_EQ(standin_moz_count_views(), views) << "its view went with it";
    }
    ASSERT_NO_FATAL_FAILURE(LoadsAgain());
}

TEST_F(MozHelperTest, FiftyWidgetsMadeAndDestroyedLeaveNothingBehind) {
    const int views = standin_moz_count_views();
    for (int i = 0; i < 50; ++i) {
        GtkMozEmbed* embed = Track(GTK_MOZ_EMBED(gtk_moz_embed_new()), "many:");
        GtkWidget* window = enginetest::ShowInWindow(GTK_WIDGET(embed), 200, 150);
        // The fifty widgets share one prefix and the log is not cleared, so each round waits for
        // one more stop than it found: the eighth finds 7 and waits for 8.
        const int stops = Count("many:net_stop");
        gtk_moz_embed_load_url(embed, server_.Url("/page.html").c_str());
        ASSERT_TRUE(RunUntilPolled([&] { return Count("many:net_stop") == stops + 1; })) << i;
        gtk_widget_destroy(window);
    }
    EXPECT_EQ(standin_moz_count_views(), views);
    const pid_t helper = standin_moz_get_helper_pid();
    // The engine keeps a few web processes ready; not one a widget.
    EXPECT_TRUE(RunUntilPolled([&] { return Named(helper, "WebKitWebProces").size() <= 3; }))
        << Named(helper, "WebKitWebProces").size() << " web processes";
    std::printf("after 50 widgets: helper %ld KiB, %zu engine processes\n", RssKiB(helper),
                Descendants(helper).size());
    ASSERT_NO_FATAL_FAILURE(LoadsAgain());
}

}  // namespace
