#include "nesting.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace standin {

namespace {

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

bool IsVoid(const std::string& name) {
    return OneOf(name,
                 {"area",  "base",   "br",    "col", "embed",    "hr",      "img",   "input",  "link",  "meta",
                  "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen", "image", "isindex"});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(const std::string& name) {
    return OneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

bool ClosesParagraph(const std::string& name) {
    return OneOf(name, {"address",  "article", "aside",  "blockquote", "center", "details", "dir", "div", "dl",
                        "fieldset", "figure",  "footer", "form",       "h1",     "h2",      "h3",  "h4",  "h5",
                        "h6",       "header",  "hr",     "li",         "main",   "menu",    "nav", "ol",  "p",
                        "pre",      "section", "table",  "ul",         "dd",     "dt"});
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
            if (lt == std::string::npos || tokens_ >= maxTokens_) break;
            ++tokens_;
            i = Tag(lt);
        }
        return std::move(out_);
    }

private:
    // Copies the text [from, to), counting its words and white-space characters; stops at
    // the token limit.
    void Text(size_t from, size_t to) {
        size_t at = from;
        bool inWord = false;
        for (; at < to && tokens_ < maxTokens_; ++at) {
            char c = in_[at];
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (space || !inWord) ++tokens_;
            inWord = !space;
        }
        while (at < to && (static_cast<unsigned char>(in_[at]) & 0xC0) == 0x80) ++at;  // not inside a character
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
        bool rawText = IsRawText(name) && !InForeignContent();
        bool keep = StartTag(name, selfClosing);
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
    // page.
    size_t CommentEnd(size_t lt) {
        size_t end = in_.size();
        for (const char* terminator : {"-->", "--!>"}) {
            size_t at = in_.find(terminator, lt + 2);
            if (at != std::string::npos) end = std::min(end, at + std::strlen(terminator));
        }
        out_.append(in_, lt, end - lt);
        return end;
    }

    size_t CopyThrough(size_t from, const char* terminator) {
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

    bool StartTag(const std::string& name, bool selfClosing) {
        ImpliedEnds(name);
        if (IsVoid(name) || selfClosing) return true;  // adds no depth
        bool dropped = Depth() >= maxDepth_;
        stack_.push_back({name, dropped});
        if (!dropped) ++kept_;
        if (IsForeignRoot(name)) ++foreign_;
        return !dropped;
    }

    bool EndTag(const std::string& name) {
        // Look a little way down the stack, as misnested end tags close what they name.
        size_t limit = stack_.size() > 64 ? stack_.size() - 64 : 0;
        for (size_t k = stack_.size(); k > limit; --k) {
            if (stack_[k - 1].name != name) continue;
            bool keep = !stack_[k - 1].dropped;
            while (stack_.size() >= k) Pop();
            return keep;
        }
        return true;  // unmatched: the parser ignores or handles it
    }

    void ImpliedEnds(const std::string& name) {
        if (stack_.empty()) return;
        if (name == "li")
            CloseWithin("li", {"ul", "ol", "menu", "dir"});
        else if (name == "dt" || name == "dd")
            CloseWithin2("dt", "dd", {"dl"});
        else if (name == "tr")
            CloseWithin2("tr", "tr", {"table", "tbody", "thead", "tfoot"}, true);
        else if (name == "td" || name == "th")
            CloseWithin2("td", "th", {"tr", "table"});
        else if (name == "tbody" || name == "thead" || name == "tfoot")
            CloseTableSections();
        else if (name == "option" || name == "optgroup")
            CloseWithin2("option", "option", {"select", "datalist"});
        if (ClosesParagraph(name) && !stack_.empty() && stack_.back().name == "p") Pop();
    }

    void CloseWithin(const char* target, std::initializer_list<const char*> boundaries) {
        CloseWithin2(target, target, boundaries);
    }

    // Pops to and including the nearest `a` or `b` above a boundary; with `cells`, open
    // cells in the way go too (a new row ends the cell and the row before it).
    void CloseWithin2(const char* a, const char* b, std::initializer_list<const char*> boundaries, bool cells = false) {
        size_t limit = stack_.size() > 64 ? stack_.size() - 64 : 0;
        for (size_t k = stack_.size(); k > limit; --k) {
            const std::string& n = stack_[k - 1].name;
            if (n == a || n == b) {
                while (stack_.size() >= k) Pop();
                return;
            }
            if (OneOf(n, boundaries)) return;
            if (!cells && !OneOf(n, {"p", "b", "i", "span", "font", "a", "em", "strong", "small", "big", "u", "tt",
                                     "code", "div", "td", "th"}))
                return;
        }
    }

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

std::string LimitNesting(const std::string& html, int maxDepth, size_t maxTokens) {
    return Limiter(html, maxDepth, maxTokens).Run();
}

std::string CutAtCharacter(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

}  // namespace standin
