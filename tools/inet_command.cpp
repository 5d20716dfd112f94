// plughost inet: calls one of the six codec methods of inetstandards.so, loaded into the
// stand-in host, on data from an argument, a file or standard input, and writes the
// result's bytes to standard output unchanged.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testhost/testhost.h"
#include "tools/options.h"
#include "tools/plugins.h"

// Returns 0 on success and after help or version output, 1 when the input, the plug-in or the
// output fails, and 2 for a usage error.
int RunInetCommand(int argc, char** argv);

namespace {

// The most input read: with the result beside it, more would not fit a 32-bit process.
const size_t kInputLimit = size_t(1) << 30;

// What a stream is first read into.
const size_t kFirstRoom = 65536;

// Chooses the signature the plug-in's routine is called with, and which options a method accepts.
enum class Kind { kEncodeWithWrap, kEncode, kDecode };

struct MethodInfo {
    const char* name;
    // The full declaration is the key by which the routine is looked up in the host, so it must
    // match what the plug-in registers.
    const char* declaration;
    Kind kind;
};

// The plug-in's own list: names, declarations and kinds as it registers them.
const MethodInfo kMethods[] = {
#define VORN_CODEC(name, kind, declaration) {#name, declaration, Kind::k##kind},
#include "inetstandards/methods.def"
};

// Encoding ids by name, for --encoding; any number is taken as well.
const struct {
    const char* name;
    uint32_t id;
} kEncodingNames[] = {
    {"macroman", 0},          {"utf16", 0x100},         {"latin1", 0x0201}, {"iso-8859-1", 0x0201},
    {"ascii", 0x600},         {"utf8", 0x08000100},     {"utf-8", 0x08000100},
    {"utf32", 0x0C000100},    {"unknown", 0xFFFF},
};

// What a method of each kind takes besides its data, and a note on it, for the usage text.
struct KindUsage {
    const char* options;
    std::vector<const char*> note;   // lines, set in a column of their own
};
const KindUsage& UsageOf(Kind kind) {
    static const KindUsage kWithWrap = {
        "[--wrap N]", {"line width N, rounded down to a multiple of 4 (default 76;", "below 4: no line breaks)"}};
    static const KindUsage kPlain = {"", {}};
    static const KindUsage kWithEncoding = {"[--encoding E]", {}};
    switch (kind) {
    case Kind::kEncodeWithWrap: return kWithWrap;
    case Kind::kEncode: return kPlain;
    case Kind::kDecode: return kWithEncoding;
    }
    return kPlain;
}

// The usage text, its list of methods made from the plug-in's own.
const char* Usage() {
    static const std::string text = [] {
        const size_t kNoteColumn = 33;
        std::string s =
            "usage: plughost inet METHOD [options] [DATA | --file PATH | -]\n"
            "Calls METHOD of inetstandards.so on DATA, the file PATH or standard input (the default,\n"
            "or \"-\"), and writes the result's bytes to standard output.\n"
            "methods:\n";
        for (const MethodInfo& m : kMethods) {
            const KindUsage& usage = UsageOf(m.kind);
            std::string line = std::string("  ") + m.name + (*usage.options ? " " : "") + usage.options;
            for (const char* note : usage.note) {
                line.resize(kNoteColumn, ' ');
                s += line + note + "\n";
                line.clear();
            }
            if (!line.empty()) s += line + "\n";
        }
        return s +
               "options:\n"
               "  --encoding E      text encoding the decoded string is given: a number (0x08000100) or\n"
               "                    one of macroman, utf16, latin1, ascii, utf8, utf32, unknown\n"
               "                    (default nil: the host's own choice)\n"
               "  --show-encoding   write the result's encoding id and its name to standard error\n"
               "  --file PATH       read the data from the regular file PATH (a pipe or a device goes\n"
               "                    on standard input)\n"
               "  --                end of options: the next argument is the data\n";
    }();
    return text.c_str();
}

// Returns the exit status so that callers can print and return in one statement.
int UsageError(const std::string& message) {
    fprintf(stderr, "plughost inet: %s\n(plughost inet --help lists methods and options)\n", message.c_str());
    return 2;
}

bool ParseInt32(const char* text, int32_t* out) {
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    // The wider type lets the range be tested before narrowing: 2147483648 parses but is refused.
    // Empty text and trailing characters, as in "76x", are refused too, and *out is then left
    // alone.
    if (errno || end == text || *end || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// "0x00000201 (latin1)": the id and the name --encoding takes for it, if it has one.
std::string EncodingDescription(uint32_t id) {
    char number[16];
    snprintf(number, sizeof number, "0x%08x", id);
    for (const auto& e : kEncodingNames)
        if (e.id == id) return std::string(number) + " (" + e.name + ")";
    return std::string(number) + " (no name)";
}

bool ParseEncoding(const char* text, uint32_t* out) {
    // Names are tried first, ignoring case, and only then a number.
    for (const auto& e : kEncodingNames)
        if (strcasecmp(text, e.name) == 0) {
            *out = e.id;
            return true;
        }
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the prefix into account: "0x100" is 256, and "0600" is octal, 384.
    unsigned long long v = strtoull(text, &end, 0);
    // strtoull accepts a minus sign and wraps the value round, so a leading one is refused
    // separately.
    if (errno || end == text || *end || v > UINT32_MAX || text[0] == '-')
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The input is read straight into the host string's text area (a length byte before it, a
// zero byte after), so that it is held once.
class Input {
public:
    ~Input() { free(buffer_); }
    // Passes ownership to the caller, who must free the buffer or hand it on; the destructor then
    // has nothing to free.
    unsigned char* Release() {
        unsigned char* b = buffer_;
        buffer_ = nullptr;
        return b;
    }
    size_t Length() const { return length_; }

    bool Assign(const char* text, size_t n) {
        if (!Room(n)) return false;
        memcpy(buffer_ + 1, text, n);
        length_ = n;
        buffer_[1 + n] = 0;  // a host string's text ends with a zero byte
        return true;
    }
    enum Outcome { kRead, kReadError, kOverLimit, kNoMemory };
    // Reads to the end of f; room for `expected` bytes (a file's size) is made at once, and
    // what the doubling left over is given back, so that the input is held at its size.
    Outcome ReadAll(FILE* f, size_t expected) {
        if (expected > kInputLimit) return kOverLimit;
        // One more than a file's size: its end shows without growing.
        if (!Room(expected + 1 > kFirstRoom ? expected + 1 : kFirstRoom)) return kNoMemory;
        for (;;) {
            if (length_ == capacity_ && !Room(capacity_ * 2)) return kNoMemory;
            size_t n = fread(buffer_ + 1 + length_, 1, capacity_ - length_, f);
            length_ += n;
            if (n == 0) break;
            if (length_ > kInputLimit) return kOverLimit;
        }
        buffer_[1 + length_] = 0;
        if (ferror(f)) return kReadError;
        if (unsigned char* fitted = static_cast<unsigned char*>(realloc(buffer_, length_ + 2))) {
            buffer_ = fitted;
            capacity_ = length_;
        }
        return kRead;
    }

private:
    // Capacity for n bytes, up to one past the limit (so that going over it shows).
    bool Room(size_t n) {
        if (n > kInputLimit + 1) n = kInputLimit + 1;
        // The buffer test matters for an empty argument: 0 bytes fit a capacity of 0, but there is
        // no memory yet for the zero byte.
        if (n <= capacity_ && buffer_) return true;
        // Two bytes more than the text, one before it and one after: 65536 takes 65538. If realloc
        // fails, the old buffer is still valid and still owned here.
        unsigned char* grown = static_cast<unsigned char*>(realloc(buffer_, n + 2));
        if (!grown) return false;
        buffer_ = grown;
        capacity_ = n;
        buffer_[1 + length_] = 0;
        return true;
    }

    unsigned char* buffer_ = nullptr;
    size_t length_ = 0, capacity_ = 0;
};

const char kOverLimit[] = "result too long: the input is over 1 GiB, the most a host string can hold here";

// --file opens only a regular file, and its open never waits: a FIFO would wait for a
// writer, and it or a device may never end. Those stream through standard input instead.
// The type is that of what was opened. Null with the reason in *error.
FILE* OpenRegularFile(const char* path, size_t* size, std::string* error) {
    const std::string cannot = std::string("cannot read ") + path + ": ";
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_LARGEFILE);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // A file past 2 GiB cannot be described to this 32-bit program.
        *error = errno == EOVERFLOW ? std::string(kOverLimit) : cannot + strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = cannot + (S_ISDIR(st.st_mode) ? strerror(EISDIR)
                                               : "not a regular file (a pipe or a device goes on standard input: "
                                                 "plughost inet METHOD - < " + std::string(path) + ")");
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = static_cast<size_t>(st.st_size);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        *error = cannot + strerror(errno);
        close(fd);
    }
    return f;
}

// Reads the data from a regular file, or from standard input for a null path.
bool ReadInput(const char* path, Input* input, std::string* error) {
    size_t size = 0;
    FILE* f = path ? OpenRegularFile(path, &size, error) : stdin;
    if (!f) return false;
    Input::Outcome outcome = input->ReadAll(f, size);
    int readErrno = errno;
    if (path) fclose(f);
    if (outcome == Input::kOverLimit)
        *error = kOverLimit;
    else if (outcome == Input::kNoMemory)
        *error = "out of memory: no room for the input";
    else if (outcome == Input::kReadError)
        *error = std::string("cannot read ") + (path ? path : "standard input") + ": " + strerror(readErrno);
    return outcome == Input::kRead;
}

// The text pointers refer to argv and are not copies. encodingGiven is separate because 0 is
// itself an encoding id, macroman.
struct Request {
    const MethodInfo* method = nullptr;
    int32_t wrap = 76;
    bool encodingGiven = false;
    uint32_t encoding = 0;
    bool showEncoding = false;
    const char* file = nullptr;
    const char* data = nullptr;
};

// 0 when the request is complete, -1 when it was for help or the version (printed);
// otherwise the exit status of a usage error.
int ParseArguments(int argc, char** argv, Request* r) {
    const char* name = argv[1];
    for (const MethodInfo& m : kMethods)
        if (strcmp(name, m.name) == 0) r->method = &m;
    bool done = false;
    const std::vector<plughost::Option> options = plughost::WithInformationOptions(Usage(), &done, {
        {"--wrap", "a number", [&](const char* v, std::string* error) {
             if (r->method && r->method->kind != Kind::kEncodeWithWrap)
                 return *error = std::string("--wrap applies to EncodeBase64 only, not ") + r->method->name, false;
             if (!ParseInt32(v, &r->wrap)) return *error = std::string("--wrap: \"") + v + "\" is not a 32-bit integer", false;
             return true;
         }},
        {"--encoding", "an encoding", [&](const char* v, std::string* error) {
             if (r->method && r->method->kind != Kind::kDecode)
                 return *error = std::string("--encoding applies to the decoders only, not ") + r->method->name, false;
             if (!ParseEncoding(v, &r->encoding)) return *error = std::string("--encoding: unknown encoding \"") + v + "\"", false;
             return r->encodingGiven = true;
         }},
        {"--file", "a path", [&](const char* v, std::string*) { return r->file = v, true; }},
        {"--show-encoding", nullptr, [&](const char*, std::string*) { return r->showEncoding = true; }},
    });
    std::vector<const char*> operands;
    std::string error;
    if (!plughost::ParseOptions(argc, argv, 1, options, &operands, &error)) return UsageError(error);
    if (done) return -1;
    // The method is the first operand.
    if (!r->method) return UsageError(std::string("unknown method \"") + name + "\"");
    operands.erase(operands.begin());
    if (operands.size() + (r->file ? 1 : 0) > 1)
        return UsageError("give the data once: as an argument, --file PATH or standard input");
    if (!operands.empty() && strcmp(operands[0], "-") != 0) r->data = operands[0];
    return 0;
}

bool WriteAll(const char* bytes, size_t n) {
    if (n && fwrite(bytes, 1, n, stdout) != n)
        return false;
    // Buffered output may fail only when flushed, for example on a full disk, so the flush decides
    // the result.
    return fflush(stdout) == 0;
}

// A host string that takes over the input's buffer; null when there is no input (the host's
// empty string) or no string could be made.
VORNstringStruct* AdoptInput(testhost::Host& host, Input* input) {
    const size_t length = input->Length();
    if (length == 0) return nullptr;
    unsigned char* buffer = input->Release();
    VORNstringStruct* s = host.Strings().Adopt(buffer, static_cast<uint32_t>(length));
    // Input has already given the buffer up, so nothing else would free it when no string was
    // made.
    if (!s) free(buffer);
    return s;
}

}  // namespace

int RunInetCommand(int argc, char** argv) {
    if (argc < 2) {
        fputs(Usage(), stderr);
        return 2;
    }
    Request request;
    if (int status = ParseArguments(argc, argv, &request))
        return status < 0 ? 0 : status;

    Input input;
    std::string error;
    if (request.data ? !input.Assign(request.data, strlen(request.data)) : !ReadInput(request.file, &input, &error)) {
        fprintf(stderr, "plughost inet: %s\n", error.empty() ? "out of memory: no room for the input" : error.c_str());
        return 1;
    }

    // One call, then the process ends: released strings may stay, and a decoder's result then
    // shares its text with the copy the encoding label is put on instead of a second copy.
    testhost::Host& host = testhost::Host::Get();
    const std::string path = plughost::PluginPath("inetstandards");
    if (!host.Plugins().Load(path, &error)) {
        fprintf(stderr, "plughost inet: cannot load %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    void* routine = host.Plugins().FindGlobalMethod(request.method->declaration);
    if (!routine) {
        fprintf(stderr, "plughost inet: %s did not register \"%s\"\n", path.c_str(), request.method->declaration);
        return 1;
    }

    const size_t inputLength = input.Length();
    VORNstringStruct* data = AdoptInput(host, &input);
    if (inputLength && !data) {
        fputs("plughost inet: out of memory: no room for the input as a host string\n", stderr);
        return 1;
    }
    VORNobjectStruct* encoding = request.encodingGiven ? host.Objects().NewTextEncoding(request.encoding) : nullptr;
    VORNstringStruct* result = nullptr;
    const size_t noMemoryBefore = host.Strings().NoMemory();
    switch (request.method->kind) {
    case Kind::kEncodeWithWrap:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, int32_t)>(routine)(data, request.wrap);
        break;
    case Kind::kEncode:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*)>(routine)(data);
        break;
    case Kind::kDecode:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, VORNobjectStruct*)>(routine)(data, encoding);
        break;
    }
    int status = 0;
    if (!result && data) {
        // The codecs make their result only through the host: the host knows whether it
        // lacked the memory or was never asked for a string too long for it.
        const bool noMemory = host.Strings().NoMemory() != noMemoryBefore;
        fprintf(stderr, "plughost inet: %s: %s (from %zu bytes)\n", request.method->name,
                noMemory ? "out of memory: no room for the result" : "result too long for a host string", inputLength);
        status = 1;
    } else if (!WriteAll(result ? reinterpret_cast<const char*>(testhost::Str(result)->buffer + 1) : "",
                         result ? testhost::Str(result)->length : 0)) {
        fprintf(stderr, "plughost inet: cannot write the result: %s\n", strerror(errno));
        status = 1;
    } else if (request.showEncoding) {
        if (result)
            fprintf(stderr, "encoding: %s\n", EncodingDescription(testhost::StringPool::Encoding(result)).c_str());
        else
            fputs("encoding: none (empty result)\n", stderr);
    }
    host.Strings().Unlock(result);
    host.Strings().Unlock(data);
    if (encoding) host.Objects().Unlock(encoding);
    return status;
}
