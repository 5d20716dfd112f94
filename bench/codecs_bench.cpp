// The six codecs against their peers: the exported routines on host strings of the stand-in
// host (what a user of the plug-in pays, host strings included), the pure byte cores beside
// them, GLib and GMime on the same input, and memcpy as the physical reference. Every case
// makes a fresh result per call: the routines get it from the host, the cores and the
// peers from malloc (GLib's own functions allocate inside).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gmime/gmime-encodings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/urlcomponent_core.h"
#include "inetstandards/core/base64_core.h"
#include "inetstandards/core/qp_core.h"
#include "testhost/testhost.h"

namespace {

using testhost::Host;
using testhost::ObjectPool;
using testhost::StringPool;

typedef VORNstringStruct* (*EncodeWrapFn)(VORNstringStruct*, int32_t);
typedef VORNstringStruct* (*EncodeFn)(VORNstringStruct*);
typedef VORNstringStruct* (*DecodeFn)(VORNstringStruct*, VORNobjectStruct*);

const int32_t kWrap = 76;

struct Routines {
    EncodeWrapFn encodeBase64;
    DecodeFn decodeBase64;
    EncodeFn encodeQP;
    DecodeFn decodeQP;
    EncodeFn encodeURL;
    DecodeFn decodeURL;
} gRoutines;

unsigned char gNoText[2] = {0, 0};

// Strings whose text another string shares (the host's DefineEncoding relabels without
// copying): how many live strings use each such text.
std::unordered_map<unsigned char*, int> gSharedText;

// The stand-in host keeps every released string, text and all, so that a late release is
// caught; a benchmark making megabytes of strings per call must give the text back, as a
// real host does when the last reference goes.
void UnlockAndFree(VORNstringStruct* s) {
    Host::Get().Strings().Unlock(s);
    if (s && StringPool::Refs(s) == 0) {
        testhost::HostString* hs = testhost::Str(s);
        auto shared = gSharedText.find(hs->buffer);
        if (shared != gSharedText.end()) {
            if (--shared->second == 1)
                gSharedText.erase(shared);
        } else if (hs->buffer != gNoText) {
            std::free(hs->buffer);
        }
        hs->buffer = gNoText;
        hs->length = 0;
    }
}

typedef VORNstringStruct* (*DefineEncodingFn)(VORNstringStruct*, VORNobjectStruct*);
const char kDefineEncoding[] = "DefineEncoding( s as String, enc as TextEncoding ) as String";
DefineEncodingFn gHostDefineEncoding;
// Set while the "-copying" routine cases run: DefineEncoding copies the text twice, as the
// stand-in host used to (through a std::string into a new host string).
bool gCopyOnRelabel = false;

VORNstringStruct* DefineEncoding(VORNstringStruct* s, VORNobjectStruct* encoding) {
    if (gCopyOnRelabel) {
        uint32_t id = encoding ? ObjectPool::Obj(encoding)->encodingId : testhost::kDefaultEncoding;
        return Host::Get().Strings().New(StringPool::Bytes(s), id);
    }
    VORNstringStruct* labelled = gHostDefineEncoding(s, encoding);
    if (s && labelled && testhost::Str(labelled)->buffer == testhost::Str(s)->buffer) {
        int& users = gSharedText[testhost::Str(s)->buffer];
        users = users ? users + 1 : 2;
    }
    return labelled;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "codecs_bench: %s\n", why.c_str());
    std::exit(1);
}

void* Routine(const char* declaration) {
    void* r = Host::Get().Plugins().FindGlobalMethod(declaration);
    if (!r)
        Fail(std::string("not registered: ") + declaration);
    return r;
}

