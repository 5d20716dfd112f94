#include "nesting.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pagepath.h"

namespace standin {

namespace {

// An element that is still open. `dropped` records that its start tag was left out, so that its
// end tag is left out too.
struct Open {
    std::string name;
    bool dropped;
};

bool IsNameChar(char c) { return g_ascii_isalnum(c) || c == '-' || c == ':' || c == '_'; }

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// What the limiter knows of a tag name: whether the element is void (it adds no depth),
// holds raw text up to its own end tag, or ends an open paragraph, and which open elements its
// start tag ends by itself.
enum : unsigned char { kVoid = 1, kRawText = 2, kClosesParagraph = 4 };
enum class Implied : unsigned char { kNone, kListItem, kDefinition, kRow, kCell, kSection, kOption };
struct TagInfo {
    const char* name;
    unsigned char flags;
    Implied implied;
};

// In the order of strcmp, for a binary search: once per tag, where a walk through the lists
// took most of the time of a page of small table cells.
constexpr TagInfo kTags[] = {
    {"address", kClosesParagraph, Implied::kNone},  {"area", kVoid, Implied::kNone},
    {"article", kClosesParagraph, Implied::kNone},  {"aside", kClosesParagraph, Implied::kNone},
    {"base", kVoid, Implied::kNone},                {"basefont", kVoid, Implied::kNone},
    {"bgsound", kVoid, Implied::kNone},             {"blockquote", kClosesParagraph, Implied::kNone},
    {"br", kVoid, Implied::kNone},                  {"center", kClosesParagraph, Implied::kNone},
    {"col", kVoid, Implied::kNone},                 {"dd", kClosesParagraph, Implied::kDefinition},
    {"details", kClosesParagraph, Implied::kNone},  {"dir", kClosesParagraph, Implied::kNone},
    {"div", kClosesParagraph, Implied::kNone},      {"dl", kClosesParagraph, Implied::kNone},
    {"dt", kClosesParagraph, Implied::kDefinition}, {"embed", kVoid, Implied::kNone},
    {"fieldset", kClosesParagraph, Implied::kNone}, {"figure", kClosesParagraph, Implied::kNone},
    {"footer", kClosesParagraph, Implied::kNone},   {"form", kClosesParagraph, Implied::kNone},
    {"frame", kVoid, Implied::kNone},               {"h1", kClosesParagraph, Implied::kNone},
    {"h2", kClosesParagraph, Implied::kNone},       {"h3", kClosesParagraph, Implied::kNone},
    {"h4", kClosesParagraph, Implied::kNone},       {"h5", kClosesParagraph, Implied::kNone},
    {"h6", kClosesParagraph, Implied::kNone},       {"header", kClosesParagraph, Implied::kNone},
    {"hr", kVoid | kClosesParagraph, Implied::kNone}, {"iframe", kRawText, Implied::kNone},
    {"image", kVoid, Implied::kNone},               {"img", kVoid, Implied::kNone},
    {"input", kVoid, Implied::kNone},               {"isindex", kVoid, Implied::kNone},
    {"keygen", kVoid, Implied::kNone},              {"li", kClosesParagraph, Implied::kListItem},
    {"link", kVoid, Implied::kNone},                {"main", kClosesParagraph, Implied::kNone},
    {"menu", kClosesParagraph, Implied::kNone},     {"meta", kVoid, Implied::kNone},
    {"nav", kClosesParagraph, Implied::kNone},      {"noembed", kRawText, Implied::kNone},
    {"noframes", kRawText, Implied::kNone},         {"ol", kClosesParagraph, Implied::kNone},
    {"optgroup", 0, Implied::kOption},              {"option", 0, Implied::kOption},
    {"p", kClosesParagraph, Implied::kNone},        {"param", kVoid, Implied::kNone},
    {"plaintext", kRawText, Implied::kNone},        {"pre", kClosesParagraph, Implied::kNone},
    {"script", kRawText, Implied::kNone},           {"section", kClosesParagraph, Implied::kNone},
    {"source", kVoid, Implied::kNone},              {"style", kRawText, Implied::kNone},
    {"table", kClosesParagraph, Implied::kNone},    {"tbody", 0, Implied::kSection},
    {"td", 0, Implied::kCell},                      {"textarea", kRawText, Implied::kNone},
    {"tfoot", 0, Implied::kSection},                {"th", 0, Implied::kCell},
    {"thead", 0, Implied::kSection},                {"title", kRawText, Implied::kNone},
    {"tr", 0, Implied::kRow},                       {"track", kVoid, Implied::kNone},
    {"ul", kClosesParagraph, Implied::kNone},       {"wbr", kVoid, Implied::kNone},
    {"xmp", kRawText, Implied::kNone},
};

constexpr bool Before(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}
constexpr bool InSearchOrder() {
    for (size_t i = 1; i < sizeof kTags / sizeof *kTags; ++i)
        if (!Before(kTags[i - 1].name, kTags[i].name)) return false;
    return true;
}
static_assert(InSearchOrder(), "kTags must stay in strcmp order");

constexpr TagInfo kOtherTag = {"", 0, Implied::kNone};

const TagInfo& InfoOf(const std::string& name) {
    const TagInfo* end = kTags + sizeof kTags / sizeof *kTags;
    if (CurrentPagePath() == PagePath::kBefore) {  // as the lists were searched, entry after entry
        for (const TagInfo* t = kTags; t != end; ++t)
            if (name == t->name) return *t;
        return kOtherTag;
    }
    const TagInfo* found = std::lower_bound(
        kTags, end, name, [](const TagInfo& t, const std::string& n) { return std::strcmp(t.name, n.c_str()) < 0; });
    return found != end && name == found->name ? *found : kOtherTag;
}

class Limiter {
public:
    Limiter(const std::string& html, int maxDepth, size_t maxTokens)
        : in_(html), maxDepth_(maxDepth), maxTokens_(maxTokens) {
        out_.reserve(html.size());
    }

