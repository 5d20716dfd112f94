// Elements that the engine makes itself instead of the layout engine's own: pictures that
// show their alternative text when broken, form controls (boxes that a GTK widget covers),
// and elements whose presentational attributes of old pages (bgcolor, cellpadding, align,
// border, ...) the layout engine does not map to styles by itself.
#pragma once

#include <litehtml.h>
#include <litehtml/el_image.h>

#include <string>

#include "resource.h"

namespace standin {

class Container;
class ImageElement;

class ElementClient {
public:
    virtual ImageState GetImageState(const ImageElement& image) = 0;
    virtual Container& GetContainer() = 0;

protected:
    ~ElementClient() = default;
};

// An <img>. Its src attribute is replaced by `key` (the View's name for this one picture), so
// that the size and the pixels the layout engine asks for are this element's own: a broken
// picture is as large as its alternative text.
class ImageElement final : public litehtml::el_image {
public:
    ImageElement(const std::shared_ptr<litehtml::document>& doc, ElementClient& client, std::string key);
    void parse_attributes() override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

    const std::string& Key() const { return key_; }
    const std::string& Src() const { return src_; }
    // The size of the alternative text in this element's font (with its frame).
    litehtml::size AltSize();

private:
    ElementClient& client_;
    std::string key_;
    std::string src_;
    std::string alt_;
};

// A form control: a replaced box of the size its widget asks for, drawn by the widget.
class ControlElement final : public litehtml::el_image {
public:
    ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string key);
    void parse_attributes() override;
    void draw(litehtml::uint_ptr, int, int, const litehtml::position*) override {}
    // A control that shows a line of text (a field, a button, a drop-down list) has that
    // line's baseline on the baseline of the text around it, as in browsers; the others
    // stand on it.
    int get_base_line() override;
    const std::string& Key() const { return key_; }

private:
    std::string key_;
};

// Whether `element` is a `tag` element (any case).
bool IsTag(const litehtml::element* element, const char* tag);
// The nearest element around `element` with that tag, or null.
const litehtml::element* Ancestor(const litehtml::element& element, const char* tag);

// The element for `tag` that maps the presentational attributes the layout engine leaves out,
// or null when the engine's own element does all that is needed.
std::shared_ptr<litehtml::element> NewHintedElement(const std::string& tag,
                                                    const std::shared_ptr<litehtml::document>& doc);

// The attributes of old pages that map to styles (for tests).
using StyleSink = void (*)(void* target, const char* name, const std::string& value);
void MapPresentationalHints(const litehtml::element& element, StyleSink sink, void* target);

}  // namespace standin