void LoadPlugin() {
    Host& host = Host::Get();
    host.Names().Define("VORNUnlockString", reinterpret_cast<void*>(&UnlockAndFree));
    auto load = reinterpret_cast<void* (*)(const char*, const char*)>(Host::Resolve("VORNLoadGlobalMethod"));
    gHostDefineEncoding = reinterpret_cast<DefineEncodingFn>(load(nullptr, kDefineEncoding));
    if (!gHostDefineEncoding)
        Fail("the stand-in host has no DefineEncoding");
    host.Names().AddGlobalMethod(kDefineEncoding, reinterpret_cast<void*>(&DefineEncoding));
    std::string error;
    if (!host.Plugins().Load(PLUGIN_PATH, &error))
        Fail("cannot load " PLUGIN_PATH ": " + error);
    gRoutines.encodeBase64 = reinterpret_cast<EncodeWrapFn>(
        Routine("EncodeBase64(data As String, lineWrap As Integer = 76) As String"));
    gRoutines.decodeBase64 = reinterpret_cast<DecodeFn>(
        Routine("DecodeBase64(data As String, encoding as TextEncoding = nil) As String"));
    gRoutines.encodeQP = reinterpret_cast<EncodeFn>(Routine("EncodeQuotedPrintable(data As String) As String"));
    gRoutines.decodeQP = reinterpret_cast<DecodeFn>(
        Routine("DecodeQuotedPrintable(data As String, encoding as TextEncoding = nil) As String"));
    gRoutines.encodeURL = reinterpret_cast<EncodeFn>(Routine("EncodeURLComponent(data As String) As String"));
    gRoutines.decodeURL = reinterpret_cast<DecodeFn>(
        Routine("DecodeURLComponent(data As String, encoding as TextEncoding = nil) As String"));
}

// One input in both forms: a host string for the routines, the bytes for the others.
struct Input {
    std::string bytes;
    VORNstringStruct* host = nullptr;
};

Input MakeInput(std::string bytes) {
    Input in;
    in.bytes = std::move(bytes);
    in.host = Host::Get().Strings().New(in.bytes);
    return in;
}

template <class Call>
void Measure(benchmark::State& state, const Input& in, Call call) {
    for (auto _ : state)
        call();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes.size()));
}

// A routine call whose result is checked once against the core's bytes, then measured.
template <class Call>
void MeasureRoutine(benchmark::State& state, const Input& in, const std::string& expected, Call call) {
    VORNstringStruct* first = call();
    if (StringPool::Bytes(first) != expected)
        Fail("a routine's result differs from what its byte core makes");
    UnlockAndFree(first);
    Measure(state, in, [&] {
        VORNstringStruct* r = call();
        benchmark::DoNotOptimize(r);
        UnlockAndFree(r);
    });
}