    std::string Run() {
        size_t i = 0;
        while (i < in_.size() && tokens_ < maxTokens_) {
            size_t lt = in_.find('<', i);
            size_t end = lt == std::string::npos ? in_.size() : lt;
            Text(i, end);
            // Text() may have used up the last token in front of this tag, and then the tag is not
            // copied.
            if (lt == std::string::npos || tokens_ >= maxTokens_) break;
            // A tag, a comment or a lone "<" costs one token, whatever its length.
            ++tokens_;
            i = Tag(lt);
        }
        return std::move(out_);
    }

private:
    // Copies the text [from, to), counting its words and white-space characters; stops at
    // the token limit.
    void Text(size_t from, size_t to) {
        // Each word counts once and each white-space character counts by itself: "ab", two spaces
        // and "cd" make 4 tokens.
        size_t at = from;
        bool inWord = false;
        for (; at < to && tokens_ < maxTokens_; ++at) {
            char c = in_[at];
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (space || !inWord) ++tokens_;
            inWord = !space;
        }
        while (at < to && (static_cast<unsigned char>(in_[at]) & 0xC0) == 0x80) ++at;  // not inside a character
        // If the limit fell inside a UTF-8 character, `at` has been moved past its remaining
        // bytes, so the output never ends in half a character.
        out_.append(in_, from, at - from);
    }

    // Handles the markup at `lt`; returns where the text after it starts.
    size_t Tag(size_t lt) {
        if (in_.compare(lt, 4, "<!--") == 0) return CommentEnd(lt);
        if (lt + 1 < in_.size() && (in_[lt + 1] == '!' || in_[lt + 1] == '?')) return CopyThrough(lt, ">");
        bool end = lt + 1 < in_.size() && in_[lt + 1] == '/';
        size_t nameStart = lt + (end ? 2 : 1);
        size_t nameEnd = nameStart;
        while (nameEnd < in_.size() && IsNameChar(in_[nameEnd])) ++nameEnd;
        if (nameEnd == nameStart || !g_ascii_isalpha(in_[nameStart])) {
            out_ += '<';  // not a tag: text
            return lt + 1;
        }
        std::string name = in_.substr(nameStart, nameEnd - nameStart);
        for (char& c : name) c = g_ascii_tolower(c);
        size_t close = TagEnd(nameEnd);
        bool selfClosing = close > 1 && in_[close - 1] == '>' && in_[close - 2] == '/';
        if (end) {
            if (EndTag(name)) out_.append(in_, lt, close - lt);
            return close;
        }
        // Raw text only where the parser makes it: an element whose start tag goes here, or one
        // in SVG or MathML (where style and title hold elements), has markup for content.
        const TagInfo& info = InfoOf(name);
        bool rawText = (info.flags & kRawText) && !InForeignContent();
        bool keep = StartTag(name, info, selfClosing);
        if (keep) out_.append(in_, lt, close - lt);
        if (rawText && keep) return RawText(close, name);
        return close;
    }

