/*
 * Builds a libxml2 tree from the bytes of a page and reads titles, bases and resource references
 * out of it. Parse cleans the bytes to UTF-8, parses them and has scanHead record the title and
 * base once; references walks the tree again on each call. The free functions copy libxml2 strings
 * into std::string, so callers have nothing to release.
 */
#include "page.h"

#include <libxml/parser.h>

#include <set>

#include "utf8.h"

namespace standin {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Visits elements in document order, parent before children, starting with `node` and its
// following siblings. Siblings are looped over and only depth recurses; a null start visits
// nothing.
template <typename Visit>
void Walk(xmlNodePtr node, Visit &visit) {
    for (xmlNodePtr child = node; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        visit(child);
        Walk(child->children, visit);
    }
}

// Padding with spaces makes this a whole-word test: "Alternate StyleSheet" matches, "stylesheets"
// does not.
bool HasRelStylesheet(xmlNodePtr link) {
    std::string rel = " " + Attribute(link, "rel") + " ";
    for (char &c : rel)
        c = g_ascii_tolower(c);
    for (char &c : rel)
        if (IsSpace(c))
            c = ' ';
    return rel.find(" stylesheet ") != std::string::npos;
}

}  // namespace

bool IsElement(xmlNodePtr node, const char *name) {
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

bool HasAttribute(xmlNodePtr node, const char *name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar *>(name)) != nullptr;
}

// A missing attribute and an empty one both give an empty string; HasAttribute tells them apart.
std::string Attribute(xmlNodePtr node, const char *name) {
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return std::string();
    std::string result(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return result;
}

std::string TextContent(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    if (!content)
        return std::string();
    std::string result(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return result;
}

// A space is written only once a later visible character arrives, so "  a \n b " becomes "a b".
std::string CollapseSpaces(const std::string &text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Returns a page even for empty input or a failed parse; doc_ then has no tree and the title and
// base stay unset.
std::unique_ptr<Page> Page::Parse(const char *bytes, size_t length) {
    static bool initialised = false;
    if (!initialised) {
        xmlInitParser();
        initialised = true;
    }
    std::unique_ptr<Page> page(new Page());
    std::string text = SanitizeUtf8(bytes, length);
    if (text.empty())
        return page;
    // The bytes are already UTF-8: a <meta charset> must not make the parser re-decode them.
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                  HTML_PARSE_IGNORE_ENC;
    page->doc_ = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options);
    if (page->doc_)
        page->scanHead();
    return page;
}

Page::~Page() {
    if (doc_)
        xmlFreeDoc(doc_);
}

// Searches the whole tree, not just the head. The first title counts even if it is empty, while a
// base without href is passed over.
void Page::scanHead() {
    auto visit = [this](xmlNodePtr node) {
        if (!hasTitle_ && IsElement(node, "title")) {
            hasTitle_ = true;
            title_ = CollapseSpaces(TextContent(node));
        } else if (!hasBase_ && IsElement(node, "base") && HasAttribute(node, "href")) {
            hasBase_ = true;
            base_ = Attribute(node, "href");
        }
    };
    Walk(root(), visit);
}

std::vector<Page::Reference> Page::references(bool stylesheets) const {
    std::vector<Reference> result;
    // Keyed on the attribute as written plus the kind: "a.png" and "./a.png" both stay, and one
    // address used as image and as stylesheet gives two entries.
    std::set<std::pair<std::string, int>> seen;
    auto add = [&](const std::string &src, ResourceKind kind) {
        if (src.empty() || !seen.insert({src, static_cast<int>(kind)}).second)
            return;
        result.push_back({src, kind});
    };
    auto visit = [&](xmlNodePtr node) {
        if (IsElement(node, "img"))
            add(Attribute(node, "src"), ResourceKind::Image);
        else if (stylesheets && IsElement(node, "link") && HasRelStylesheet(node))
            add(Attribute(node, "href"), ResourceKind::Stylesheet);
    };
    Walk(root(), visit);
    return result;
}

}  // namespace standin
