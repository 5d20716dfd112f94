// plughost inet, run as its own process on the built program and plug-in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using Exit = testsupport::RunResult;
using testsupport::ReadFile;

// Opens in binary mode and writes by length, so zero bytes and line ends arrive unchanged. An
// existing file is emptied first, and the stream closes on return, so a process started afterwards
// finds the full content.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class InetCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running; with an empty dir_, paths such as
        // dir_ + "/bin" would point at the root folder.
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path();
    }

    // Runs `program inet args...` with `input` on standard input (a file, so that a
    // program that does not read it cannot block).
    Exit Plughost(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& program = PLUGHOST_PATH) {
        return PlughostReading(temp_.Write("stdin", input), args, program);
    }
    // The same with the file `inputPath` (a device, say) on standard input.
    Exit PlughostReading(const std::string& inputPath, const std::vector<std::string>& args,
                         const std::string& program = PLUGHOST_PATH) {
        std::vector<std::string> argv = {program, "inet"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunPlughost(argv, inputPath);
    }
    // The same in a process of at most `kib` KiB of address space.
    Exit PlughostWithin(long kib, const std::string& inputPath, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh",
                                         PLUGHOST_PATH, "inet"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunPlughost(argv, inputPath);
    }

    testsupport::TempDir temp_{"inet-command"};
    std::string dir_;

private:
    Exit RunPlughost(const std::vector<std::string>& argv, const std::string& inputPath) {
        testsupport::RunOptions options;
        options.input = inputPath;
        options.timeoutSeconds = 120;   // a run that waits for ever fails instead
        // Under the address sanitizer an allocation that fails must come back null, as
        // it does without it, instead of ending the program.
        const std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        options.environment = {{"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "allocator_may_return_null=1"}};
        return testsupport::Run(argv, options);
    }
};

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The accented letter is the single byte E9, as in Latin-1, not the two bytes of UTF-8. The space
// after \xe9 also ends the escape; a hex digit there would be read as part of it.
const char kMailDecoded[] =
    "Subject: test\r\n\r\n"
    "Caf\xe9 au lait, un texte assez long pour qu'il faille une coupure de ligne douce.\r\n"
    "Ligne avec espaces de fin\r\n"
    "= fin\r\n";

TEST_F(InetCommand, CallsTheMethodOnArgumentFileOrStandardInput) {
    const std::string mail = std::string(TEST_DATA_DIR) + "/mail.txt";
    const std::string mailText = ReadFile(mail);
    // An unreadable fixture stops the test here, instead of showing up as a puzzling mismatch in
    // the mail rows.
    ASSERT_FALSE(mailText.empty()) << "missing fixture " << mail;
    // In the wrapping rows three x bytes encode to "eHh4". 57 bytes make 19 groups, exactly 76
    // characters, and the full line still gets its CRLF. With 58 bytes the last x becomes "eA=="
    // on a second line with no CRLF after it. 60 bytes make 80 characters, so a missing break
    // proves that widths 0 and -5 turn wrapping off.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string input;
        std::string out;
    } cases[] = {
        {"Base64 from standard input", {"EncodeBase64", "--wrap", "76"}, std::string(57, 'x'),
         Repeat("eHh4", 19) + "\r\n"},
        {"default width", {"EncodeBase64"}, std::string(58, 'x'), Repeat("eHh4", 19) + "\r\neA=="},
        {"no wrapping", {"EncodeBase64", "--wrap=0"}, std::string(60, 'x'), Repeat("eHh4", 20)},
        {"negative width", {"EncodeBase64", "--wrap", "-5"}, std::string(60, 'x'), Repeat("eHh4", 20)},
        {"data as argument", {"EncodeURLComponent", "a b&c"}, "", "a%20b%26c"},
        {"data after --", {"EncodeURLComponent", "--", "-x"}, "", "-x"},
        {"- reads standard input", {"DecodeURLComponent", "-"}, "a%20b", "a b"},
        {"quoted-printable mail from standard input", {"DecodeQuotedPrintable"}, mailText, kMailDecoded},
        {"quoted-printable mail from a file", {"DecodeQuotedPrintable", "--file", mail}, "", kMailDecoded},
        {"encoder", {"EncodeQuotedPrintable", "a=b "}, "", "a=3Db=20"},
        {"Base64 decoder", {"DecodeBase64", "YW Jj"}, "", "abc"},
        {"empty input", {"EncodeBase64"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Exit r = Plughost(c.args, c.input);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.out, r.out);
        // Standard error must stay empty on success, so a stray notice fails the row even when the
        // output is right.
        EXPECT_EQ("", r.err);
    }
}

TEST_F(InetCommand, DecodersTakeTheEncodingAsked) {
    Exit r = Plughost({"DecodeURLComponent", "--encoding", "latin1", "--show-encoding", "%E9"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("\xe9", r.out);
    EXPECT_EQ("encoding: 0x00000201 (latin1)\n", r.err);
    struct Row {
        std::vector<std::string> args;
        std::string err;
    } const rows[] = {
        {{"DecodeBase64", "--encoding=0x600", "--show-encoding", "6Q=="}, "encoding: 0x00000600 (ascii)\n"},
        {{"EncodeBase64", "--show-encoding", "abc"}, "encoding: 0x00000600 (ascii)\n"},
        {{"DecodeBase64", "--encoding=utf-8", "--show-encoding", "6Q=="}, "encoding: 0x08000100 (utf8)\n"},
        {{"DecodeBase64", "--encoding=0", "--show-encoding", "6Q=="}, "encoding: 0x00000000 (macroman)\n"},
        {{"DecodeBase64", "--encoding=0x207", "--show-encoding", "6Q=="}, "encoding: 0x00000207 (no name)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        r = Plughost(row.args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(row.err, r.err);
    }
}

// Binary data survives an encode and a decode in two runs, through a file and a pipe-like
// standard input, for all three codecs.
TEST_F(InetCommand, BinaryRoundTrip) {
    // The fixed seed gives the same bytes on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 rng(5);
    // The distribution draws int because the standard does not allow char as its type; the cast
    // below narrows the value to a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    // 40000 is 3 * 13333 + 1, so the Base64 form ends in a padded group.
    std::string data(40000, '\0');
    for (char& c : data) c = static_cast<char>(byte(rng));
    const std::string file = dir_ + "/data.bin";
    WriteFile(file, data);
    const struct {
        const char* encode;
        const char* decode;
    } codecs[] = {{"EncodeBase64", "DecodeBase64"},
                  {"EncodeQuotedPrintable", "DecodeQuotedPrintable"},
                  {"EncodeURLComponent", "DecodeURLComponent"}};
    for (const auto& c : codecs) {
        SCOPED_TRACE(c.encode);
        Exit enc = Plughost({c.encode, "--file", file});
        // Stops at a failed encode, since decoding its output would say nothing about the decoder.
        ASSERT_EQ(0, enc.status) << enc.err;
        Exit dec = Plughost({c.decode}, enc.out);
        ASSERT_EQ(0, dec.status) << dec.err;
        // Comparing inside EXPECT_TRUE keeps 40000 bytes of binary data out of the failure
        // message.
        EXPECT_TRUE(dec.out == data) << "round trip changed the data";
    }
}

TEST_F(InetCommand, ErrorsExitNonZeroWithAMessage) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string notRegular = "not a regular file (a pipe or a device goes on standard input: plughost inet METHOD - < ";
    const struct {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"no method", {}, 2, "usage: plughost inet METHOD"},
        {"unknown method", {"EncodeBase32", "x"}, 2, "unknown method \"EncodeBase32\""},
        {"method names are exact", {"encodebase64", "x"}, 2, "unknown method \"encodebase64\""},
        {"missing file", {"EncodeBase64", "--file", "/nonexistent/in.txt"}, 1,
         "cannot read /nonexistent/in.txt: No such file or directory"},
        {"directory as file", {"EncodeBase64", "--file", "/"}, 1, "cannot read /: Is a directory"},
        // Its open would wait for a writer for ever.
        {"FIFO as file", {"EncodeBase64", "--file", fifo}, 1, "cannot read " + fifo + ": " + notRegular + fifo + ")"},
        {"device as file", {"EncodeBase64", "--file", "/dev/zero"}, 1, "cannot read /dev/zero: " + notRegular},
        {"bad width", {"EncodeBase64", "--wrap", "seventy"}, 2, "\"seventy\" is not a 32-bit integer"},
        {"width out of range", {"EncodeBase64", "--wrap", "4294967296"}, 2, "is not a 32-bit integer"},
        {"width without a value", {"EncodeBase64", "--wrap"}, 2, "--wrap needs a number"},
        {"width for another method", {"EncodeURLComponent", "--wrap", "8", "x"}, 2,
         "--wrap applies to EncodeBase64 only"},
        {"encoding for an encoder", {"EncodeQuotedPrintable", "--encoding", "utf8", "x"}, 2,
         "--encoding applies to the decoders only"},
        {"unknown encoding", {"DecodeBase64", "--encoding", "klingon", "x"}, 2, "unknown encoding \"klingon\""},
        {"data twice", {"EncodeBase64", "x", "--file", "/etc/hostname"}, 2, "give the data once"},
        {"unknown option", {"EncodeBase64", "--lines", "x"}, 2, "unknown option \"--lines\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Exit r = Plughost(c.args, "ignored");
        EXPECT_EQ(c.status, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// Inputs and results that a 32-bit host string cannot hold end with a message and exit 1,
// never an abort. The big inputs are sparse files: they cost no disk.
TEST_F(InetCommand, InputsAndResultsOverTheLimitAreRefused) {
    const struct {
        const char* name;
        off_t size;
    } sparseFiles[] = {{"zeros", off_t(800) << 20}, {"over-1-gib", (off_t(1) << 30) + 1}};
    for (const auto& f : sparseFiles) ASSERT_EQ(0, truncate((WriteFile(dir_ + "/" + f.name, ""), dir_ + "/" + f.name).c_str(), f.size));
    const std::string tooLong = "plughost inet: result too long: the input is over 1 GiB";
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string input;   // the file on standard input
        std::string message;
    } cases[] = {
        // Refused before a byte is read.
        {"a file over 1 GiB", {"EncodeBase64", "--file", dir_ + "/over-1-gib"}, "/dev/null", tooLong},
        // Over 1 GiB, or earlier when memory runs out (a sanitizer build has less room): each
        // says which.
        {"input without end", {"EncodeBase64"}, "/dev/zero", "plughost inet: "},
        {"result over 2 GiB", {"EncodeURLComponent", "--file", dir_ + "/zeros"}, "/dev/null",
         "EncodeURLComponent: result too long for a host string (from 838860800 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Exit r = PlughostReading(c.input, c.args);
        EXPECT_EQ(1, r.status) << "-1 is a crash or an abort";
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        if (c.message == "plughost inet: ") {
            EXPECT_TRUE(r.err == tooLong + ", the most a host string can hold here\n" ||
                        r.err == "plughost inet: out of memory: no room for the input\n")
                << r.err;
        }
        EXPECT_EQ("", r.out);
    }
}

// Memory that runs out is said as such, for the input and for the result, apart from a
// result too long for a host string. The process is given too little address space for
// the whole of the work on 128 MiB of zeros (a sparse file) and enough to start.
TEST_F(InetCommand, RunningOutOfMemoryIsSaid) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    const long input = 128 << 10;   // KiB
    const std::string zeros = dir_ + "/zeros";
    ASSERT_EQ(0, truncate((WriteFile(zeros, ""), zeros).c_str(), off_t(input) << 10));
    // The program itself takes well under 48 MiB.
    const long enoughForTheInput = input * 3 / 2 + (48 << 10);
    const struct {
        const char* label;
        long limit;
        std::string input;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"the input, read from standard input", input / 2 + (48 << 10), zeros, {"DecodeURLComponent"},
         "plughost inet: out of memory: no room for the input\n"},
        {"a decoder's result", enoughForTheInput, "/dev/null", {"DecodeURLComponent", "--file", zeros},
         "plughost inet: DecodeURLComponent: out of memory: no room for the result (from 134217728 bytes)\n"},
        {"an encoder's result", enoughForTheInput, "/dev/null", {"EncodeURLComponent", "--file", zeros},
         "plughost inet: EncodeURLComponent: out of memory: no room for the result (from 134217728 bytes)\n"},
        {"a decoder with room", input * 2 + (64 << 10), "/dev/null", {"DecodeURLComponent", "--file", zeros}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Exit r = PlughostWithin(c.limit, c.input, c.args);
        EXPECT_EQ(c.message.empty() ? 0 : 1, r.status) << "-1 is a crash or an abort";
        EXPECT_EQ(c.message, r.err);
        EXPECT_EQ(c.message.empty() ? std::string(size_t(input) << 10, '\0') : "", r.out);
    }
}

TEST_F(InetCommand, OptionsTakeTheirValueEitherWay) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"--file=PATH", {"EncodeURLComponent", "--file=" + std::string(TEST_DATA_DIR) + "/mail.txt"}, 0, "", ""},
        {"--encoding=E", {"DecodeURLComponent", "--encoding=latin1", "--show-encoding", "%41"}, 0, "A",
         "encoding: 0x00000201 (latin1)\n"},
        {"a flag takes no value", {"EncodeBase64", "--show-encoding=yes", "x"}, 2, "", "--show-encoding takes no value"},
        {"--version", {"--version"}, 0, "plughost 1.0", ""},
        {"--help after the method", {"EncodeBase64", "--help"}, 0, "usage: plughost inet", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Exit r = Plughost(c.args, "");
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_EQ(0u, r.out.find(c.out)) << r.out;
        if (c.err.empty()) EXPECT_EQ("", r.err);
        else EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
    }
}

// The help lists every method of the plug-in, each with what it takes besides its data, in
// the plug-in's order (the names typed here, so that a method missing from the list shows).
TEST_F(InetCommand, HelpListsEveryMethodWithItsOptions) {
    Exit r = Plughost({"--help"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string methods = "\nmethods:\n"
                                "  EncodeBase64 [--wrap N]        line width N, rounded down to a multiple of 4 (default 76;\n"
                                "                                 below 4: no line breaks)\n"
                                "  DecodeBase64 [--encoding E]\n"
                                "  EncodeQuotedPrintable\n"
                                "  DecodeQuotedPrintable [--encoding E]\n"
                                "  EncodeURLComponent\n"
                                "  DecodeURLComponent [--encoding E]\n"
                                "options:\n";
    EXPECT_NE(std::string::npos, r.out.find(methods)) << r.out;
}

TEST_F(InetCommand, UnloadablePluginIsAnError) {
    // A copy of the program beside a plugins/ folder whose inetstandards.so is no object.
    ASSERT_EQ(0, mkdir((dir_ + "/bin").c_str(), 0700));
    // bin and plugins must be siblings, because the program looks for the plug-in in ../plugins
    // from its own folder, as the expected message shows.
    ASSERT_EQ(0, mkdir((dir_ + "/plugins").c_str(), 0700));
    const std::string program = dir_ + "/bin/plughost";
    WriteFile(program, ReadFile(PLUGHOST_PATH));
    // WriteFile creates a file without execute permission, so the copy could not be started before
    // this.
    ASSERT_EQ(0, chmod(program.c_str(), 0700));
    WriteFile(dir_ + "/plugins/inetstandards.so", "not an ELF object");
    Exit r = Plughost({"EncodeBase64", "abc"}, "", program);
    EXPECT_EQ(1, r.status);
    // The path keeps its "bin/.." part, so the message is matched as built, not in a shortened
    // form.
    EXPECT_NE(std::string::npos, r.err.find("cannot load " + dir_ + "/bin/../plugins/inetstandards.so")) << r.err;
    EXPECT_EQ("", r.out);
}

}  // namespace
