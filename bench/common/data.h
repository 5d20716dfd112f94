// The benchmark inputs: made from fixed seeds, so every run and every machine measures the
// same bytes. Each set is built once per process and its digest printed the first time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

constexpr size_t kDataSize = 16u << 20;  // 16 MiB

// Seeded splitmix64: the same sequence everywhere, unlike the std:: distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in [0, n), n > 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

private:
    uint64_t state_;
};

// 16 MiB of random bytes (every value, zero included).
const std::string& RandomBytes();

// 16 MiB of text: lines of 20 to 100 characters ending in CR LF, words separated by spaces
// (an occasional tab, and a space before about one line end in eight); of the word
// characters about 88 % are lower-case letters, 3 % bytes 0xC0 to 0xFF and the rest upper
// case, digits and punctuation (among them "=", "%", "&", "+", "/", "~").
const std::string& MixedText();

// SHA-256 of the bytes, in hex.
std::string Digest(const std::string& bytes);

}  // namespace bench
