/*
 * Measures and draws pages for the litehtml layout engine with Pango and cairo, and hands requests
 * for pictures, stylesheets, elements and the viewport on to a client. A font is chosen once from
 * a CSS family list and travels through litehtml as a handle, which later measuring and drawing
 * calls turn back into a pointer. All text goes through one shared Pango layout, so what LayoutFor
 * returns holds only until its next call. Litehtml's drawing callbacks open with Begin, which
 * saves the cairo state and applies the current clips, and must close with cairo_restore; helpers
 * given a cairo_t directly bypass those clips. Caches for widths, families and pictures are
 * emptied whole at their limits.
 */
#include "container.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace standin {

namespace {

// Words longer than this many bytes are laid out in pieces that may wrap, so that one
// unbreakable word of megabytes is measured and drawn in bounded steps.
const size_t kLongWord = 1024;
// A piece may run a few bytes past this to finish a UTF-8 character, and the last piece of a word
// may be shorter.
const size_t kWordPiece = 64;
// Widths remembered per font before the cache starts again.
const size_t kWidthCacheLimit = 200000;
// Pixels of the pictures' drawing copies kept at most; past it the copies are made again.
const size_t kSurfaceCacheBytes = 64u << 20;
// Larger fonts are drawn this size: Pango takes sizes up to 2 097 151 px but FreeType draws
// at most 65 535 px to the em, and X places nothing beyond 32 767.
const int kMaxFontPixels = 32767;

// Litehtml's channels run from 0 to 255 and cairo's from 0 to 1. Dividing by 255.0 keeps the
// fraction, which an integer division would lose.
void SetColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Lightens (factor above 1) or darkens the colour and leaves its alpha alone. The cap matters when
// lightening: 200 at 1.4 gives 280, which does not fit a byte, so it becomes 255.
litehtml::web_color Shade(const litehtml::web_color& c, double factor) {
    auto scale = [factor](litehtml::byte v) {
        double s = v * factor;
        return static_cast<litehtml::byte>(s > 255 ? 255 : s);
    };
    return litehtml::web_color(scale(c.red), scale(c.green), scale(c.blue), c.alpha);
}

// Only adds the outline to the current path; the caller decides whether to clip to it or fill it.
// With no radius set it is a plain rectangle.
void RoundedRectangle(cairo_t* cr, const litehtml::position& box, const litehtml::border_radiuses& r) {
    double x = box.x, y = box.y, w = box.width, h = box.height;
    if (!r.top_left_x && !r.top_right_x && !r.bottom_left_x && !r.bottom_right_x) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a fresh sub-path cairo would join the current point, if there is one, to the start
    // of the first arc with a stray line.
    cairo_new_sub_path(cr);
    // Clockwise from the top right corner. Cairo's angles grow from the x axis towards positive y,
    // which points down, so -M_PI / 2 is the top of the circle. Each arc is joined to the end of
    // the one before by a straight line, which draws the sides.
    cairo_arc(cr, x + w - r.top_right_x, y + r.top_right_x, r.top_right_x, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r.bottom_right_x, y + h - r.bottom_right_x, r.bottom_right_x, 0, M_PI / 2);
    cairo_arc(cr, x + r.bottom_left_x, y + h - r.bottom_left_x, r.bottom_left_x, M_PI / 2, M_PI);
    cairo_arc(cr, x + r.top_left_x, y + r.top_left_x, r.top_left_x, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Ordinal text of a list item in the style of its list ("3.", "c.", "iv.").
std::string MarkerText(int index, litehtml::list_style_type type) {
    // Letters and roman numerals have no zero: the loops below would add nothing for it and leave
    // a bare ".".
    if (index < 1) index = 1;
    switch (type) {
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin: {
        bool upper = type == litehtml::list_style_type_upper_alpha || type == litehtml::list_style_type_upper_latin;
        std::string text;
        // Counts in base 26 without a zero digit, last letter first, hence the n - 1. For 28, 27 %
        // 26 gives "b" and n becomes 27 / 26 = 1, which puts "a" in front: "ab".
        for (int n = index; n > 0; n = (n - 1) / 26)
            text.insert(text.begin(), static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26));
        return text + ".";
    }
    case litehtml::list_style_type_lower_roman:
    case litehtml::list_style_type_upper_roman: {
        // Kept in falling order, with the subtractive pairs as entries of their own, so that
        // taking the largest value that fits is enough: 1994 gives m, cm, xc, iv.
        static const struct {
            int value;
            const char* digits;
        } kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string text;
        // Capped because thousands are written by repeating "m": an index in the millions would
        // otherwise build a marker of thousands of letters.
        int n = index > 3999 ? 3999 : index;
        for (const auto& r : kRoman)
            for (; n >= r.value; n -= r.value) text += r.digits;
        if (type == litehtml::list_style_type_upper_roman)
            for (char& c : text) c = g_ascii_toupper(c);
        return text + ".";
    }
    // Pads to two digits only: 7 gives "07." and 12 gives "12.".
    case litehtml::list_style_type_decimal_leading_zero: return (index < 10 ? "0" : "") + std::to_string(index) + ".";
    // Styles without a case of their own are numbered in plain digits.
    default: return std::to_string(index) + ".";
    }
}

}  // namespace

// Sets up the one context and layout with which fonts of this container are measured and drawn, so
// widths found during layout agree with what is painted later.
Container::Container(ContainerClient& client) : client_(client) {
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context_, kScreenDpi);
    // Text is measured as browsers measure it: advances and metrics as the font has them, not
    // rounded to whole pixels glyph by glyph (a line of 60 characters would otherwise be some
    // 10 px wider or narrower than in a browser, and wrap elsewhere).
    GdkScreen* screen = gdk_screen_get_default();
    // Without a default screen there are no options to start from and cairo's defaults serve. The
    // screen's options belong to the screen, so a copy is changed, not the original.
    const cairo_font_options_t* screenOptions = screen ? gdk_screen_get_font_options(screen) : nullptr;
    cairo_font_options_t* options = screenOptions ? cairo_font_options_copy(screenOptions) : cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    layout_ = pango_layout_new(context_);
}

