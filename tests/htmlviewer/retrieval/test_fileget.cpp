/*
 * Checks HTMLViewerUsingGtkHTML::FileGet against files on disk: the result must equal the file's
 * bytes, and a path that does not lead to a readable regular file must give the empty string. The
 * tests call it through one small wrapper that converts path and result, so they compare plain
 * std::string values. Most inputs are built in a temporary directory; the device nodes and one
 * sysfs file come from the system.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "htmlviewer/gtkhtml_viewer.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string FileGet(std::string const& path) {
    return Bytes(HTMLViewerUsingGtkHTML::FileGet(Str(path), nullptr));
}

TEST(FileGet, ReadsWholeFilesAndGivesEmptyForWhatCannotBeRead) {
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    std::string binary;
    // The period of 251 does not divide a block size such as 4096: the byte at offset 4096 is 80,
    // not 0, so a block dropped or read twice shows up.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i % 251);
    std::string text = dir.Write("page.html", "<p>local</p>");
    std::string bin = dir.Write("data.bin", binary);
    std::string empty = dir.Write("empty", "");
    std::string one = dir.Write("one", "x");
    dir.Write("sub/inner.html", "inner");
    std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(text.c_str(), (dir.Path() + "/to-page").c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (dir.Path() + "/to-fifo").c_str()), 0);

    // An empty content stands both for an empty file and for a refused path, since the result
    // alone does not tell them apart.
    struct Case {
        const char* label;
        std::string path;
        std::string content;
    } cases[] = {
        {"text file", text, "<p>local</p>"},
        {"binary file with zero bytes", bin, binary},
        {"empty file", empty, ""},
        {"one byte", one, "x"},
        {"link to a file", dir.Path() + "/to-page", "<p>local</p>"},
        // only regular files: a FIFO without writer or a device would block or never end
        {"FIFO", fifo, ""},
        {"link to a FIFO", dir.Path() + "/to-fifo", ""},
        {"endless device", "/dev/zero", ""},
        {"null device", "/dev/null", ""},
        {"terminal device", "/dev/tty", ""},
        {"missing file", dir.Path() + "/missing.html", ""},
        {"directory", dir.Path() + "/sub", ""},
        {"doubled slashes", dir.Path() + "//sub//inner.html", "inner"},
        {"empty path", "", ""},
        // the zero byte would make the open name the file before it
        {"embedded zero byte", text + std::string("\0.png", 5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string got = FileGet(c.path);
        EXPECT_EQ(got.size(), c.content.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print 70000 bytes; the size
        // check gives the numbers.
        EXPECT_TRUE(got == c.content);
    }
}

TEST(FileGet, TakesARelativePathFromTheWorkingDirectory) {
    testsupport::TempDir dir;
    dir.Write("rel/page.html", "relative");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::string got = FileGet("rel/page.html");
    // The working directory belongs to the whole process, so it is restored before the result is
    // judged and before dir is destroyed.
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(got, "relative");
}

// Files of the kernel's sysfs report a size of a whole page but hold a few bytes: the bytes
// that could be read are the content.
TEST(FileGet, AShortReadGivesTheBytesRead) {
    const char* path = "/sys/devices/system/cpu/online";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " is needed for this test";
    std::ostringstream expected;
    expected << in.rdbuf();
    // With an empty expectation, a FileGet that fails would pass.
    ASSERT_FALSE(expected.str().empty());
    EXPECT_EQ(FileGet(path), expected.str());
}

}  // namespace