    // Past the '>' that ends the tag whose name ends at `i`, read as the HTML tokenizer reads
    // a tag: a quote opens a value only where a value starts (after '=' and any spaces); one
    // anywhere else is part of a name or value and hides nothing.
    size_t TagEnd(size_t i) const {
        enum { kBeforeName, kName, kAfterName, kBeforeValue, kUnquoted } state = kBeforeName;
        for (; i < in_.size(); ++i) {
            char c = in_[i];
            if (c == '>') return i + 1;
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            switch (state) {
            case kBeforeName:
                if (!space && c != '/') state = kName;
                break;
            case kName:
            case kAfterName:
                if (c == '=')
                    state = kBeforeValue;
                else if (c == '/')
                    state = kBeforeName;
                else if (space)
                    state = kAfterName;
                else
                    state = kName;
                break;
            case kBeforeValue:
                if (space) break;
                if (c == '"' || c == '\'') {
                    size_t closing = in_.find(c, i + 1);
                    if (closing == std::string::npos) return in_.size();
                    i = closing;
                    state = kBeforeName;
                } else {
                    state = kUnquoted;
                }
                break;
            case kUnquoted:
                if (space) state = kBeforeName;
                break;
            }
        }
        return in_.size();
    }

    // A comment ends at the first "-->" or "--!>" (the two the tokenizer takes), or with the
    // page. One pass to whichever comes first: looking for each through the rest of the page
    // made a page of many comments, with no "--!>" in it, quadratic.
    size_t CommentEnd(size_t lt) {
        size_t end = in_.size();
        for (size_t at = in_.find("--", lt + 2); at != std::string::npos; at = in_.find("--", at + 1)) {
            if (in_.compare(at + 2, 1, ">") == 0) {
                end = at + 3;
                break;
            }
            if (in_.compare(at + 2, 2, "!>") == 0) {
                end = at + 4;
                break;
            }
        }
        out_.append(in_, lt, end - lt);
        return end;
    }

    size_t CopyThrough(size_t from, const char* terminator) {
        // Starts two bytes in, so that "<!-->" is a whole comment by itself: its "-->" begins
        // right after "<!".
        size_t end = in_.find(terminator, from + 2);
        end = end == std::string::npos ? in_.size() : end + std::strlen(terminator);
        out_.append(in_, from, end - from);
        return end;
    }

    // The text of a raw-text element, copied through its end tag.
    size_t RawText(size_t from, const std::string& name) {
        std::string closing = "</" + name;
        size_t at = from;
        while (true) {
            at = in_.find("</", at);
            if (at == std::string::npos || g_ascii_strncasecmp(in_.c_str() + at, closing.c_str(), closing.size()) == 0)
                break;
            at += 2;
        }
        size_t textEnd = at == std::string::npos ? in_.size() : at;
        out_.append(in_, from, textEnd - from);
        if (at == std::string::npos) return in_.size();
        size_t close = TagEnd(at + closing.size());
        out_.append(in_, at, close - at);
        PopTo(name);
        return close;
    }

    bool StartTag(const std::string& name, const TagInfo& info, bool selfClosing) {
        ImpliedEnds(info);
        if ((info.flags & kVoid) || selfClosing) return true;  // adds no depth
        bool dropped = Depth() >= maxDepth_;
        stack_.push_back({name, dropped});
        if (!dropped) ++kept_;
        if (IsForeignRoot(name)) ++foreign_;
        return !dropped;
    }

    bool EndTag(const std::string& name) {
        // Look a little way down the stack, as misnested end tags close what they name.
        size_t limit = stack_.size() > 64 ? stack_.size() - 64 : 0;
        // Looks at no more than the 64 innermost entries, which bounds the search for each end tag
        // on a very deep stack.
        for (size_t k = stack_.size(); k > limit; --k) {
            if (stack_[k - 1].name != name) continue;
            // Read before the loop below removes the entry.
            bool keep = !stack_[k - 1].dropped;
            while (stack_.size() >= k) Pop();
            return keep;
        }
        return true;  // unmatched: the parser ignores or handles it
    }

