// plughost inet: calls one of the six codec methods of inetstandards.so, loaded into the
// stand-in host, on data from an argument, a file or standard input, and writes the
// result's bytes to standard output unchanged.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "testhost/testhost.h"
#include "tools/plugins.h"

int RunInetCommand(int argc, char** argv);

namespace {

enum class Kind { kEncodeWithWrap, kEncode, kDecode };

struct MethodInfo {
    const char* name;
    const char* declaration;
    Kind kind;
};

const MethodInfo kMethods[] = {
    {"EncodeBase64", "EncodeBase64(data As String, lineWrap As Integer = 76) As String", Kind::kEncodeWithWrap},
    {"DecodeBase64", "DecodeBase64(data As String, encoding as TextEncoding = nil) As String", Kind::kDecode},
    {"EncodeQuotedPrintable", "EncodeQuotedPrintable(data As String) As String", Kind::kEncode},
    {"DecodeQuotedPrintable", "DecodeQuotedPrintable(data As String, encoding as TextEncoding = nil) As String",
     Kind::kDecode},
    {"EncodeURLComponent", "EncodeURLComponent(data As String) As String", Kind::kEncode},
    {"DecodeURLComponent", "DecodeURLComponent(data As String, encoding as TextEncoding = nil) As String",
     Kind::kDecode},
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

const char kUsage[] =
    "usage: plughost inet METHOD [options] [DATA | --file PATH | -]\n"
    "Calls METHOD of inetstandards.so on DATA, the file PATH or standard input (the default,\n"
    "or \"-\"), and writes the result's bytes to standard output.\n"
    "methods:\n"
    "  EncodeBase64 [--wrap N]        line width N, rounded down to a multiple of 4 (default 76;\n"
    "                                 below 4: no line breaks)\n"
    "  DecodeBase64 [--encoding E]\n"
    "  EncodeQuotedPrintable\n"
    "  DecodeQuotedPrintable [--encoding E]\n"
    "  EncodeURLComponent\n"
    "  DecodeURLComponent [--encoding E]\n"
    "options:\n"
    "  --encoding E      text encoding the decoded string is given: a number (0x08000100) or\n"
    "                    one of macroman, utf16, latin1, ascii, utf8, utf32, unknown\n"
    "                    (default nil: the host's own choice)\n"
    "  --show-encoding   write the result's encoding id to standard error\n"
    "  --file PATH       read the data from PATH\n"
    "  --                end of options: the next argument is the data\n";

int UsageError(const char* fmt, const char* what) {
    fputs("plughost inet: ", stderr);
    fprintf(stderr, fmt, what);
    fputs("\n(plughost inet --help lists methods and options)\n", stderr);
    return 2;
}

bool ParseInt32(const char* text, int32_t* out) {
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno || end == text || *end || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseEncoding(const char* text, uint32_t* out) {
    for (const auto& e : kEncodingNames)
        if (strcasecmp(text, e.name) == 0) {
            *out = e.id;
            return true;
        }
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 0);
    if (errno || end == text || *end || v > UINT32_MAX || text[0] == '-')
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ReadAll(FILE* f, std::string* out) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    return !ferror(f);
}

// Reads the data from a file, or from standard input for a null path.
bool ReadInput(const char* path, std::string* out, std::string* error) {
    if (!path) {
        if (ReadAll(stdin, out)) return true;
        *error = std::string("cannot read standard input: ") + strerror(errno);
        return false;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot read ") + path + ": " + strerror(errno);
        return false;
    }
    bool ok = ReadAll(f, out);
    int readErrno = errno;
    fclose(f);
    if (!ok) *error = std::string("cannot read ") + path + ": " + strerror(readErrno);
    return ok;
}

struct Request {
    const MethodInfo* method = nullptr;
    int32_t wrap = 76;
    bool wrapGiven = false;
    bool encodingGiven = false;
    uint32_t encoding = 0;
    bool showEncoding = false;
    const char* file = nullptr;
    bool fromStdin = false;
    const char* data = nullptr;
};

// 0 when the request is complete; otherwise the exit status of a usage error.
int ParseArguments(int argc, char** argv, Request* r) {
    const char* name = argv[1];
    for (const MethodInfo& m : kMethods)
        if (strcmp(name, m.name) == 0) r->method = &m;
    if (!r->method)
        return UsageError("unknown method \"%s\"", name);

    bool optionsEnded = false;
    int sources = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (!optionsEnded && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        auto takeValue = [&](const char* option) -> const char* {
            if (inlineValue) return argv[i] + strlen(option) + 1;
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        if (optionsEnded || arg == "-" || arg.rfind("-", 0) != 0) {
            ++sources;
            if (!optionsEnded && arg == "-") r->fromStdin = true;
            else r->data = argv[i];
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--wrap") {
            const char* v = takeValue("--wrap");
            if (!v) return UsageError("%s needs a number", "--wrap");
            if (r->method->kind != Kind::kEncodeWithWrap)
                return UsageError("--wrap applies to EncodeBase64 only, not %s", r->method->name);
            if (!ParseInt32(v, &r->wrap)) return UsageError("--wrap: \"%s\" is not a 32-bit integer", v);
            r->wrapGiven = true;
        } else if (arg == "--encoding") {
            const char* v = takeValue("--encoding");
            if (!v) return UsageError("%s needs an encoding", "--encoding");
            if (r->method->kind != Kind::kDecode)
                return UsageError("--encoding applies to the decoders only, not %s", r->method->name);
            if (!ParseEncoding(v, &r->encoding)) return UsageError("--encoding: unknown encoding \"%s\"", v);
            r->encodingGiven = true;
        } else if (arg == "--file") {
            const char* v = takeValue("--file");
            if (!v) return UsageError("%s needs a path", "--file");
            r->file = v;
            ++sources;
        } else if (arg == "--show-encoding" && !inlineValue) {
            r->showEncoding = true;
        } else {
            return UsageError("unknown option \"%s\"", argv[i]);
        }
    }
    if (sources > 1)
        return UsageError("%s", "give the data once: as an argument, --file PATH or standard input");
    return 0;
}

bool WriteAll(const std::string& bytes) {
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        return false;
    return fflush(stdout) == 0;
}

}  // namespace

int RunInetCommand(int argc, char** argv) {
    if (argc < 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        fputs(kUsage, stdout);
        return 0;
    }
    Request request;
    if (int status = ParseArguments(argc, argv, &request))
        return status;

    std::string input, error;
    if (request.data) {
        input = request.data;
    } else if (!ReadInput(request.file, &input, &error)) {
        fprintf(stderr, "plughost inet: %s\n", error.c_str());
        return 1;
    }

    testhost::Host& host = testhost::Host::Get();
    const std::string path = plughost::PluginPath("inetstandards");
    if (!host.Load(path, &error)) {
        fprintf(stderr, "plughost inet: cannot load %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    void* routine = host.FindGlobalMethod(request.method->declaration);
    if (!routine) {
        fprintf(stderr, "plughost inet: %s did not register \"%s\"\n", path.c_str(), request.method->declaration);
        return 1;
    }

    // The host passes the empty string as null.
    VORNstringStruct* data = input.empty() ? nullptr : host.NewString(input);
    VORNobjectStruct* encoding = request.encodingGiven ? host.NewTextEncoding(request.encoding) : nullptr;
    VORNstringStruct* result = nullptr;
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
        fprintf(stderr, "plughost inet: %s gave no result for %zu bytes (too long for a host string)\n",
                request.method->name, input.size());
        status = 1;
    } else if (!WriteAll(testhost::Host::Bytes(result))) {
        fprintf(stderr, "plughost inet: cannot write the result: %s\n", strerror(errno));
        status = 1;
    } else if (request.showEncoding) {
        if (result)
            fprintf(stderr, "encoding: 0x%08x\n", testhost::Host::Encoding(result));
        else
            fputs("encoding: none (empty result)\n", stderr);
    }
    host.Unlock(result);
    host.Unlock(data);
    if (encoding) host.UnlockObject(encoding);
    return status;
}