// Fonts are not freed here: each handle from create_font has to come back through delete_font.
Container::~Container() {
    ForgetPictures();
    g_object_unref(layout_);
    g_object_unref(context_);
}

// Gives back both things an entry owns, the drawing copy and the reference SurfaceFor took on the
// pixbuf. A surface pointer obtained earlier is not to be used after this unless its holder has a
// reference of its own.
void Container::ForgetPictures() {
    for (auto& entry : surfaces_) {
        cairo_surface_destroy(entry.second);
        g_object_unref(entry.first);
    }
    surfaces_.clear();
    surfaceBytes_ = 0;
}

// The handle returned is a pointer to a new Font, which lives until delete_font. A null face name
// is treated as an empty list, for which FamilyFor gives the standard font.
litehtml::uint_ptr Container::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                          litehtml::font_style italic, unsigned int decoration,
                                          litehtml::font_metrics* fm) {
    Font* font = new Font();
    font->description = pango_font_description_new();
    pango_font_description_set_family(font->description, FamilyFor(faceName ? faceName : "").c_str());
    // An absolute size is in pixels times PANGO_SCALE, so the context's resolution does not scale
    // it again. A size of 0 or less becomes the medium size, and 40000 becomes 32767.
    pango_font_description_set_absolute_size(
        font->description,
        static_cast<double>(size > 0 ? std::min(size, kMaxFontPixels) : kMediumFontPixels) * PANGO_SCALE);
    // Keeps the weight within the range Pango defines, whatever number the stylesheet gave.
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(font->description,
                                     italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->decoration = decoration;

    // A browser's line of text: the font's ascent, descent and line gap each rounded, the gap
    // shared out below and above the text (normal line height is their sum).
    PangoFontMetrics* metrics = pango_context_get_metrics(context_, font->description, nullptr);
    // These are in Pango units, 1024 to the pixel; PANGO_PIXELS rounds them to the nearest pixel.
    int rawAscent = pango_font_metrics_get_ascent(metrics), rawDescent = pango_font_metrics_get_descent(metrics);
    // A font that reports no height, or less than its ascent and descent together, counts as
    // having no gap; a negative one would shrink the line.
    int gap = std::max(0, PANGO_PIXELS(pango_font_metrics_get_height(metrics) - rawAscent - rawDescent));
    // The odd pixel of a gap goes below the text: a gap of 3 adds 1 to the ascent and 2 to the
    // descent, so that together they still add exactly 3.
    int ascent = PANGO_PIXELS(rawAscent) + gap / 2;
    int descent = PANGO_PIXELS(rawDescent) + gap - gap / 2;
    // Pango gives the position as a height above the baseline, normally negative; turned round, it
    // is the number of pixels below it.
    font->underlineOffset = PANGO_PIXELS(-pango_font_metrics_get_underline_position(metrics));
    pango_font_metrics_unref(metrics);
    font->metrics.ascent = ascent;
    font->metrics.descent = descent;
    font->metrics.height = ascent + descent;
    // The x-height is taken from the inked height of a real "x". Where that letter leaves no ink,
    // half the ascent stands in for it.
    PangoLayout* x = LayoutFor(font, "x");
    PangoRectangle ink;
    pango_layout_get_pixel_extents(x, &ink, nullptr);
    font->metrics.x_height = ink.height > 0 ? ink.height : ascent / 2;
    // Asks litehtml to draw the spaces of a decorated font too; otherwise an underline would break
    // off between words.
    font->metrics.draw_spaces = decoration != litehtml::font_decoration_none;
    if (fm) *fm = font->metrics;
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

// Frees what create_font made; a null handle is ignored. The handle, and the widths remembered
// with it, are gone afterwards.
void Container::delete_font(litehtml::uint_ptr hFont) {
    Font* font = reinterpret_cast<Font*>(hFont);
    if (!font) return;
    // LayoutFor tells fonts apart by address. If the pointer stayed, a new Font allocated at the
    // same address would pass for the one already set, and its text would be laid out with the old
    // description.
    if (layoutFont_ == font) layoutFont_ = nullptr;
    pango_font_description_free(font->description);
    delete font;
}

// Points the shared layout at this font and text. The description is set only when the font
// changes, since runs of words usually share one. The layout stays owned by the container: callers
// do not unref it, and must finish with it before anything else measures or draws text.
PangoLayout* Container::LayoutFor(Font* font, const char* text) {
    if (layoutFont_ != font) {
        pango_layout_set_font_description(layout_, font->description);
        layoutFont_ = font;
    }
    pango_layout_set_text(layout_, text, -1);
    return layout_;
}

// Width in whole pixels, remembered per font because layout asks for the same words again and
// again. Null or empty text is 0 wide and is not stored.
int Container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    Font* font = reinterpret_cast<Font*>(hFont);
    if (!font || !text || !*text) return 0;
    auto found = font->widths.find(text);
    if (found != font->widths.end()) return found->second;
    PangoRectangle logical;
    pango_layout_get_extents(LayoutFor(font, text), nullptr, &logical);
    // Rounded once for the whole string, not glyph by glyph, so that errors do not add up along
    // it: 10.5 px becomes 11.
    int width = PANGO_PIXELS(logical.width);
    if (font->widths.size() >= kWidthCacheLimit) font->widths.clear();
    font->widths.emplace(text, width);
    return width;
}

// Paints the text, then its decoration lines in the same colour. The checks come before Begin, so
// that a return from them leaves no saved cairo state behind.
void Container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                          litehtml::web_color color, const litehtml::position& pos) {
    Font* font = reinterpret_cast<Font*>(hFont);
    if (!font || !text || !*text) return;
    cairo_t* cr = Begin(hdc);
    if (!cr) return;
    SetColor(cr, color);
    // The decoration lines are placed from the baseline that ShowText really used, so they follow
    // the text wherever the box puts it.
    int baseline = ShowText(cr, font, text, pos.x, pos);
    // Only the lines of a decorated font need the width.
    int width = font->decoration ? text_width(text, hFont) : 0;
    auto line = [&](int y) {
        cairo_rectangle(cr, pos.x, y, width, 1);
        cairo_fill(cr);
    };
    // At least one pixel below the baseline, even for a font that reports its underline on or
    // above it.
    if (font->decoration & litehtml::font_decoration_underline) line(baseline + std::max(1, font->underlineOffset));
    if (font->decoration & litehtml::font_decoration_linethrough) line(baseline - font->metrics.x_height / 2);
    // The ascent includes its half of the line gap, so this is the top of the text's box when the
    // box is as tall as the font's line.
    if (font->decoration & litehtml::font_decoration_overline) line(baseline - font->metrics.ascent);
    cairo_restore(cr);
}