    void ImpliedEnds(const TagInfo& info) {
        if (stack_.empty()) return;
        switch (info.implied) {
        case Implied::kListItem: CloseWithin("li", {"ul", "ol", "menu", "dir"}); break;
        case Implied::kDefinition: CloseWithin2("dt", "dd", {"dl"}); break;
        case Implied::kRow: CloseWithin2("tr", "tr", {"table", "tbody", "thead", "tfoot"}, true); break;
        case Implied::kCell: CloseWithin2("td", "th", {"tr", "table"}); break;
        case Implied::kSection: CloseTableSections(); break;
        case Implied::kOption: CloseWithin2("option", "option", {"select", "datalist"}); break;
        case Implied::kNone: break;
        }
        if ((info.flags & kClosesParagraph) && !stack_.empty() && stack_.back().name == "p") Pop();
    }

    void CloseWithin(const char* target, std::initializer_list<const char*> boundaries) {
        CloseWithin2(target, target, boundaries);
    }

    // Pops to and including the nearest `a` or `b` above a boundary; with `cells`, open
    // cells in the way go too (a new row ends the cell and the row before it).
    void CloseWithin2(const char* a, const char* b, std::initializer_list<const char*> boundaries, bool cells = false) {
        // The same limit of 64 entries as in EndTag().
        size_t limit = stack_.size() > 64 ? stack_.size() - 64 : 0;
        for (size_t k = stack_.size(); k > limit; --k) {
            const std::string& n = stack_[k - 1].name;
            // Everything above the match goes with it. For "<tr><td>x<tr>" the search passes the
            // cell, finds the row and pops both.
            if (n == a || n == b) {
                while (stack_.size() >= k) Pop();
                return;
            }
            // A boundary protects the outer structure: an <li> in a nested <ul> must not close the
            // item that holds this list.
            if (OneOf(n, boundaries)) return;
            // Without `cells`, only the elements listed here may be passed over; any other one
            // stops the search and nothing is popped.
            if (!cells && !OneOf(n, {"p", "b", "i", "span", "font", "a", "em", "strong", "small", "big", "u", "tt",
                                     "code", "div", "td", "th"}))
                return;
        }
    }

    // A new table section ends the one before it, along with its open rows and cells. The search
    // stops at the nearest table, so a nested table leaves the sections of the outer one alone.
    void CloseTableSections() {
        size_t limit = stack_.size() > 64 ? stack_.size() - 64 : 0;
        for (size_t k = stack_.size(); k > limit; --k) {
            const std::string& n = stack_[k - 1].name;
            if (n == "table") return;
            if (n == "tbody" || n == "thead" || n == "tfoot") {
                while (stack_.size() >= k) Pop();
                return;
            }
        }
    }

    // Pops only if the name is on top, because a self-closed start tag has pushed nothing.
    void PopTo(const std::string& name) {
        if (!stack_.empty() && stack_.back().name == name) Pop();
    }

    void Pop() {
        if (!stack_.back().dropped) --kept_;
        if (IsForeignRoot(stack_.back().name)) --foreign_;
        stack_.pop_back();
    }

    int Depth() const { return kept_; }

    static bool IsForeignRoot(const std::string& name) { return name == "svg" || name == "math"; }
    bool InForeignContent() const { return foreign_ > 0; }

    const std::string& in_;
    int maxDepth_;
    size_t maxTokens_;
    size_t tokens_ = 0;
    std::string out_;
    std::vector<Open> stack_;
    int kept_ = 0;
    int foreign_ = 0;  // open svg and math elements
};

}  // namespace

// The output can end with elements still open when the token limit stops the copy.
std::string LimitNesting(const std::string& html, int maxDepth, size_t maxTokens) {
    return Limiter(html, maxDepth, maxTokens).Run();
}

// Cuts to at most `limit` bytes without splitting a UTF-8 character. Bytes of the form 10xxxxxx
// continue a character, so the cut moves back to where it begins. An "a" followed by a two-byte
// letter, cut at 2, would split the letter; the result is "a".
std::string CutAtCharacter(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

}  // namespace standin
