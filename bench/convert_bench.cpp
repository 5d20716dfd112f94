// ConvertEncoding from ISO-8859-1 to UTF-8 of the 16 MiB text against the raw iconv calls
// it makes: a descriptor opened and closed per conversion, output room of 4 bytes per
// input byte plus 4, one iconv call over the whole input.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/encoding.h"
#include "foundation/string.h"

namespace {

const unsigned long kEncodingISOLatin1 = 0x201;

void ConvertEncodingBench(benchmark::State& state) {
    const std::string& text = bench::MixedText();
    // Two strings with the same bytes, converted in turn: the one-entry cache keyed by
    // storage would otherwise answer every call after the first.
    string a(text.data(), static_cast<unsigned>(text.size()));
    string b(text.data(), static_cast<unsigned>(text.size()));
    a.SetEncoding(kEncodingISOLatin1);
    b.SetEncoding(kEncodingISOLatin1);
    bool flip = false;
    for (auto _ : state) {
        string r = ConvertEncoding(flip ? b : a, kEncodingUTF8);
        if (r.GetEncoding() != kEncodingUTF8) {
            state.SkipWithError("not converted");
            break;
        }
        benchmark::DoNotOptimize(r.CString());
        flip = !flip;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void IconvBench(benchmark::State& state) {
    const std::string& text = bench::MixedText();
    std::string input = text;
    for (auto _ : state) {
        size_t room = 4 * input.size() + 4;
        char* out = static_cast<char*>(std::malloc(room + 2));
        iconv_t cd = iconv_open("UTF8", "ISO_8859-1");
        char* in = &input[0];
        size_t inLeft = input.size();
        char* o = out;
        size_t outLeft = room;
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            state.SkipWithError("iconv failed");
            break;
        }
        *o = 0;
        iconv_close(cd);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(ConvertEncodingBench)->Name("ConvertEncoding/latin1-utf8/text")->Unit(benchmark::kMillisecond);
BENCHMARK(IconvBench)->Name("iconv/latin1-utf8/text")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::Compare({"ConvertEncoding ISO-8859-1 -> UTF-8 vs raw iconv (time)", "ConvertEncoding/latin1-utf8/text",
                    "iconv/latin1-utf8/text", bench::Metric::kMilliseconds, bench::Goal::kAtMost, 1.1});
    return bench::RunBenchmarks(argc, argv);
}
