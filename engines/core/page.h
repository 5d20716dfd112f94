// A parsed page: libxml2's tolerant HTML parser over the sanitized bytes, plus what the
// engines read before rendering (title, base, the resources to request).
#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>
#include <vector>

#include "resource.h"

namespace standin {

class Page {
public:
    struct Reference {
        std::string src;      // as written (entities decoded by the parser)
        ResourceKind kind;
    };

    // `bytes` may hold anything: invalid UTF-8, zero bytes, broken markup.
    static std::unique_ptr<Page> Parse(const char *bytes, size_t length);
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Null for an empty page.
    xmlNodePtr root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }
    bool hasTitle() const { return hasTitle_; }
    const std::string &title() const { return title_; }
    bool hasBase() const { return hasBase_; }
    const std::string &base() const { return base_; }

    // Distinct resources in document order: every <img src>, and with `stylesheets` also
    // every <link rel="stylesheet" href>.
    std::vector<Reference> references(bool stylesheets) const;

private:
    Page() = default;
    void scanHead();

    xmlDocPtr doc_ = nullptr;
    bool hasTitle_ = false;
    std::string title_;
    bool hasBase_ = false;
    std::string base_;
};

// Helpers on libxml2 nodes shared with the renderer.
bool IsElement(xmlNodePtr node, const char *name);
bool HasAttribute(xmlNodePtr node, const char *name);
std::string Attribute(xmlNodePtr node, const char *name);
std::string TextContent(xmlNodePtr node);
// Runs of white space as one space, none at either end.
std::string CollapseSpaces(const std::string &text);

}  // namespace standin