// Draws from the top left corner of the box, not from a baseline as draw_text does, and cuts off
// what does not fit. An empty box or text draws nothing.
void Container::DrawTextClipped(cairo_t* cr, const std::string& text, litehtml::uint_ptr hFont,
                                litehtml::web_color color, const litehtml::position& box) {
    Font* font = reinterpret_cast<Font*>(hFont);
    if (!cr || !font || text.empty() || box.width <= 0 || box.height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    SetColor(cr, color);
    cairo_move_to(cr, box.x, box.y);
    pango_cairo_show_layout(cr, LayoutFor(font, text.c_str()));
    cairo_restore(cr);
}

// The half pixels put the 1 px line on pixel centres, where it is sharp, and inside the box: for x
// 0 and width 10 it runs from 0.5 to 9.5 and covers exactly 0 to 10.
void Container::DrawBrokenFrame(cairo_t* cr, const litehtml::position& box) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The colour's alpha is not used: the canvas is painted opaque over the whole current clip.
void Container::FillCanvas(cairo_t* cr, litehtml::web_color color) {
    cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_paint(cr);
}

// The boxes are gathered into one path and filled once. Filled one by one, the translucent colour
// would be darker wherever two boxes overlap.
void Container::FillSelection(cairo_t* cr, const std::vector<litehtml::position>& boxes) {
    cairo_set_source_rgba(cr, 0.20, 0.45, 0.90, 0.35);
    for (const litehtml::position& box : boxes) cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_fill(cr);
}

// The ring lies on the pixels just outside each box: for x 10 the left line is centred on 9.5 and
// covers pixel 9, leaving the content uncovered.
void Container::DrawFocusRing(cairo_t* cr, const std::vector<litehtml::position>& boxes) {
    static const double kDash[] = {1.0, 1.0};
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, kDash, 2, 0);
    for (const litehtml::position& box : boxes)
        cairo_rectangle(cr, box.x - 0.5, box.y - 0.5, box.width + 1, box.height + 1);
    cairo_stroke(cr);
}

