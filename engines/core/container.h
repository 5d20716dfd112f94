// The layout engine's view of the outside world: fonts and text measured with Pango, boxes,
// borders, text and pictures drawn with cairo, and the page's resources and custom elements
// supplied by the View (through ContainerClient).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <litehtml.h>
#include <pango/pangocairo.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin {

// The screen pages are laid out for: its resolution, and the medium text size (of text
// that is only `monospace`, and of the rest), as in browsers.
constexpr int kScreenDpi = 96;
constexpr int kMediumFontPixels = 16;
constexpr int kMediumMonospacePixels = 13;

class ContainerClient {
public:
    // The visible part of the page, in page coordinates.
    virtual void ClientRect(litehtml::position& rect) const = 0;
    // The width media queries see, one for every sheet of the page: the viewport's, its
    // scroll bar included.
    virtual int ViewportWidth() const = 0;
    virtual void LoadImage(const std::string& src, const std::string& baseurl) = 0;
    // The natural size of the picture (0 x 0 while unknown).
    virtual void ImageSize(const std::string& src, const std::string& baseurl, litehtml::size& size) = 0;
    // The decoded picture, or null while there is none to show.
    virtual GdkPixbuf* ImagePixbuf(const std::string& src, const std::string& baseurl) = 0;
    virtual void ImportCss(std::string& text, const std::string& url, std::string& baseurl) = 0;
    virtual std::shared_ptr<litehtml::element> CreateElement(const char* tag, const litehtml::string_map& attributes,
                                                             const std::shared_ptr<litehtml::document>& doc) = 0;

protected:
    ~ContainerClient() = default;
};

class Container final : public litehtml::document_container {
public:
    explicit Container(ContainerClient& client);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Drops the drawing copies of the pictures (made again as they are drawn).
    void ForgetPictures();

    // Used by elements that draw themselves (an image's alternative text).
    void DrawTextClipped(cairo_t* cr, const std::string& text, litehtml::uint_ptr font, litehtml::web_color color,
                         const litehtml::position& box);
    // The frame of a picture that cannot be shown, inside `box`.
    void DrawBrokenFrame(cairo_t* cr, const litehtml::position& box);

    // What the view draws besides the page: the canvas under it, the selection over it and
    // the ring around the focused link's boxes.
    void FillCanvas(cairo_t* cr, litehtml::web_color color);
    void FillSelection(cairo_t* cr, const std::vector<litehtml::position>& boxes);
    void DrawFocusRing(cairo_t* cr, const std::vector<litehtml::position>& boxes);

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

private:
    struct Font {
        PangoFontDescription* description;
        unsigned decoration;
        litehtml::font_metrics metrics;
        int underlineOffset;
        std::unordered_map<std::string, int> widths;
    };

    PangoLayout* LayoutFor(Font* font, const char* text);
    std::string FamilyFor(const std::string& list);
    bool HaveFamily(const std::string& family);
    std::string SpacedFamily(const std::string& lower);
    // The drawing context behind `hdc`, saved and clipped as litehtml asked (each draw
    // call restores it), or null.
    cairo_t* Begin(litehtml::uint_ptr hdc);
    // Draws `text` from x with its baseline where `box`'s line has it; returns the baseline.
    int ShowText(cairo_t* cr, Font* font, const char* text, int x, const litehtml::position& box);
    void ApplyClip(cairo_t* cr);
    cairo_surface_t* SurfaceFor(GdkPixbuf* pixbuf);

    ContainerClient& client_;
    PangoContext* context_;
    PangoLayout* layout_;
    Font* layoutFont_ = nullptr;
    std::vector<litehtml::position> clips_;
    std::map<GdkPixbuf*, cairo_surface_t*> surfaces_;
    std::unordered_map<std::string, bool> families_;  // lower-case family: the system has it
    std::unordered_map<std::string, std::string> spaced_;  // a family's lower-case words run together: the family
    std::unordered_map<std::string, std::string> lists_;  // font-family list: the family drawn
    size_t surfaceBytes_ = 0;
};

}  // namespace standin
