// The rendering shared by the three stand-ins: a page laid out in a GtkTextView, with links,
// named anchors, images (GtkImage children updated as their streams finish) and form controls.
// The engine that owns a View supplies the resources and decides what a link or a submission
// means (emit a signal, navigate).
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page.h"
#include "resource.h"

namespace standin {

// Object-data key on a link's text tag: its index in the page's links, plus one.
inline constexpr char kLinkTagKey[] = "standin-link";

struct Submission {
    std::string method;      // "GET", or "POST" when the method attribute starts with "post"
    bool hasAction = false;
    std::string action;      // the action attribute as written
    std::string data;        // application/x-www-form-urlencoded pairs joined by '&'
    std::string target;      // the target attribute
};

class ViewHost {
public:
    // Both may replace the page (and so this view's content) before they return.
    virtual void linkActivated(const std::string &href, const std::string &target) = 0;
    virtual void formSubmitted(const Submission &submission) = 0;
    // The resource that an <img src> shows, or null for none (shown broken).
    virtual Resource *imageResource(const std::string &src) = 0;

protected:
    ~ViewHost() = default;
};

class View {
public:
    explicit View(ViewHost &host);
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    // The GtkTextView; the engine places it in its own widget.
    GtkWidget *widget() const { return textView_; }

    void clear();
    void render(const Page &page);
    // Shows the picture (or the broken mark) in every image of `resource`.
    void resourceFinished(const Resource &resource);

    bool hasAnchor(const std::string &name) const;
    bool scrollToAnchor(const std::string &name);

    // What a user sees and does, for the engines' test hooks. Clicking and key activation go
    // through real GDK events and need a realized widget (key activation a realized toplevel).
    std::string text() const;
    int linkCount() const { return static_cast<int>(links_.size()); }
    const std::string *linkHref(int index) const;
    bool clickLink(const std::string &href);
    bool keyActivateLink(const std::string &href);
    int formCount() const { return static_cast<int>(forms_.size()); }
    bool setField(int form, const std::string &name, const std::string &value);
    bool setChecked(int form, const std::string &name, const char *value, bool checked);
    bool submitForm(int form, const char *buttonName);
    ImageState imageState(const Resource &resource, int *width, int *height) const;

private:
    friend class Renderer;

    enum class ControlKind { Text, Password, Hidden, Checkbox, Radio, TextArea, Select, Submit, Reset, Button };
    struct Control {
        ControlKind kind;
        std::string name;
        std::string value;                 // value attribute (hidden, check boxes, buttons)
        GtkWidget *widget = nullptr;       // entry, toggle, inner text view, combo or button
        bool disabled = false;
        bool initialChecked = false;
        std::string initialText;
        std::vector<std::string> options;  // select: submitted value per item
        int initialIndex = 0;
    };
    struct Form {
        std::string method;
        bool hasAction = false;
        std::string action;
        std::string target;
        std::vector<Control> controls;
    };
    struct Link {
        GtkTextTag *tag;
        std::string href;
        std::string target;
    };
    struct ImageSlot {
        const Resource *resource;
        GtkWidget *image;
        int width;
        int height;
    };

    GtkTextTag *tag(const char *name) const;
    GtkTextTag *indentTag(int level);
    void showImage(const ImageSlot &slot);
    int linkAt(int windowX, int windowY) const;
    bool linkRange(int index, GtkTextIter *start, GtkTextIter *end) const;
    void activateLink(int index);
    bool moveLinkFocus(int direction);
    bool activateFocusedLink();
    void setFocusedLink(int index);
    void updateCursor(int windowX, int windowY);
    void submit(int form, int control);
    void reset(int form);
    std::string encode(const Form &form, int activeControl) const;
    void sizeRules(int width);

    static gboolean OnEventAfter(GtkWidget *, GdkEvent *event, gpointer self);
    static gboolean OnMotion(GtkWidget *, GdkEventMotion *event, gpointer self);
    static gboolean OnKeyPress(GtkWidget *, GdkEventKey *event, gpointer self);
    static void OnSizeAllocate(GtkWidget *, GtkAllocation *allocation, gpointer self);
    static void OnSubmitClicked(GtkWidget *button, gpointer self);
    static void OnResetClicked(GtkWidget *button, gpointer self);
    static void OnEntryActivate(GtkWidget *entry, gpointer self);

    ViewHost &host_;
    GtkWidget *textView_;
    GtkTextBuffer *buffer_;
    GdkCursor *linkCursor_ = nullptr;
    GdkCursor *textCursor_ = nullptr;
    bool overLink_ = false;
    int focusedLink_ = -1;
    int ruleWidth_ = 200;
    std::vector<Link> links_;
    std::map<std::string, GtkTextMark *> anchors_;
    std::vector<ImageSlot> images_;
    std::vector<std::unique_ptr<Form>> forms_;
    std::vector<GtkWidget *> children_;
    std::vector<GtkWidget *> rules_;
    std::vector<GtkTextTag *> indentTags_;
};

}  // namespace standin