// There are 72 points to the inch. The product is formed in 64 bits, because a large pt would
// overflow an int, and the result is clamped to what an int holds. The division drops the
// fraction: if kScreenDpi is 96, 10 pt gives 960 / 72 = 13.
int Container::pt_to_px(int pt) const {
    long long px = static_cast<long long>(pt) * kScreenDpi / 72;
    return static_cast<int>(std::clamp<long long>(px, INT_MIN, INT_MAX));
}

int Container::get_default_font_size() const { return kMediumFontPixels; }

// A generic name, which FamilyFor resolves when the font is created.
const litehtml::tchar_t* Container::get_default_font_name() const { return "serif"; }

namespace {

// Families browsers find drawn in the metrics of another font (below).
const char* const kMetricNames[] = {"arial", "helvetica", "times new roman", "times", "courier new", "courier"};

// Fonts drawn in the metrics of another (the same widths and heights), which browsers take
// for the font a page names.
bool MetricCompatible(const std::string& named, const std::string& found) {
    // The comparison is exact, so both names must be given in lower case, as HaveFamily does. The
    // pairs work one way: a page naming Arimo is not served by Arial.
    static const struct {
        const char* named;
        const char* found;
    } kPairs[] = {
        {"arial", "liberation sans"},       {"arial", "arimo"},          {"helvetica", "liberation sans"},
        {"helvetica", "arimo"},             {"times new roman", "liberation serif"},
        {"times new roman", "tinos"},       {"times", "liberation serif"}, {"times", "tinos"},
        {"courier new", "liberation mono"}, {"courier new", "cousine"},  {"courier", "liberation mono"},
        {"courier", "cousine"},
    };
    for (const auto& pair : kPairs)
        if (named == pair.named && found == pair.found) return true;
    return false;
}

// Changes ASCII letters only, so the bytes of a UTF-8 name in another script pass through intact.
std::string Lower(const std::string& text) {
    gchar* lower = g_ascii_strdown(text.c_str(), -1);
    std::string out = lower;
    g_free(lower);
    return out;
}

}  // namespace

