/*
 * Makes the random and text input sets and hands each out through a function-local static, so the
 * first caller pays for building it and for the digest line, and later callers get the same
 * string. Both sets are filled to exactly kDataSize bytes. The order and number of generator draws
 * are part of the data: adding, dropping or moving one Below call shifts what follows and changes
 * the digest, so results before and after are no longer on the same bytes.
 */
#include "bench/common/data.h"

#include <glib.h>

#include <cstdio>

namespace bench {

namespace {

const uint64_t kRandomSeed = 0x5EED0001;
const uint64_t kTextSeed = 0x5EED0002;

const size_t kShortestLine = 20;
const size_t kLongestLine = 100;

const char kOtherWordChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=%&+/~.,;:!?-_'\"()*#@";

void Announce(const char* name, const std::string& bytes) {
    std::printf("data %-12s %zu bytes  sha256 %s\n", name, bytes.size(), Digest(bytes).c_str());
    std::fflush(stdout);
}

unsigned char WordChar(Random& rng) {
    uint32_t r = rng.Below(100);
    // One draw picks the class: 0 to 87 a lower-case letter, 88 to 90 a high byte, 91 to 99 one of
    // the others.
    if (r < 88)
        return static_cast<unsigned char>('a' + rng.Below(26));
    if (r < 91)
        return static_cast<unsigned char>(0xC0 + rng.Below(64));
    // The - 1 keeps the array's closing zero byte out of the text.
    return static_cast<unsigned char>(kOtherWordChars[rng.Below(sizeof kOtherWordChars - 1)]);
}

// One line of `length` characters (CR LF not counted): words, never a separator first,
// never two in a row.
void AppendLine(Random& rng, size_t length, std::string& out) {
    bool afterSeparator = true;
    for (size_t i = 0; i < length; ++i) {
        // The second test keeps a separator off the last place; Below(6) is drawn only when both
        // tests before it hold.
        bool separate = !afterSeparator && i + 1 < length && rng.Below(6) == 0;
        if (separate)
            out += rng.Below(20) == 0 ? '\t' : ' ';
        else
            out += static_cast<char>(WordChar(rng));
        afterSeparator = separate;
    }
    // Overwrites the last word character instead of adding one, so the line keeps its length.
    if (length > 1 && rng.Below(8) == 0)
        out.back() = ' ';  // trailing white space before the line break
    out += "\r\n";
}

std::string MakeText() {
    Random rng(kTextSeed);
    std::string text;
    text.reserve(kDataSize);
    const size_t minRest = kShortestLine + 2;
    while (text.size() < kDataSize) {
        size_t rest = kDataSize - text.size();
        size_t length;
        if (rest <= kLongestLine + 2) {
            length = rest - 2;  // the last line fills the set exactly
        } else {
            length = kShortestLine + rng.Below(kLongestLine - kShortestLine + 1);
            // Example: with 110 bytes left, a length of 100 would leave 8, too few for a line, so
            // it becomes 110 - 2 - 22 = 86 and the last line gets 20 characters.
            if (rest - (length + 2) < minRest)
                length = rest - 2 - minRest;  // leave room for one more full line
        }
        AppendLine(rng, length, text);
    }
    return text;
}

std::string MakeRandom() {
    Random rng(kRandomSeed);
    std::string bytes(kDataSize, '\0');
    // kDataSize is a multiple of 8, so the inner loop stays inside the string.
    for (size_t i = 0; i < kDataSize; i += 8) {
        uint64_t v = rng.Next();
        for (size_t k = 0; k < 8; ++k)
            bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

}  // namespace

uint64_t Random::Next() {
    // Only this addition changes the state, wrapping at 64 bits; the mixing below works on a copy.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const std::string& RandomBytes() {
    static const std::string* bytes = [] {
        // Never deleted, so the returned reference holds until the process ends.
        auto* b = new std::string(MakeRandom());
        Announce("random", *b);
        return b;
    }();
    return *bytes;
}

const std::string& MixedText() {
    static const std::string* text = [] {
        auto* t = new std::string(MakeText());
        Announce("text", *t);
        return t;
    }();
    return *text;
}

std::string Digest(const std::string& bytes) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size());
    std::string result(hex);
    g_free(hex);
    return result;
}

}  // namespace bench
