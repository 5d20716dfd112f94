// What a user does on the page: the pointer over links (hand cursor, hover, click), text
// selection and copy, the keyboard (Tab between links, Enter, copy, select all), and the test
// hooks that drive these through real GDK events. The View owns one Pointer and passes it
// the events of its widget.
#pragma once

#include <gtk/gtk.h>
#include <litehtml.h>

#include <string>
#include <vector>

#include "container.h"

namespace standin {

class ViewHost;

// What the pointer needs of the view it works in.
class PointerClient {
public:
    // The GtkLayout the page is drawn in.
    virtual GtkWidget* PageWidget() const = 0;
    // The page laid out (null when there is none).
    virtual const litehtml::document::ptr& Document() const = 0;
    // Measures text as the page draws it, and draws over the page.
    virtual Container& PageContainer() = 0;
    // Lays out what changed since the last layout now.
    virtual void LayOutNow() = 0;
    virtual void ScrollPageTo(double y) = 0;
    // Scrolls the page as the key `keyval` asks, if it is one that scrolls.
    virtual bool ScrollByKey(guint keyval, guint modifiers) = 0;
    virtual ViewHost& Host() = 0;

protected:
    ~PointerClient() = default;
};

class Pointer {
public:
    explicit Pointer(PointerClient& client) : client_(client) {}
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // The link `element` (an <a> with an href) of the page being built.
    void AddLink(litehtml::element* element);
    // Forgets the page's links, text and selection (the page is built again or gone).
    void Forget();
    // Forgets a button held down.
    void Release() { pressed_ = dragged_ = multiClick_ = false; }
    bool Hovering() const { return hoverLink_ >= 0; }
    // The page was laid out again: where its links and text are now.
    void LaidOut();
    // Draws the selection and the focused link's ring over the part `clip` of the page.
    void DrawOver(cairo_t* cr, const litehtml::position& clip);

    // The layout's events.
    gboolean ButtonPress(GtkWidget* widget, GdkEventButton* event);
    gboolean Motion(GdkEventMotion* event);
    gboolean ButtonRelease(GdkEventButton* event);
    gboolean Leave(GdkEventCrossing* event);
    gboolean KeyPress(GdkEventKey* event);

    // For the engines' test hooks (see View).
    int LinkCount() const { return static_cast<int>(links_.size()); }
    const std::string* LinkHref(int index) const;
    bool ClickLink(const std::string& href);
    bool KeyActivateLink(const std::string& href);
    bool ClickText(const std::string& text, int clicks);
    std::string SelectedText() const;

private:
    struct Link {
        litehtml::element* element;
        std::string href;
        std::string target;
        std::vector<litehtml::position> boxes;  // on the page, after layout
    };
    struct Run {  // a word or space on the page, for selection
        litehtml::element* element;
        litehtml::position box;
        const litehtml::element* block;
    };

    void ComputeLinkBoxes();
    void ComputeRuns();
    int LinkAt(int x, int y) const;
    void ActivateLink(int index);
    bool MoveLinkFocus(int direction);
    void SetFocusedLink(int index);
    void SetHover(int link);
    int RunAt(int x, int y) const;
    void Select(int from, int to);
    // Whole runs from `from` to `to` but for the first `fromByte` bytes of the first and what
    // follows `toByte` in the last.
    void SelectPart(int from, size_t fromByte, int to, size_t toByte);
    // What a double click (a word, or the spaces or the sign under the point) and a triple
    // click (the paragraph: the line of text up to a break or the block's end) select.
    enum class Unit { Word, Paragraph };
    void SelectUnitAt(int x, int y, Unit unit);
    // The byte offset in the run's text of the character under x.
    size_t CharAt(const Run& run, int x);
    // How wide the run draws the first `bytes` bytes of its text.
    int PrefixWidth(const Run& run, size_t bytes);
    // The part of run `i` that the selection covers.
    litehtml::position SelectedBox(int i);
    // The runs either side of `run` that continue its text: the same block, no break between.
    void ParagraphAround(int run, int* first, int* last) const;
    void CopySelection(GdkAtom clipboard) const;

    PointerClient& client_;
    std::vector<Link> links_;
    std::vector<Run> runs_;
    bool runsValid_ = false;
    int hoverLink_ = -1;
    int focusedLink_ = -1;
    int pressLink_ = -1;
    bool pressed_ = false;
    bool dragged_ = false;
    int pressX_ = 0, pressY_ = 0;
    int selectFrom_ = -1, selectTo_ = -1;
    // The selection starts this far into the text of its first run and ends this far into its
    // last (std::string::npos: at the end).
    size_t selectFromByte_ = 0, selectToByte_ = std::string::npos;
    bool multiClick_ = false;  // the button went down for a double or triple click
    GdkCursor* linkCursor_ = nullptr;
};

}  // namespace standin