// Fontconfig answers an unknown name with some other font, so loading one proves nothing by
// itself: the name of the font that came back is compared. Arial answered by Liberation Sans
// counts as present; a made-up name answered by the same font does not. Answers are remembered by
// lower-case name, so a font installed later may go unnoticed until the cache is emptied.
bool Container::HaveFamily(const std::string& family) {
    std::string key = Lower(family);
    auto known = families_.find(key);
    if (known != families_.end()) return known->second;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_absolute_size(description, kMediumFontPixels * PANGO_SCALE);
    PangoFont* loaded = pango_font_map_load_font(pango_context_get_font_map(context_), context_, description);
    pango_font_description_free(description);
    bool have = false;
    if (loaded) {
        PangoFontDescription* found = pango_font_describe(loaded);
        // This name belongs to the description, so it is copied into `got` before the description
        // is freed.
        const char* name = found ? pango_font_description_get_family(found) : nullptr;
        std::string got = name ? Lower(name) : "";
        have = got == key || MetricCompatible(key, got);
        if (found) pango_font_description_free(found);
        g_object_unref(loaded);
    }
    if (families_.size() > 256) families_.clear();
    families_.emplace(key, have);
    return have;
}

// The layout engine reads the family of the `font` shorthand as its words run together
// ('Times New Roman' arrives as TimesNewRoman): the family the system has, or one drawn in the
// metrics of, whose name is those words with spaces between; "" for none.
std::string Container::SpacedFamily(const std::string& lower) {
    // A name that still has its spaces did not come run together, and HaveFamily has already been
    // asked about it by FamilyFor.
    if (lower.find(' ') != std::string::npos) return "";
    // Listing the system's fonts is slow, so the table is built once, on the first name that needs
    // it, and then kept.
    if (spaced_.empty()) {
        auto add = [this](const std::string& family) {
            std::string key = Lower(family);
            key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
            // Only names with a space are listed: "Times New Roman" under "timesnewroman". When
            // two names share a key, emplace keeps the first, so an installed family goes before
            // an entry of kMetricNames.
            if (family.find(' ') != std::string::npos) spaced_.emplace(key, family);
        };
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_context_get_font_map(context_), &families, &count);
        for (int i = 0; i < count; ++i) add(pango_font_family_get_name(families[i]));
        // Only the array is ours to free; the families in it belong to the font map.
        g_free(families);
        for (const char* named : kMetricNames) add(named);
        spaced_.emplace("", "");  // listed
    }
    auto found = spaced_.find(lower);
    // Being in the table is not enough: the names from kMetricNames are there whether or not the
    // system has a font for them.
    return found != spaced_.end() && HaveFamily(found->second) ? found->second : "";
}

// The family of a font-family list that a browser draws with: the first named family the
// system has (itself, not a stand-in fontconfig would offer, unless one drawn in its metrics),
// a generic family as a browser's defaults resolve it (Times New Roman, Arial, Monospace,
// which fontconfig maps to the fonts installed), else the browser's standard font.
std::string Container::FamilyFor(const std::string& list) {
    // Remembered by the list exactly as written, so a list met again skips the parsing and the
    // font lookups.
    auto known = lists_.find(list);
    if (known != lists_.end()) return known->second;
    std::string chosen;
    size_t at = 0;
    // Takes the names in order until one is chosen. For "Foo, Arial, serif" on a system without
    // Foo, the first pass leaves `chosen` empty and the second settles on Arial if it can be had;
    // serif is never reached. An empty list makes one pass that finds nothing.
    while (chosen.empty() && at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(at, comma - at);
        // Moved on before the name is examined, so that the `continue` for a blank name cannot
        // loop on the same spot. After the last name it is size + 1, which ends the loop.
        at = comma + 1;
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        size_t first = name.find_first_not_of(" \t\n\r\f");
        if (first == std::string::npos) continue;
        name = name.substr(first, name.find_last_not_of(" \t\n\r\f") - first + 1);
        std::string lower = Lower(name);
        // Generic names are taken without asking HaveFamily and left to fontconfig to fill.
        // Cursive, fantasy and inherit choose nothing, so the next name in the list gets its turn.
        if (lower == "serif")
            chosen = "Times New Roman";
        else if (lower == "sans-serif")
            chosen = "Arial";
        else if (lower == "monospace")
            chosen = "Monospace";
        else if (lower == "system-ui")
            chosen = "sans-serif";
        else if (lower != "cursive" && lower != "fantasy" && lower != "inherit")
            chosen = HaveFamily(name) ? name : SpacedFamily(lower);
    }
    if (chosen.empty()) chosen = "Times New Roman";
    if (lists_.size() > 1024) lists_.clear();
    lists_.emplace(list, chosen);
    return chosen;
}

