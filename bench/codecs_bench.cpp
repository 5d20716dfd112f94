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

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/urlcomponent_core.h"
#include "inetstandards/core/base64_core.h"
#include "inetstandards/core/qp_core.h"
#include "testhost/testhost.h"

namespace {

using testhost::Host;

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

// The stand-in host keeps every released string, text and all, so that a late release is
// caught; a benchmark making megabytes of strings per call must give the text back, as a
// real host does when the last reference goes.
void UnlockAndFree(VORNstringStruct* s) {
    Host::Get().Unlock(s);
    if (s && Host::Refs(s) == 0) {
        testhost::HostString* hs = testhost::Str(s);
        if (hs->buffer != gNoText)
            std::free(hs->buffer);
        hs->buffer = gNoText;
        hs->length = 0;
    }
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "codecs_bench: %s\n", why.c_str());
    std::exit(1);
}

void* Routine(const char* declaration) {
    void* r = Host::Get().FindGlobalMethod(declaration);
    if (!r)
        Fail(std::string("not registered: ") + declaration);
    return r;
}

void LoadPlugin() {
    Host& host = Host::Get();
    host.Define("VORNUnlockString", reinterpret_cast<void*>(&UnlockAndFree));
    std::string error;
    if (!host.Load(PLUGIN_PATH, &error))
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
    in.host = Host::Get().NewString(in.bytes);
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
    if (Host::Bytes(first) != expected)
        Fail("a routine's result differs from what its byte core makes");
    UnlockAndFree(first);
    Measure(state, in, [&] {
        VORNstringStruct* r = call();
        benchmark::DoNotOptimize(r);
        UnlockAndFree(r);
    });
}

// A fresh malloc'ed result filled by fill(char* out) -> length.
template <class Fill>
void MeasureFill(benchmark::State& state, const Input& in, size_t room, Fill fill) {
    Measure(state, in, [&] {
        char* out = static_cast<char*>(std::malloc(room));
        benchmark::DoNotOptimize(fill(out));
        benchmark::ClobberMemory();
        std::free(out);
    });
}

std::string CoreBase64(const std::string& s) {
    std::string out(static_cast<size_t>(base64::EncodedLength(s.size(), kWrap)), '\0');
    base64::Encode(s.data(), s.size(), kWrap, &out[0]);
    return out;
}
std::string CoreQP(const std::string& s) {
    std::string out(static_cast<size_t>(quotedprintable::EncodedLength(s.data(), s.size())), '\0');
    quotedprintable::Encode(s.data(), s.size(), &out[0]);
    return out;
}
std::string CoreUnQP(const std::string& s) {
    std::string out(static_cast<size_t>(quotedprintable::DecodedLength(s.data(), s.size())), '\0');
    quotedprintable::Decode(s.data(), s.size(), &out[0]);
    return out;
}
std::string CoreURL(const std::string& s) {
    std::string out(static_cast<size_t>(urlcomponent::EncodedLength(s.data(), s.size())), '\0');
    urlcomponent::Encode(s.data(), s.size(), &out[0]);
    return out;
}

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- Base64

