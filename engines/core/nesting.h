// Bounds on what a hostile page can make the parser and the layout engine do. Both recurse
// once per level of element nesting and the HTML parser's scope checks walk the stack of open
// elements, so a page of 100 000 nested elements would overflow the stack or take minutes.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

// Pages are cut at this many bytes (at a character boundary) before they are parsed.
inline constexpr size_t kMaxPageBytes = 16u << 20;
// ... and after this many tags, words and white-space characters: each becomes an element of
// a few hundred bytes in the layout engine, and a 32-bit process has 3 GiB in all.
inline constexpr size_t kMaxTokens = 800000;
// Elements nested deeper than this lose their tags; their text stays where it was.
inline constexpr int kMaxNesting = 400;

// `html` with the start and end tags of elements that open deeper than `maxDepth` removed,
// and cut after `maxTokens` tags, words and white-space characters. The depth is estimated
// with the HTML parser's commonest implied end tags (p, li, dt/dd, table parts, option), so
// ordinary documents pass through byte for byte.
std::string LimitNesting(const std::string& html, int maxDepth = kMaxNesting, size_t maxTokens = kMaxTokens);

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(std::string text, size_t limit);

}  // namespace standin