// Shapes are fitted to the marker's box; numbers and letters are drawn as text in the item's font.
void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    cairo_t* cr = Begin(hdc);
    if (!cr) return;
    SetColor(cr, marker.color);
    const litehtml::position& p = marker.pos;
    switch (marker.marker_type) {
    case litehtml::list_style_type_none: break;
    case litehtml::list_style_type_disc:
    case litehtml::list_style_type_circle: {
        double r = std::min(p.width, p.height) / 2.0;
        // Half a pixel less, so that the 1 px outline of a circle stays inside the box: for a box
        // of 8 the radius is 3.5 and the stroke reaches 4. Tiny markers keep their full radius, or
        // they would all but vanish.
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, r > 1 ? r - 0.5 : r, 0, 2 * M_PI);
        if (marker.marker_type == litehtml::list_style_type_disc) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        break;
    }
    case litehtml::list_style_type_square:
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        cairo_fill(cr);
        break;
    default:
        // Without a font there is nothing to draw a number with, and the marker is left out.
        if (marker.font) {
            Font* font = reinterpret_cast<Font*>(marker.font);
            std::string text = MarkerText(marker.index, marker.marker_type);
            // Needed to align the right edge: in a box at x 10 and 30 wide, a text of 12 starts at
            // 28. A text wider than the box sticks out to the left, away from the item.
            int width = text_width(text.c_str(), marker.font);
            // Right-aligned just before the item's text, on the first line's baseline.
            ShowText(cr, font, text.c_str(), p.x + p.width - width, p);
        }
        break;
    }
    cairo_restore(cr);
}

void Container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    if (src && *src) client_.LoadImage(src, baseurl ? baseurl : "");
}

// Cleared first, so that a picture without an address measures 0 by 0 and not whatever `sz` held.
void Container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
    sz.width = sz.height = 0;
    if (src && *src) client_.ImageSize(src, baseurl ? baseurl : "", sz);
}

// Copies the picture once into a cairo surface and reuses it at each repaint. The cache owns the
// surface: callers neither destroy it nor keep it past the next call, which may empty the cache.
cairo_surface_t* Container::SurfaceFor(GdkPixbuf* pixbuf) {
    auto found = surfaces_.find(pixbuf);
    if (found != surfaces_.end()) return found->second;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    // Four bytes a pixel in ARGB32. The sides are widened before multiplying, as the product for a
    // large picture could overflow an int.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Emptied before the new picture is added, so a single picture above the limit is still kept,
    // alone, until the next new one.
    if (surfaceBytes_ + bytes > kSurfaceCacheBytes) ForgetPictures();
    surfaceBytes_ += bytes;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The key is the pixbuf's address. The reference keeps that address from being reused for
    // another picture, which would then be drawn with this one's copy.
    surfaces_[GDK_PIXBUF(g_object_ref(pixbuf))] = surface;
    return surface;
}

// The colour goes down first and the picture over it, both within the rounded clip box.
void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    cairo_t* cr = Begin(hdc);
    if (!cr) return;
    RoundedRectangle(cr, bg.clip_box, bg.border_radius);
    cairo_clip(cr);
    if (bg.color.alpha) {
        SetColor(cr, bg.color);
        cairo_paint(cr);
    }
    GdkPixbuf* pixbuf = bg.image.empty() ? nullptr : client_.ImagePixbuf(bg.image, bg.baseurl);
    if (pixbuf) {
        int natW = gdk_pixbuf_get_width(pixbuf), natH = gdk_pixbuf_get_height(pixbuf);
        // A size of 0 or less means none was worked out, and the picture's own is used. This also
        // keeps zero out of the divisions below.
        double w = bg.image_size.width > 0 ? bg.image_size.width : natW;
        double h = bg.image_size.height > 0 ? bg.image_size.height : natH;
        cairo_surface_t* surface = SurfaceFor(pixbuf);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_matrix_t matrix;
        // A pattern's matrix leads from the page to the picture, the reverse of placing it, and
        // the translation added last is applied first. A picture 100 wide drawn 50 wide at x 20:
        // page x 45 becomes (45 - 20) * 100 / 50 = 50, its middle.
        cairo_matrix_init_scale(&matrix, natW / w, natH / h);
        cairo_matrix_translate(&matrix, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &matrix);
        // At natural size pixels map one to one and need no smoothing; only a scaled picture pays
        // for the better filter.
        cairo_pattern_set_filter(pattern, w == natW && h == natH ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
        const litehtml::position& box = bg.clip_box;
        // CAIRO_EXTEND_REPEAT tiles in both directions, so it is the rectangle that limits the
        // tiling: one picture high for repeat-x, one wide for repeat-y, the whole clip box
        // otherwise.
        switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat: cairo_rectangle(cr, bg.position_x, bg.position_y, w, h); break;
        case litehtml::background_repeat_repeat_x:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, box.x, bg.position_y, box.width, h);
            break;
        case litehtml::background_repeat_repeat_y:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, bg.position_x, box.y, w, box.height);
            break;
        default:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            break;
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        // The context holds its own reference to the pattern as its source, so ours can go.
        cairo_pattern_destroy(pattern);
    }
    cairo_restore(cr);
}

