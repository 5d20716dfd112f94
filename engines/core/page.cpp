#include "page.h"

#include <glib.h>
#include <gumbo.h>

#include <cstring>
#include <set>

#include "charset.h"
#include "nesting.h"

namespace standin {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

const char* Attribute(const GumboElement& element, const char* name) {
    GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

bool HasRelStylesheet(const GumboElement& link) {
    const char* rel = Attribute(link, "rel");
    if (!rel) return false;
    std::string padded = " ";
    for (const char* c = rel; *c; ++c) padded += IsSpace(*c) ? ' ' : static_cast<char>(g_ascii_tolower(*c));
    padded += ' ';
    return padded.find(" stylesheet ") != std::string::npos;
}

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

// Gumbo takes an HTML 4.01 Transitional or Frameset document type without a system identifier
// for a page of today; browsers show such a page in quirks mode, as the HTML standard says.
bool IsQuirksMode(const GumboDocument& document) {
    if (document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS) return true;
    if (!document.has_doctype || (document.system_identifier && *document.system_identifier)) return false;
    const char* id = document.public_identifier ? document.public_identifier : "";
    for (const char* prefix : {"-//W3C//DTD HTML 4.01 Frameset//", "-//W3C//DTD HTML 4.01 Transitional//"})
        if (g_ascii_strncasecmp(id, prefix, std::strlen(prefix)) == 0) return true;
    return false;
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
    std::string text = CutAtCharacter(DecodePage(bytes, bounded, charset), kMaxPageBytes);
    page->markup_ = LimitNesting(text);
    page->Scan();
    return page;
}

void Page::Scan() {
    if (markup_.empty()) return;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, markup_.data(), markup_.size());
    quirks_ = IsQuirksMode(output->document->v.document);
    std::set<std::pair<std::string, int>> seen;
    auto add = [&](const char* src, ResourceKind kind) {
        if (!src || !*src || !seen.insert({src, static_cast<int>(kind)}).second) return;
        all_.push_back({src, kind});
        if (kind == ResourceKind::Image) images_.push_back({src, kind});
    };
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        switch (element.tag) {
        case GUMBO_TAG_TITLE:
            if (!hasTitle_) {
                hasTitle_ = true;
                title_ = CollapseSpaces(TextOf(node));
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