void RegisterBase64(const char* set, const std::string& data) {
    std::string name = std::string("/") + set;
    auto* plain = new Input(MakeInput(data));
    auto* encoded = new Input(MakeInput(CoreBase64(data)));
    std::string* decoded = new std::string(data);

    benchmark::RegisterBenchmark(("EncodeBase64/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *plain, encoded->bytes, [&] { return gRoutines.encodeBase64(plain->host, kWrap); });
    });
    benchmark::RegisterBenchmark(("EncodeBase64/core" + name).c_str(), [=](benchmark::State& st) {
        size_t room = static_cast<size_t>(base64::EncodedLength(plain->bytes.size(), kWrap));
        MeasureFill(st, *plain, room, [&](char* out) {
            return base64::Encode(plain->bytes.data(), plain->bytes.size(), kWrap, out);
        });
    });
    benchmark::RegisterBenchmark(("EncodeBase64/glib" + name).c_str(), [=](benchmark::State& st) {
        size_t len = plain->bytes.size();
        size_t room = (len / 3 + 1) * 4 + 4;
        room += room / 72 + 1;  // one line feed per 72 characters at most
        MeasureFill(st, *plain, room, [&](char* out) {
            gint state = 0, save = 0;
            gsize n = g_base64_encode_step(U(plain->bytes), len, TRUE, out, &state, &save);
            return n + g_base64_encode_close(TRUE, out + n, &state, &save);
        });
    });
    benchmark::RegisterBenchmark(("memcpy" + name).c_str(), [=](benchmark::State& st) {
        // Into one buffer made beforehand: the floor that moving the bytes once costs.
        std::string out(plain->bytes.size(), '\0');
        Measure(st, *plain, [&] {
            std::memcpy(&out[0], plain->bytes.data(), plain->bytes.size());
            benchmark::ClobberMemory();
        });
    });

    benchmark::RegisterBenchmark(("DecodeBase64/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *encoded, *decoded, [&] { return gRoutines.decodeBase64(encoded->host, nullptr); });
    });
    benchmark::RegisterBenchmark(("DecodeBase64/core" + name).c_str(), [=](benchmark::State& st) {
        const std::string& s = encoded->bytes;
        Measure(st, *encoded, [&] {
            size_t k = base64::CountDecodable(s.data(), s.size());
            int32_t n = base64::DecodedLength(k);
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
            benchmark::DoNotOptimize(base64::Decode(s.data(), s.size(), k, out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark(("DecodeBase64/glib" + name).c_str(), [=](benchmark::State& st) {
        gsize n = 0;
        guchar* check = g_base64_decode(encoded->bytes.c_str(), &n);
        if (std::string(reinterpret_cast<char*>(check), n) != *decoded)
            Fail("g_base64_decode disagrees with the data");
        g_free(check);
        Measure(st, *encoded, [&] {
            gsize len = 0;
            guchar* out = g_base64_decode(encoded->bytes.c_str(), &len);
            benchmark::DoNotOptimize(out);
            g_free(out);
        });
    });
}

// ---- quoted-printable

void RegisterQP(const char* set, const std::string& data) {
    std::string name = std::string("/") + set;
    auto* plain = new Input(MakeInput(data));
    auto* encoded = new Input(MakeInput(CoreQP(data)));
    auto* decoded = new std::string(CoreUnQP(encoded->bytes));

    benchmark::RegisterBenchmark(("EncodeQuotedPrintable/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *plain, encoded->bytes, [&] { return gRoutines.encodeQP(plain->host); });
    });
    benchmark::RegisterBenchmark(("EncodeQuotedPrintable/core" + name).c_str(), [=](benchmark::State& st) {
        const std::string& s = plain->bytes;
        Measure(st, *plain, [&] {
            int32_t n = quotedprintable::EncodedLength(s.data(), s.size());
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
            benchmark::DoNotOptimize(quotedprintable::Encode(s.data(), s.size(), out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark(("EncodeQuotedPrintable/gmime" + name).c_str(), [=](benchmark::State& st) {
        size_t len = plain->bytes.size();
        MeasureFill(st, *plain, GMIME_QP_ENCODE_LEN(len), [&](char* out) {
            int state = -1;
            guint32 save = 0;
            unsigned char* o = reinterpret_cast<unsigned char*>(out);
            size_t n = g_mime_encoding_quoted_encode_step(U(plain->bytes), len, o, &state, &save);
            return n + g_mime_encoding_quoted_encode_close(nullptr, 0, o + n, &state, &save);
        });
    });

    benchmark::RegisterBenchmark(("DecodeQuotedPrintable/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *encoded, *decoded, [&] { return gRoutines.decodeQP(encoded->host, nullptr); });
    });
    benchmark::RegisterBenchmark(("DecodeQuotedPrintable/core" + name).c_str(), [=](benchmark::State& st) {
        const std::string& s = encoded->bytes;
        Measure(st, *encoded, [&] {
            int32_t n = quotedprintable::DecodedLength(s.data(), s.size());
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
            benchmark::DoNotOptimize(quotedprintable::Decode(s.data(), s.size(), out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark(("DecodeQuotedPrintable/gmime" + name).c_str(), [=](benchmark::State& st) {
        size_t len = encoded->bytes.size();
        MeasureFill(st, *encoded, len + 3, [&](char* out) {
            int state = 0;
            guint32 save = 0;
            return g_mime_encoding_quoted_decode_step(U(encoded->bytes), len, reinterpret_cast<unsigned char*>(out),
                                                      &state, &save);
        });
    });
}

// ---- URL components (text only: GLib's functions stop at a zero byte)

void RegisterURL(const char* set, const std::string& data) {
    std::string name = std::string("/") + set;
    auto* plain = new Input(MakeInput(data));
    auto* encoded = new Input(MakeInput(CoreURL(data)));

    benchmark::RegisterBenchmark(("EncodeURLComponent/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *plain, encoded->bytes, [&] { return gRoutines.encodeURL(plain->host); });
    });
    benchmark::RegisterBenchmark(("EncodeURLComponent/core" + name).c_str(), [=](benchmark::State& st) {
        const std::string& s = plain->bytes;
        Measure(st, *plain, [&] {
            int32_t n = urlcomponent::EncodedLength(s.data(), s.size());
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
            benchmark::DoNotOptimize(urlcomponent::Encode(s.data(), s.size(), out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark(("EncodeURLComponent/glib" + name).c_str(), [=](benchmark::State& st) {
        Measure(st, *plain, [&] {
            char* out = g_uri_escape_string(plain->bytes.c_str(), nullptr, FALSE);
            benchmark::DoNotOptimize(out);
            g_free(out);
        });
    });

    benchmark::RegisterBenchmark(("DecodeURLComponent/routine" + name).c_str(), [=](benchmark::State& st) {
        MeasureRoutine(st, *encoded, plain->bytes, [&] { return gRoutines.decodeURL(encoded->host, nullptr); });
    });
    benchmark::RegisterBenchmark(("DecodeURLComponent/core" + name).c_str(), [=](benchmark::State& st) {
        const std::string& s = encoded->bytes;
        Measure(st, *encoded, [&] {
            int32_t n = urlcomponent::DecodedLength(s.data(), s.size());
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
            benchmark::DoNotOptimize(urlcomponent::Decode(s.data(), s.size(), out));
            benchmark::ClobberMemory();
            std::free(out);
        });
    });
    benchmark::RegisterBenchmark(("DecodeURLComponent/glib" + name).c_str(), [=](benchmark::State& st) {
        char* check = g_uri_unescape_string(encoded->bytes.c_str(), nullptr);
        if (!check || plain->bytes != check)
            Fail("g_uri_unescape_string disagrees with the data");
        g_free(check);
        Measure(st, *encoded, [&] {
            char* out = g_uri_unescape_string(encoded->bytes.c_str(), nullptr);
            benchmark::DoNotOptimize(out);
            g_free(out);
        });
    });
}

void Throughput(const std::string& label, const std::string& ours, const std::string& peer, bench::Goal goal,
                double target) {
    bench::Compare({label, ours, peer, bench::Metric::kMiBPerSecond, goal, target});
}

void DeclareComparisons() {
    using bench::Goal;
    const struct {
        const char* codec;
        const char* set;
        const char* peer;
        double target;
    } rows[] = {
        {"EncodeBase64", "random", "glib", 1.5},
        {"DecodeBase64", "random", "glib", 1.5},
        {"EncodeQuotedPrintable", "text", "gmime", 2},
        {"EncodeQuotedPrintable", "random", "gmime", 2},
        {"DecodeQuotedPrintable", "text", "gmime", 1},
        {"DecodeQuotedPrintable", "random", "gmime", 1},
        {"EncodeURLComponent", "text", "glib", 4},
        {"DecodeURLComponent", "text", "glib", 2},
    };
    for (const auto& r : rows) {
        std::string base = std::string(r.codec) + "/";
        std::string tail = std::string("/") + r.set;
        std::string peer = base + r.peer + tail;
        Throughput(std::string(r.codec) + " routine, " + r.set + " vs " + r.peer, base + "routine" + tail, peer,
                   Goal::kAtLeast, r.target);
        Throughput(std::string(r.codec) + " core, " + r.set + " vs " + r.peer, base + "core" + tail, peer,
                   Goal::kInfo, 0);
    }
    Throughput("EncodeBase64 routine, random vs memcpy", "EncodeBase64/routine/random", "memcpy/random",
               Goal::kInfo, 0);
    Throughput("EncodeBase64/glib, random vs memcpy", "EncodeBase64/glib/random", "memcpy/random", Goal::kInfo, 0);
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