// Each side is a four-cornered shape whose slanted ends meet its neighbours' along the corner
// diagonals, so that sides of different colours or widths join without overlapping.
void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                             const litehtml::position& draw_pos, bool) {
    cairo_t* cr = Begin(hdc);
    if (!cr) return;
    double x = draw_pos.x, y = draw_pos.y, w = draw_pos.width, h = draw_pos.height;
    double l = borders.left.width, t = borders.top.width, r = borders.right.width, b = borders.bottom.width;
    struct Side {
        const litehtml::border& border;
        // Four x, y pairs: the two ends of the outer edge, then those of the inner edge in
        // reverse, so that joining them in order goes round the shape.
        double points[8];
        bool lit;  // top and left: the lit sides of outset and ridge
    };
    // For a box of 100 by 50 at 0, 0 with borders of 2, the top side is (0, 0), (100, 0), (98, 2),
    // (2, 2).
    const Side sides[] = {
        {borders.top, {x, y, x + w, y, x + w - r, y + t, x + l, y + t}, true},
        {borders.right, {x + w, y, x + w, y + h, x + w - r, y + h - b, x + w - r, y + t}, false},
        {borders.bottom, {x + w, y + h, x, y + h, x + l, y + h - b, x + w - r, y + h - b}, false},
        {borders.left, {x, y + h, x, y, x + l, y + t, x + l, y + h - b}, true},
    };
    for (const Side& side : sides) {
        const litehtml::border& border = side.border;
        // An undrawn side still counts in the corners of the others through its width.
        if (border.width <= 0 || border.style == litehtml::border_style_none ||
            border.style == litehtml::border_style_hidden || !border.color.alpha)
            continue;
        litehtml::web_color color = border.color;
        // Light is taken to come from the top left: inset and groove darken the top and left sides
        // and lighten the other two, outset and ridge do the opposite.
        switch (border.style) {
        case litehtml::border_style_inset:
        case litehtml::border_style_groove: color = Shade(color, side.lit ? 0.6 : 1.4); break;
        case litehtml::border_style_outset:
        case litehtml::border_style_ridge: color = Shade(color, side.lit ? 1.4 : 0.6); break;
        default: break;
        }
        SetColor(cr, color);
        const double* p = side.points;
        if (border.style == litehtml::border_style_dotted || border.style == litehtml::border_style_dashed) {
            // Along the middle of the side, in dots or dashes of the border's width.
            double dash = border.style == litehtml::border_style_dotted ? border.width : 3.0 * border.width;
            cairo_set_line_width(cr, border.width);
            // A single length serves for both the dash and the gap: a border of 2 gives dots of 2
            // with gaps of 2, or dashes of 6 with gaps of 6.
            cairo_set_dash(cr, &dash, 1, 0);
            // Corners 0 and 3 are the outer and inner start of the side, 1 and 2 its ends. Halfway
            // between them lies the middle line: for the top side above, from (1, 1) to (99, 1).
            cairo_move_to(cr, (p[0] + p[6]) / 2, (p[1] + p[7]) / 2);
            cairo_line_to(cr, (p[2] + p[4]) / 2, (p[3] + p[5]) / 2);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            continue;
        }
        cairo_move_to(cr, p[0], p[1]);
        for (int i = 2; i < 8; i += 2) cairo_line_to(cr, p[i], p[i + 1]);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    // Stays null when there is nothing to change, and the text is then left as it is.
    gchar* changed = nullptr;
    switch (tt) {
    case litehtml::text_transform_uppercase: changed = g_utf8_strup(text.c_str(), -1); break;
    case litehtml::text_transform_lowercase: changed = g_utf8_strdown(text.c_str(), -1); break;
    case litehtml::text_transform_capitalize:
        // Only the first character is raised, whole even when it takes several bytes. The string
        // is rebuilt because the capital may differ in length, as "ß" becomes "SS". Empty text is
        // passed over, since stepping to the next character would run beyond its end.
        if (!text.empty()) {
            const char* rest = g_utf8_next_char(text.c_str());
            gchar* first = g_utf8_strup(text.c_str(), rest - text.c_str());
            changed = g_strconcat(first, rest, nullptr);
            g_free(first);
        }
        break;
    default: break;
    }
    if (changed) {
        text = changed;
        g_free(changed);
    }
}

void Container::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
    client_.ImportCss(text, url, baseurl);
}

