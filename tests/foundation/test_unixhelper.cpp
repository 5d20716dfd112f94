#include "foundation/unixhelper.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/unixhelper_internal.h"
#include "string_matchers.h"
#include "unixhelper_fixtures.h"

namespace {

// A library of the other word size: it exists but cannot be opened by this process.
#if defined(__i386__)
const char kOtherWordSizeLibrary[] = "/lib/x86_64-linux-gnu/libc.so.6";
#else
const char kOtherWordSizeLibrary[] = "/lib32/libc.so.6";
#endif

// Each search starts again at the beginning of the text, so a value that contained its own token,
// or an empty token, would keep the loop going forever.
std::string Replace(std::string text, const std::string& token, const std::string& value) {
    for (size_t p; (p = text.find(token)) != std::string::npos;) text.replace(p, token.size(), value);
    return text;
}

std::string Substitute(std::string text) {
    text = Replace(text, "@FIXTURE_A@", UH_FIXTURE_A);
    text = Replace(text, "@FIXTURE_B@", UH_FIXTURE_B);
    return Replace(text, "@OTHER_WORD_SIZE@", kOtherWordSizeLibrary);
}

// Turns a template into the string type that the code under test takes. The length is passed
// explicitly, so the text does not depend on a terminating zero.
string Listing(const std::string& text) {
    std::string s = Substitute(text);
    return string(s.data(), static_cast<unsigned>(s.size()));
}

TEST(LibraryListing, FixturesExist) {
    // The scan tests below mean nothing without their libraries.
    EXPECT_EQ('A', FixtureMarker(dlopen(UH_FIXTURE_A, RTLD_LAZY)));
    EXPECT_EQ('B', FixtureMarker(dlopen(UH_FIXTURE_B, RTLD_LAZY)));
    // The file must be present and readable; otherwise the null from the dlopen below would only
    // show that the path is wrong, not that the loader refuses the word size.
    EXPECT_EQ(0, access(kOtherWordSizeLibrary, R_OK)) << kOtherWordSizeLibrary;
    EXPECT_EQ(nullptr, dlopen(kOtherWordSizeLibrary, RTLD_LAZY));
}

TEST(LibraryListing, ScanTable) {
    struct Row {
        const char* label;
        const char* name;
        std::string listing;
        int marker;  // 0: nothing opens
    };
    const Row rows[] = {
        {"one line", "libuhfixture", "\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@\n", 'A'},
        {"trailing spaces and tabs", "libuhfixture", "\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@ \t \t\n", 'A'},
        {"carriage return ends the path", "libuhfixture", "\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@\r\n", 'A'},
        {"text after a carriage return", "libuhfixture", "libuhfixture.so.1 => @FIXTURE_A@\rjunk\n", 'A'},
        {"last line without a line feed", "libuhfixture", "\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@", 0},
        {"earlier line wins over a last line without a line feed", "libuhfixture",
         "\tlibuhfixture.so.1 (libc6) => @FIXTURE_B@\n\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@", 'B'},
        {"other word size first, then one that opens", "libuhfixture",
         "\tlibuhfixture.so.1 (libc6,x86-64) => @OTHER_WORD_SIZE@\n"
         "\tlibuhfixture.so.1 (libc6) => @FIXTURE_A@\n",
         'A'},
        {"missing file first", "libuhfixture",
         "\tlibuhfixture.so.1 => /nonexistent/libuhfixture.so.1\n\tlibuhfixture.so.1 => @FIXTURE_B@\n", 'B'},
        {"first that opens wins", "libuhfixture",
         "\tlibuhfixture.so.1 => @FIXTURE_B@\n\tlibuhfixture.so.1 => @FIXTURE_A@\n", 'B'},
        {"lines of other libraries are passed over", "libuhfixture",
         "\tlibother.so.1 => @FIXTURE_B@\n\tlibuhfixture.so.1 => @FIXTURE_A@\n", 'A'},
        {"name matched anywhere", "fixture.so", "\tlibother.so.1 => /nonexistent\n\tlibuhfixture.so.1 => @FIXTURE_A@\n",
         'A'},
        {"name not listed", "libabsent", "\tlibuhfixture.so.1 => @FIXTURE_A@\n", 0},
        {"no arrow after the name ends the scan", "libuhfixture", "\tlibuhfixture.so.1 (libc6)\n", 0},
        {"only white space after the arrow", "libuhfixture", "\tlibuhfixture.so.1 =>  \t \n", 0},
        // Deliberate departure: the steps would take the next line's start as the path, a
        // library the listing never named for this entry.
        {"deliberate departure: an arrow at the end of its line names no path", "libuhfixture",
         "\tlibuhfixture.so.1 =>\n@FIXTURE_A@\n", 0},
        {"arrow at the very end", "libuhfixture", "\tlibuhfixture.so.1 =>", 0},
        {"empty listing", "libuhfixture", "", 0},
        {"empty name opens nothing", "", "\tlibuhfixture.so.1 => @FIXTURE_A@\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        void* handle = OpenFromListing(Listing(row.listing), string(row.name));
        EXPECT_EQ(row.marker, FixtureMarker(handle));
        if (row.marker == 0) {
            EXPECT_EQ(nullptr, handle);  // in particular not the main program
        }
    }
}

TEST(LibraryListing, FixtureFileInTheSystemFormat) {
    std::ifstream in(UH_FIXTURE_DIR "/ldconfig-listing.txt");
    // Stops here if the file cannot be read, because the null expectations at the end would also
    // hold for an empty listing.
    ASSERT_TRUE(in) << UH_FIXTURE_DIR;
    std::stringstream text;
    text << in.rdbuf();
    string listing = Listing(text.str());
    // x32 (missing here) and the other word size come first; the first native path opens.
    EXPECT_EQ('A', FixtureMarker(OpenFromListing(listing, string("libuhfixture"))));
    // Names are matched anywhere in a line, so the longer name is needed to single out the entry
    // that leads to fixture B.
    EXPECT_EQ('B', FixtureMarker(OpenFromListing(listing, string("libuhfixture-extra"))));
    EXPECT_EQ(nullptr, OpenFromListing(listing, string("libuhother")));
    EXPECT_EQ(nullptr, OpenFromListing(listing, string("libnotthere")));
}

TEST(LibraryListing, PathIsFollowedThroughLinksWhenItDoesNotOpen) {
    ScratchDirectory dir;
    dir.Link("libq.so", UH_FIXTURE_A);  // the listing names libq, which does not exist
    // The name matches the line, but opening the path in it fails. The walk then tries the path
    // with ".so" added, finds the link made above and arrives at fixture A.
    std::string text = "\tlibq.so.1 => " + dir.Join("libq") + "\n";
    EXPECT_EQ('A', FixtureMarker(OpenFromListing(Listing(text), string("libq"))));
}

TEST(LinkWalk, Table) {
    ScratchDirectory dir;
    // Bare relative targets are not found by the loader's search, so every step of these
    // chains goes through the walk; "./" targets open from the current directory.
    dir.Link("chain0", "chain1");
    dir.Link("chain1", "chain2");
    // The slash makes dlopen treat the target as a path instead of searching the library
    // directories for it.
    dir.Link("chain2", "./target.so");
    dir.Link("target.so", UH_FIXTURE_A);
    // These two links point at each other, so a walk without a bound would never return and the
    // test would hang.
    dir.Link("cycle0", "cycle1");
    dir.Link("cycle1", "cycle0");
    dir.Link("dangling", "./nothing-here");
    dir.Link("libfoo.so.1.so", UH_FIXTURE_B);
    dir.Link("absolute", UH_FIXTURE_B);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a row uses it. The relative name puts it in the scratch directory.
    std::ofstream("plain.txt") << "not a library";
    dir.Link("to-plain", "plain.txt");
    // Exactly the limit of links to follow, and one more.
    for (int i = 0; i < 41; ++i) dir.Link("long" + std::to_string(i), "long" + std::to_string(i + 1));
    // Starting at long2, the links long2 to long41 are followed, which makes 40, and "./target.so"
    // then opens. Starting at long1 needs one more, 41, and must fail.
    dir.Link("long41", "./target.so");

    struct Row {
        const char* label;
        std::string start;
        int marker;
    };
    const Row rows[] = {
        {"relative chain", "chain0", 'A'},
        {"from the middle of the chain", "chain2", 'A'},
        {"absolute path of the first link", dir.Join("chain0"), 'A'},
        {"absolute target", "absolute", 'B'},
        {"\".so\" appended when the name does not exist", "libfoo.so.1", 'B'},
        {"cycle ends without a library", "cycle0", 0},
        {"dangling link", "dangling", 0},
        {"not a link", "plain.txt", 0},
        {"link to something that is no library", "to-plain", 0},
        {"nothing there", "missing", 0},
        {"40 links are followed", "long2", 'A'},
        {"the 41st is not", "long1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        void* handle = OpenThroughLinks(string(row.start.c_str()));
        EXPECT_EQ(row.marker, FixtureMarker(handle));
        if (row.marker == 0) {
            EXPECT_EQ(nullptr, handle);
        }
    }
}

TEST(LoadLibrary, StepsBeforeTheListing) {
    ScratchDirectory dir;
    dir.Link("chain0", "chain1");
    dir.Link("chain1", "./target.so");
    dir.Link("target.so", UH_FIXTURE_A);
    dir.Link("libwithsuffix.so", UH_FIXTURE_B);
    // The name as given, the name with ".so", the link walk.
    EXPECT_EQ('A', FixtureMarker(UnixHelper::LoadLibrary(string(UH_FIXTURE_A))));
    // No file has this exact name, so the first attempt fails and the one with ".so" added reaches
    // fixture B.
    EXPECT_EQ('B', FixtureMarker(UnixHelper::LoadLibrary(string((dir.path + "/libwithsuffix").c_str()))));
    // A bare name is not searched for in the current directory by dlopen, so both direct attempts
    // fail. The walk then goes from chain0 to chain1 to "./target.so".
    EXPECT_EQ('A', FixtureMarker(UnixHelper::LoadLibrary(string("chain0"))));
}

// Deliberate departure: the steps would dlopen(""), which gives the main program, and with it
// every symbol of the process under a library nobody named.
TEST(LoadLibrary, DeliberateDepartureAnEmptyNameOpensNothing) {
    EXPECT_EQ(nullptr, UnixHelper::LoadLibrary(string()));
}

TEST(LoadLibrary, RealLibraryReachableOnlyThroughTheSystemListing) {
    // libcups.so.2 (i386) comes with libcups2:i386, a dependency of libgtk2.0-0:i386; the
    // native build uses libgcc_s.so.1 of libgcc-s1, which the compiler needs. Neither has
    // its development link installed, and the other word sizes are listed first.
#if defined(__i386__)
    const char* name = "libcups";
    const char* expected = "/usr/lib/i386-linux-gnu/libcups.so.2";
    const char* symbol = "cupsGetDests";
#else
    const char* name = "libgcc_s";
    const char* expected = "/usr/lib/x86_64-linux-gnu/libgcc_s.so.1";
    const char* symbol = "_Unwind_Resume";
#endif
    ASSERT_EQ(0, access(expected, R_OK)) << expected;
    // Together with the next check this proves the precondition: neither direct attempt can
    // succeed, so a handle obtained below must have come from a later step.
    ASSERT_EQ(nullptr, dlopen(name, RTLD_LAZY));
    ASSERT_EQ(nullptr, dlopen((std::string(name) + ".so").c_str(), RTLD_LAZY));

    void* handle = UnixHelper::LoadLibrary(string(name));
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(gLdconfigRead);
    EXPECT_NE(nullptr, dlsym(handle, symbol));
    // The loader's link map holds the path under which the library was actually opened, which the
    // handle itself does not reveal.
    struct link_map* map = nullptr;
    ASSERT_EQ(0, dlinfo(handle, RTLD_DI_LINKMAP, &map));
    // Both paths are resolved before they are compared, since the listing may name the same file
    // through a linked directory. With a null second argument realpath allocates its result, hence
    // the two calls to free.
    char* opened = realpath(map->l_name, nullptr);
    char* wanted = realpath(expected, nullptr);
    ASSERT_NE(nullptr, opened) << map->l_name;
    EXPECT_STREQ(wanted, opened);
    free(opened);
    free(wanted);
    EXPECT_TRUE(NoChildren());
}

TEST(LoadLibrary, UnknownNameGivesNull) {
    EXPECT_EQ(nullptr, UnixHelper::LoadLibrary(string("libuh-no-such-library-4711")));
    // The failing lookup must also have collected any process it started, or a finished child
    // would still be found here.
    EXPECT_TRUE(NoChildren());
}

// ---- shell

TEST(ExecuteShell, OutputAndErrorInterleaved) {
    // One expected string for both streams also fixes their order. The last write has no line
    // feed, so a reader that kept complete lines only would lose "err2".
    string out = UnixHelper::ExecuteShell(string("echo out1; echo err1 >&2; echo out2; printf err2 >&2"), 1);
    EXPECT_TRUE(StringIs(out, "out1\nerr1\nout2\nerr2", kEncodingUnknown));
    EXPECT_TRUE(NoChildren());
}

TEST(ExecuteShell, LongOutputWithZeroBytes) {
    // This is more than a Linux pipe holds by default, so the command can finish only if its
    // output is read while it runs. The zero bytes show that the result is measured by length:
    // 300000 + 3 bytes.
    string out = UnixHelper::ExecuteShell(string("head -c 300000 /dev/zero; printf end"), 1);
    std::string expected(300000, '\0');
    expected += "end";
    EXPECT_TRUE(StringIs(out, expected, kEncodingUnknown));
}

TEST(ExecuteShell, WithoutReadingOutput) {
    string out = UnixHelper::ExecuteShell(string("echo hello; echo again >&2"), 0);
    EXPECT_TRUE(StringIs(out, "", 0));
    EXPECT_TRUE(NoChildren());
}

TEST(ExecuteShell, CommandThatDoesNotExist) {
    string out = UnixHelper::ExecuteShell(string("uh-no-such-command-4711"), 1);
    std::string text(out.CString(), out.Length());
    // Shells word this message differently, so just the command name and "not found" are looked
    // for.
    EXPECT_NE(std::string::npos, text.find("uh-no-such-command-4711")) << text;
    EXPECT_NE(std::string::npos, text.find("not found")) << text;
    EXPECT_TRUE(NoChildren());
}

TEST(ExecuteShell, DescriptorsAboveStandardErrorAreClosed) {
    // Opened without O_CLOEXEC, so the descriptor would survive into the shell unless ExecuteShell
    // closes it.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    std::string probe = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo open || echo closed";
    string out = UnixHelper::ExecuteShell(string(probe.c_str()), 1);
    close(fd);
    EXPECT_TRUE(StringIs(out, "closed\n", kEncodingUnknown));
}

TEST(ExecuteShell, ReturnsWhileACommandKeepsRunning) {
    // The command closes its output and goes on; the caller is not held up (a wait would
    // hang here), and the command is not left as this process's child.
    ScratchDirectory dir;
    std::string pidFile = dir.Join("pid");
    for (unsigned char readOutput : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(readOutput));
        // Without this the second round could read the number of the process killed in the first.
        std::remove(pidFile.c_str());
        // The shell writes its own process number, closes both outputs and is then replaced by
        // sleep, which keeps that number. The number therefore identifies the process that goes on
        // running.
        std::string command = "echo $$ > " + pidFile + "; exec >&- 2>&-; exec sleep 600";
        UnixHelper::ExecuteShell(string(command.c_str()), readOutput);
        // With readOutput 0 nothing waited for the command to write its number.
        pid_t pid = 0;
        // Waits at most about ten seconds, 1000 tries of 10 ms. An absent or still empty file
        // makes the extraction fail and leads to another try.
        for (int tries = 0; tries < 1000; ++tries) {
            std::ifstream in(pidFile);
            if (in >> pid) break;
            pid = 0;
            usleep(10000);
        }
        // Must stop the test here, because kill with a process number of 0 would signal this
        // process's whole group.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(NoChildren());
        // Signal 0 delivers nothing and just reports whether the process exists.
        EXPECT_EQ(0, kill(pid, 0));  // still running
        kill(pid, SIGKILL);
    }
}

}  // namespace