// A case that fills a buffer of `room` bytes with fill(char* out): registered twice, as
// `<codec>/<who>/<set>` with a fresh malloc'ed buffer per call (a new result, as the
// routines and GLib's own functions make: the kernel maps and clears its pages) and as
// `<codec>/<who>-warm/<set>` with one buffer made beforehand (the codec's own work).
template <class Fill>
void RegisterFill(const std::string& codec, const std::string& who, const std::string& set, const Input* in,
                  size_t room, Fill fill) {
    benchmark::RegisterBenchmark((codec + "/" + who + "/" + set).c_str(), [=](benchmark::State& st) {
        Measure(st, *in, [&] {
            char* out = static_cast<char*>(std::malloc(room));
            benchmark::DoNotOptimize(fill(out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark((codec + "/" + who + "-warm/" + set).c_str(), [=](benchmark::State& st) {
        std::string buffer(room, '\0');
        Measure(st, *in, [&] {
            benchmark::DoNotOptimize(fill(&buffer[0]));
            benchmark::ClobberMemory();
        });
    });
}

template <class Call>
void RegisterRoutine(const std::string& codec, const std::string& set, const Input* in, const std::string* expected,
                     Call call) {
    benchmark::RegisterBenchmark((codec + "/routine/" + set).c_str(),
                                 [=](benchmark::State& st) { MeasureRoutine(st, *in, *expected, call); });
    if (codec.compare(0, 6, "Decode") == 0)
        benchmark::RegisterBenchmark((codec + "/routine-copying/" + set).c_str(), [=](benchmark::State& st) {
            gCopyOnRelabel = true;
            MeasureRoutine(st, *in, *expected, call);
            gCopyOnRelabel = false;
        });
}

template <class Call>
void RegisterAllocating(const std::string& name, const Input* in, Call call) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
        Measure(st, *in, [&] {
            auto* out = call();
            benchmark::DoNotOptimize(out);
            g_free(out);
        });
    });
}

std::string CoreBase64(const std::string& s) {
    std::string out(static_cast<size_t>(base64::EncodedLength(s.data(), s.size(), kWrap)), '\0');
    base64::Encode(s.data(), s.size(), &out[0], static_cast<int32_t>(out.size()), kWrap);
    return out;
}
std::string CoreQP(const std::string& s) {
    std::string out(static_cast<size_t>(quotedprintable::EncodedLength(s.data(), s.size())), '\0');
    quotedprintable::Encode(s.data(), s.size(), &out[0], static_cast<int32_t>(out.size()));
    return out;
}
std::string CoreUnQP(const std::string& s) {
    std::string out(static_cast<size_t>(quotedprintable::DecodedLength(s.data(), s.size())), '\0');
    quotedprintable::Decode(s.data(), s.size(), &out[0], static_cast<int32_t>(out.size()));
    return out;
}
std::string CoreURL(const std::string& s) {
    std::string out(static_cast<size_t>(urlcomponent::EncodedLength(s.data(), s.size())), '\0');
    urlcomponent::Encode(s.data(), s.size(), &out[0], static_cast<int32_t>(out.size()));
    return out;
}

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* U(char* p) { return reinterpret_cast<unsigned char*>(p); }

// ---- Base64

void RegisterBase64(const std::string& set, const std::string& data) {
    const Input* plain = new Input(MakeInput(data));
    const Input* encoded = new Input(MakeInput(CoreBase64(data)));
    const std::string* decoded = new std::string(data);
    const std::string& p = plain->bytes;
    const std::string& e = encoded->bytes;

    RegisterRoutine("EncodeBase64", set, plain, &encoded->bytes,
                    [=] { return gRoutines.encodeBase64(plain->host, kWrap); });
    RegisterFill("EncodeBase64", "core", set, plain, e.size(), [&p](char* out) {
        int32_t n = base64::EncodedLength(p.data(), p.size(), kWrap);
        benchmark::DoNotOptimize(n);
        return base64::Encode(p.data(), p.size(), out, n, kWrap);
    });
    size_t room = (p.size() / 3 + 1) * 4 + 4;
    room += room / 72 + 1;  // one line feed per 72 characters at most
    RegisterFill("EncodeBase64", "glib", set, plain, room, [&p](char* out) {
        gint state = 0, save = 0;
        gsize n = g_base64_encode_step(U(p), p.size(), TRUE, out, &state, &save);
        return n + g_base64_encode_close(TRUE, out + n, &state, &save);
    });
    benchmark::RegisterBenchmark(("memcpy/" + set).c_str(), [=](benchmark::State& st) {
        std::string out(plain->bytes.size(), '\0');
        Measure(st, *plain, [&] {
            std::memcpy(&out[0], plain->bytes.data(), plain->bytes.size());
            benchmark::ClobberMemory();
        });
    });

    RegisterRoutine("DecodeBase64", set, encoded, decoded,
                    [=] { return gRoutines.decodeBase64(encoded->host, nullptr); });
    RegisterFill("DecodeBase64", "core", set, encoded, data.size() + 1, [&e](char* out) {
        int32_t n = base64::DecodedLength(e.data(), e.size());
        return base64::Decode(e.data(), e.size(), out, n);
    });
    gsize n = 0;
    guchar* check = g_base64_decode(e.c_str(), &n);
    if (std::string(reinterpret_cast<char*>(check), n) != *decoded)
        Fail("g_base64_decode disagrees with the data");
    g_free(check);
    RegisterAllocating("DecodeBase64/glib/" + set, encoded,
                       [&e] { gsize len = 0; return g_base64_decode(e.c_str(), &len); });
    benchmark::RegisterBenchmark(("DecodeBase64/glib-warm/" + set).c_str(), [=](benchmark::State& st) {
        std::string buffer(e.size() * 3 / 4 + 3, '\0');
        Measure(st, *encoded, [&] {
            gint state = 0;
            guint save = 0;
            benchmark::DoNotOptimize(g_base64_decode_step(e.data(), e.size(), U(&buffer[0]), &state, &save));
            benchmark::ClobberMemory();
        });
    });
}

// ---- quoted-printable

void RegisterQP(const std::string& set, const std::string& data) {
    const Input* plain = new Input(MakeInput(data));
    const Input* encoded = new Input(MakeInput(CoreQP(data)));
    const std::string* decoded = new std::string(CoreUnQP(encoded->bytes));
    const std::string& p = plain->bytes;
    const std::string& e = encoded->bytes;

    RegisterRoutine("EncodeQuotedPrintable", set, plain, &encoded->bytes,
                    [=] { return gRoutines.encodeQP(plain->host); });
    RegisterFill("EncodeQuotedPrintable", "core", set, plain, e.size() + 1, [&p](char* out) {
        int32_t n = quotedprintable::EncodedLength(p.data(), p.size());
        benchmark::DoNotOptimize(n);
        return quotedprintable::Encode(p.data(), p.size(), out, n);
    });
    RegisterFill("EncodeQuotedPrintable", "gmime", set, plain, GMIME_QP_ENCODE_LEN(p.size()), [&p](char* out) {
        int state = -1;
        guint32 save = 0;
        size_t n = g_mime_encoding_quoted_encode_step(U(p), p.size(), U(out), &state, &save);
        return n + g_mime_encoding_quoted_encode_close(nullptr, 0, U(out) + n, &state, &save);
    });

    RegisterRoutine("DecodeQuotedPrintable", set, encoded, decoded,
                    [=] { return gRoutines.decodeQP(encoded->host, nullptr); });
    RegisterFill("DecodeQuotedPrintable", "core", set, encoded, decoded->size() + 1, [&e](char* out) {
        int32_t n = quotedprintable::DecodedLength(e.data(), e.size());
        benchmark::DoNotOptimize(n);
        return quotedprintable::Decode(e.data(), e.size(), out, n);
    });
    RegisterFill("DecodeQuotedPrintable", "gmime", set, encoded, e.size() + 3, [&e](char* out) {
        int state = 0;
        guint32 save = 0;
        return g_mime_encoding_quoted_decode_step(U(e), e.size(), U(out), &state, &save);
    });
}

// ---- URL components (text only: GLib's functions stop at a zero byte)

void RegisterURL(const std::string& set, const std::string& data) {
    const Input* plain = new Input(MakeInput(data));
    const Input* encoded = new Input(MakeInput(CoreURL(data)));
    const std::string& p = plain->bytes;
    const std::string& e = encoded->bytes;

    RegisterRoutine("EncodeURLComponent", set, plain, &encoded->bytes,
                    [=] { return gRoutines.encodeURL(plain->host); });
    RegisterFill("EncodeURLComponent", "core", set, plain, e.size() + 1, [&p](char* out) {
        int32_t n = urlcomponent::EncodedLength(p.data(), p.size());
        benchmark::DoNotOptimize(n);
        return urlcomponent::Encode(p.data(), p.size(), out, n);
    });
    RegisterAllocating("EncodeURLComponent/glib/" + set, plain,
                       [&p] { return g_uri_escape_string(p.c_str(), nullptr, FALSE); });

    RegisterRoutine("DecodeURLComponent", set, encoded, &plain->bytes,
                    [=] { return gRoutines.decodeURL(encoded->host, nullptr); });
    RegisterFill("DecodeURLComponent", "core", set, encoded, p.size() + 1, [&e](char* out) {
        int32_t n = urlcomponent::DecodedLength(e.data(), e.size());
        benchmark::DoNotOptimize(n);
        return urlcomponent::Decode(e.data(), e.size(), out, n);
    });
    char* check = g_uri_unescape_string(e.c_str(), nullptr);
    if (!check || p != check)
        Fail("g_uri_unescape_string disagrees with the data");
    g_free(check);
    RegisterAllocating("DecodeURLComponent/glib/" + set, encoded,
                       [&e] { return g_uri_unescape_string(e.c_str(), nullptr); });
}

void Throughput(const std::string& label, const std::string& ours, const std::string& peer, bench::Goal goal,
                double target) {
    bench::Compare({label, ours, peer, bench::Metric::kMiBPerSecond, goal, target});
}

// Two targets per codec: its byte core writing into a buffer made beforehand (our own work,
// against the peer's warm form where it has one), and the exported routine making a fresh
// host string (what a caller gets, against the peer making its fresh result). Page faults
// on a fresh result of many megabytes cost both sides the same and cap the second ratio.
// A decoder's result goes through the host's DefineEncoding, which the host interface lets
// relabel the string without copying its text, as the stand-in host does: the routine's
// target is held to that figure ("host relabels"). Beside it stands the figure with the
// copy that a host may make there ("host copies"), for information.
void DeclareComparisons() {
    using bench::Goal;
    const struct {
        const char* codec;
        const char* set;
        const char* peer;
        bool warmPeer;  // the peer has a form that writes into a buffer made beforehand
        double coreTarget;
        double routineTarget;
    } rows[] = {
        {"EncodeBase64", "random", "glib", true, 2, 1.2},
        {"DecodeBase64", "random", "glib", true, 1.5, 1},
        {"EncodeQuotedPrintable", "text", "gmime", true, 2, 1},
        {"EncodeQuotedPrintable", "random", "gmime", true, 2, 1},
        {"DecodeQuotedPrintable", "text", "gmime", true, 1.5, 1},
        {"DecodeQuotedPrintable", "random", "gmime", true, 1.5, 1},
        {"EncodeURLComponent", "text", "glib", false, 6, 4},
        {"DecodeURLComponent", "text", "glib", false, 2, 1},
    };
    for (const auto& r : rows) {
        std::string codec = r.codec, set = r.set, peer = r.peer;
        std::string peerName = codec + "/" + peer + "/" + set;
        if (r.warmPeer)
            Throughput(codec + " core, " + set + " vs " + peer + ", warm buffers", codec + "/core-warm/" + set,
                       codec + "/" + peer + "-warm/" + set, Goal::kAtLeast, r.coreTarget);
        else
            Throughput(codec + " core, " + set + ", warm buffer vs " + peer, codec + "/core-warm/" + set, peerName,
                       Goal::kAtLeast, r.coreTarget);
        if (codec.compare(0, 6, "Decode") == 0) {
            Throughput(codec + " routine, " + set + " vs " + peer + ", host relabels (target)",
                       codec + "/routine/" + set, peerName, Goal::kAtLeast, r.routineTarget);
            Throughput(codec + " routine, " + set + " vs " + peer + ", host copies",
                       codec + "/routine-copying/" + set, peerName, Goal::kInfo, 0);
        } else {
            Throughput(codec + " routine, " + set + " vs " + peer + ", fresh results", codec + "/routine/" + set,
                       peerName, Goal::kAtLeast, r.routineTarget);
        }
        Throughput(codec + " core, " + set + " vs " + peer + ", fresh results", codec + "/core/" + set, peerName,
                   Goal::kInfo, 0);
    }
    Throughput("EncodeBase64 routine, random vs memcpy", "EncodeBase64/routine/random", "memcpy/random",
               Goal::kInfo, 0);
}

}  // namespace

int main(int argc, char** argv) {
    LoadPlugin();
    const std::string& random = bench::RandomBytes();
    const std::string& text = bench::MixedText();
    RegisterBase64("random", random);
    RegisterQP("text", text);
    RegisterQP("random", random);
    RegisterURL("text", text);
    DeclareComparisons();
    return bench::RunBenchmarks(argc, argv);
}
