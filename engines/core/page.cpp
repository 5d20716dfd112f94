#include "page.h"

#include <glib.h>
#include <gumbo.h>

#include <cstring>
#include <set>

#include "charset.h"
#include "nesting.h"
#include "pagepath.h"

namespace standin {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result points into Gumbo's tree and is valid only until the output is destroyed. Null means
// absent, unlike an empty value.
const char* Attribute(const GumboElement& element, const char* name) {
    GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

// The added spaces at both ends let a word match at the start or end of rel, yet keep
// "stylesheets" from matching.
bool HasRelStylesheet(const GumboElement& link) {
    const char* rel = Attribute(link, "rel");
    if (!rel) return false;
    std::string padded = " ";
    for (const char* c = rel; *c; ++c) padded += IsSpace(*c) ? ' ' : static_cast<char>(g_ascii_tolower(*c));
    padded += ' ';
    return padded.find(" stylesheet ") != std::string::npos;
}

// Uses its own stack instead of recursion, so depth costs heap and not call stack. Children are
// pushed last to first and therefore popped in document order.
std::string TextOf(const GumboNode* node) {
    std::string text;
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            text += n->v.text.text;
        } else if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboVector& children = n->v.element.children;
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
    }
    return text;
}

// The document types that put a page in quirks mode, as the HTML standard lists them (gumbo's
// own test misses them: it takes HTML 3.2 and 4.0 Transitional pages for pages of today).
const char* const kQuirkyPublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//", "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//", "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//", "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//", "-//IETF//DTD HTML 2.0 Strict//", "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//", "-//IETF//DTD HTML 3.0//", "-//IETF//DTD HTML 3.2 Final//", "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//", "-//IETF//DTD HTML Level 0//", "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//", "-//IETF//DTD HTML Level 3//", "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//", "-//IETF//DTD HTML Strict Level 2//", "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//", "-//IETF//DTD HTML//", "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//", "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//", "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//", "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//", "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//", "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//", "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//", "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//", "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//", "-//W3C//DTD HTML 3.2 Draft//", "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//", "-//W3C//DTD HTML 3.2S Draft//", "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//", "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//", "-//W3C//DTD W3 HTML//", "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//", "-//WebTechs//DTD Mozilla HTML//",
};

bool StartsWithNoCase(const char* text, const char* prefix) {
    return g_ascii_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsQuirksMode(const GumboDocument& document) {
    if (document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS) return true;
    if (!document.has_doctype) return false;
    const char* id = document.public_identifier ? document.public_identifier : "";
    const char* system = document.system_identifier ? document.system_identifier : "";
    if (!document.name || g_ascii_strcasecmp(document.name, "html") != 0) return true;
    for (const char* exact : {"-//W3O//DTD W3 HTML Strict 3.0//EN//", "-/W3C/DTD HTML 4.0 Transitional/EN", "HTML"})
        if (g_ascii_strcasecmp(id, exact) == 0) return true;
    if (g_ascii_strcasecmp(system, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") == 0) return true;
    for (const char* prefix : kQuirkyPublicPrefixes)
        if (StartsWithNoCase(id, prefix)) return true;
    // Without a system identifier, HTML 4.01 Transitional and Frameset too.
    return !*system && (StartsWithNoCase(id, "-//W3C//DTD HTML 4.01 Frameset//") ||
                        StartsWithNoCase(id, "-//W3C//DTD HTML 4.01 Transitional//"));
}

// Whether `markup` may hold an element that Scan looks for. The parser makes each from a start
// tag, "<" and the tag's name in any case ("<image" becomes an img); markup that nowhere has
// one of those holds none of them, and is not parsed for them.
bool MayHoldScannedElements(const std::string& markup) {
    static const char* const kNames[] = {"img", "image", "title", "base", "link"};
    const char* at = markup.data();
    const char* const end = at + markup.size();
    while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at))))) {
        ++at;
        for (const char* name : kNames) {
            size_t length = std::strlen(name);
            if (static_cast<size_t>(end - at) >= length && g_ascii_strncasecmp(at, name, length) == 0) return true;
        }
    }
    return false;
}

// How much of `markup` decides its mode: the parser takes it from what comes first that is
// neither white space nor a comment. Through the '>' that ends a document type there (which
// ends it in every state of the tokenizer), or to the white space before anything else; npos
// when a comment (or another "<!" or "<?") comes first, which only the whole parse gets past.
size_t ModePrefix(const std::string& markup) {
    size_t at = markup.find_first_not_of(" \t\n\f\r");
    if (at == std::string::npos) return markup.size();
    if (markup.compare(at, 2, "<!") != 0 && markup.compare(at, 2, "<?") != 0) return at;
    if (markup.size() - at < 9 || g_ascii_strncasecmp(markup.c_str() + at, "<!doctype", 9) != 0)
        return std::string::npos;
    size_t end = markup.find('>', at + 9);
    return end == std::string::npos ? markup.size() : end + 1;
}

}  // namespace

std::string CollapseSpaces(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::unique_ptr<Page> Page::Parse(const char* bytes, size_t length, const std::string& charset) {
    std::unique_ptr<Page> page(new Page());
    // A byte bound first, so that a page of hundreds of megabytes costs no more than one of 16;
    // the limiter then bounds what the layout engine will make of it.
    size_t bounded = length < kMaxPageBytes + 4 ? length : kMaxPageBytes + 4;
    // Decoding can lengthen text, as when a one-byte accented letter becomes two bytes of UTF-8,
    // so the limit on the input does not bound the result and a second cut is needed.
    std::string text = CutAtCharacter(DecodePage(bytes, bounded, charset), kMaxPageBytes);
    page->markup_ = LimitNesting(text);
    page->Scan();
    return page;
}

void Page::Scan() {
    if (markup_.empty()) return;
    // Markup without a tag of those looked for below is parsed only as far as decides its mode.
    size_t prefix = CurrentPagePath() != PagePath::kBefore && !MayHoldScannedElements(markup_)
                        ? ModePrefix(markup_)
                        : std::string::npos;
    if (prefix != std::string::npos) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, markup_.data(), prefix);
        quirks_ = IsQuirksMode(output->document->v.document);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return;
    }
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, markup_.data(), markup_.size());
    quirks_ = IsQuirksMode(output->document->v.document);
    std::set<std::pair<std::string, int>> seen;
    auto add = [&](const char* src, ResourceKind kind) {
        if (!src || !*src || !seen.insert({src, static_cast<int>(kind)}).second) return;
        all_.push_back({src, kind});
        if (kind == ResourceKind::Image) images_.push_back({src, kind});
    };
    bool titleSeen = false;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        switch (element.tag) {
        case GUMBO_TAG_TITLE:
            // The page's first title, once its end tag came: a page that ends inside it (its
            // load stopped, its connection closed) has none, as the engine it stands in for
            // names a title only at its end.
            if (!titleSeen) {
                titleSeen = true;
                hasTitle_ = element.original_end_tag.length > 0;
                if (hasTitle_) title_ = CollapseSpaces(TextOf(node));
            }
            break;
        case GUMBO_TAG_BASE:
            if (!hasBase_ && Attribute(element, "href")) {
                hasBase_ = true;
                base_ = Attribute(element, "href");
            }
            break;
        case GUMBO_TAG_IMG: add(Attribute(element, "src"), ResourceKind::Image); break;
        case GUMBO_TAG_LINK:
            if (HasRelStylesheet(element)) add(Attribute(element, "href"), ResourceKind::Stylesheet);
            break;
        default: break;
        }
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

}  // namespace standin