// Draws nothing by itself: the clip takes effect when the next callback calls Begin.
void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
    clips_.push_back(pos);
}

// Removes the clip set last, so calls must nest with set_clip. One call too many does nothing.
void Container::del_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

// A non-null result comes with a saved state, which the caller must restore on every way out. On
// null nothing was saved, and the caller returns without drawing or restoring.
cairo_t* Container::Begin(litehtml::uint_ptr hdc) {
    cairo_t* cr = reinterpret_cast<cairo_t*>(hdc);
    if (cr) {
        cairo_save(cr);
        ApplyClip(cr);
    }
    return cr;
}

// Sets the text by its baseline, measured up from the bottom of the box, and returns that
// baseline. With the bottom at 40 and a descent of 4 it is 36; if the layout's own baseline lies
// 15 px below its top, drawing starts at 21. The division drops fractions, which keeps the text on
// whole pixels vertically.
int Container::ShowText(cairo_t* cr, Font* font, const char* text, int x, const litehtml::position& box) {
    PangoLayout* layout = LayoutFor(font, text);
    int baseline = box.bottom() - font->metrics.descent;
    cairo_move_to(cr, x, baseline - pango_layout_get_baseline(layout) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    return baseline;
}

// Each cairo_clip narrows the one before, so nested clips leave what they have in common: 0 to 100
// and 50 to 150 leave 50 to 100. A clip cannot be widened again except by a restore, which is why
// Begin saves first.
void Container::ApplyClip(cairo_t* cr) {
    for (const litehtml::position& clip : clips_) {
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
    }
}

void Container::get_client_rect(litehtml::position& client) const { client_.ClientRect(client); }

std::shared_ptr<litehtml::element> Container::create_element(const litehtml::tchar_t* tag_name,
                                                             const litehtml::string_map& attributes,
                                                             const std::shared_ptr<litehtml::document>& doc) {
    return client_.CreateElement(tag_name, attributes, doc);
}

void Container::get_media_features(litehtml::media_features& media) const {
    litehtml::position client;
    client_.ClientRect(client);
    media.type = litehtml::media_type_screen;
    media.width = client_.ViewportWidth();
    media.height = client.height;
    GdkScreen* screen = gdk_screen_get_default();
    // Without a default screen the client area stands in for the device.
    media.device_width = screen ? gdk_screen_get_width(screen) : client.width;
    media.device_height = screen ? gdk_screen_get_height(screen) : client.height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = kScreenDpi;
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "en";
    culture = "";
}

// Litehtml's own splitter finds the words and spaces; this only steps between it and on_word to
// cut up overlong words. A word of 1024 bytes goes through whole, while one of 1025 ASCII letters
// becomes 16 pieces of 64 and one of 1.
void Container::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                           const std::function<void(const litehtml::tchar_t*)>& on_space) {
    auto pieces = [&on_word](const litehtml::tchar_t* word) {
        size_t length = std::strlen(word);
        if (length <= kLongWord) {
            on_word(word);
            return;
        }
        std::string piece;
        for (size_t at = 0; at < length;) {
            // The line after this moves the cut past UTF-8 continuation bytes (those of the form
            // 10xxxxxx), so that no character is split between two pieces and each remains valid
            // for Pango.
            size_t end = std::min(length, at + kWordPiece);
            while (end < length && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
            piece.assign(word + at, end - at);
            // The callback needs a terminated string, hence the copy. The buffer is reused for the
            // next piece, so the pointer is good only during the call.
            on_word(piece.c_str());
            at = end;
        }
    };
    litehtml::document_container::split_text(text, pieces, on_space);
}

}  // namespace standin
