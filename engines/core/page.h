// A page as it arrived: its bytes decoded to UTF-8 and bounded (see nesting.h), plus what the
// engines read before laying it out: the title, the base, and the resources to request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "resource.h"

namespace standin {

class Page {
public:
    struct Reference {
        std::string src;  // as written (entities decoded)
        ResourceKind kind;
    };

    // `bytes` may hold anything: any charset, invalid sequences, zero bytes, broken markup.
    // `charset` is the one the transport declared, or empty (see charset.h for the order).
    static std::unique_ptr<Page> Parse(const char* bytes, size_t length, const std::string& charset = "");

    // The decoded, bounded markup that the layout engine reads.
    const std::string& Markup() const { return markup_; }
    // The first <title> of the page, when its end tag is there too.
    bool HasTitle() const { return hasTitle_; }
    const std::string& Title() const { return title_; }
    bool HasBase() const { return hasBase_; }
    const std::string& Base() const { return base_; }
    // Whether browsers show the page in quirks mode (its document type, or none).
    bool Quirks() const { return quirks_; }

    // Distinct resources in document order: every <img src>, and with `stylesheets` also
    // every <link rel="stylesheet" href>.
    const std::vector<Reference>& References(bool stylesheets) const { return stylesheets ? all_ : images_; }

private:
    Page() = default;
    void Scan();

    std::string markup_;
    bool hasTitle_ = false;
    std::string title_;
    bool quirks_ = false;
    bool hasBase_ = false;
    std::string base_;
    std::vector<Reference> all_;
    std::vector<Reference> images_;
};

// Runs of white space as one space, none at either end.
std::string CollapseSpaces(const std::string& text);

}  // namespace standin
