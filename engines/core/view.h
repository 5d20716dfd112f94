// The rendering shared by the three stand-ins: a page laid out by litehtml and drawn with cairo
// and Pango into a GtkLayout, whose children are the page's form controls. Links, anchors,
// pictures (laid out again as their sizes become known), style sheets, selection and copy,
// keyboard scrolling. The engine that owns a View supplies the resources and decides what a
// link or a submission means (emit a signal, navigate). The View lays out, scrolls and draws
// the page; it owns the page's form controls (a Forms, forms.h) and what the pointer and the
// keyboard do on the page (a Pointer, pointer.h), and tells each what it needs to know.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "container.h"
#include "elements.h"
#include "forms.h"
#include "page.h"
#include "pointer.h"
#include "resource.h"

namespace standin {

class ViewHost {
public:
    // Both may replace the page (and so this view's content) before they return.
    virtual void LinkActivated(const std::string& href, const std::string& target) = 0;
    virtual void FormSubmitted(const Submission& submission) = 0;
    // The resource `src` (as written in the page) of `kind`; the engine asks for it if it has
    // not yet. Null when there is none (an image is then shown broken, a style sheet empty).
    virtual Resource* GetResource(const std::string& src, ResourceKind kind) = 0;
    // The pointer moved onto the link `href`, or off every link (null).
    virtual void LinkHovered(const std::string*) {}

protected:
    ~ViewHost() = default;
};

class View final : private ContainerClient, private ElementClient, private FormsClient, private PointerClient {
public:
    // Pages of more markup than this are taken to need a vertical scroll bar.
    static constexpr size_t kLongPageBytes = 64 * 1024;
    static constexpr size_t kAllShownControls = Forms::kAllShownControls;
    // Sheets read through @import in a row before the rest of the chain is left out (a page's
    // <link> or <style> begins a chain), and sheets read for one page in all.
    static constexpr int kMaxImportDepth = 16;
    static constexpr int kMaxImports = 256;

    explicit View(ViewHost& host);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The GtkLayout; the engine places it in its own widget or a scrolled window.
    GtkWidget* Widget() const { return layout_; }

    // Shows nothing. Unless `notify` is false (the engine's widget is going away), the
    // host hears that no link is under the pointer any more if one was.
    void Clear(bool notify = true);
    void Render(const Page& page);
    // An image's picture or a style sheet's text has arrived (or failed).
    void ResourceFinished(const Resource& resource);

    bool HasAnchor(const std::string& name);
    // Scrolls the element of that id or name to the top, and again after every layout (a sheet
    // or a picture arriving moves it) until the user scrolls.
    bool ScrollToAnchor(const std::string& name);

    // What a user sees and does, for the engines' test hooks. Clicking and key activation go
    // through real GDK events and need a realized widget (key activation a realized toplevel).
    std::string Text();
    int LinkCount() const { return pointer_.LinkCount(); }
    const std::string* LinkHref(int index) const { return pointer_.LinkHref(index); }
    bool ClickLink(const std::string& href) { return pointer_.ClickLink(href); }
    bool KeyActivateLink(const std::string& href) { return pointer_.KeyActivateLink(href); }
    // Clicks `clicks` times in a row (2: a double click) on the first character of the first
    // run of the page's text that holds `text`.
    bool ClickText(const std::string& text, int clicks) { return pointer_.ClickText(text, clicks); }
    // Gives the keyboard focus to the field `name` of form `form`, as a click into it would.
    bool FocusField(int form, const std::string& name);
    int FormCount() const { return forms_.Count(); }
    bool SetField(int form, const std::string& name, const std::string& value);
    bool SetChecked(int form, const std::string& name, const char* value, bool checked);
    bool SubmitForm(int form, const char* buttonName);
    ImageState GetImageState(const Resource& resource, int* width, int* height);
    std::string SelectedText() const { return pointer_.SelectedText(); }
    // Lays out what changed since the last layout now instead of from the main loop.
    void Flush();
    // Layouts made of the page shown.
    int Layouts() const { return layouts_; }

private:
    struct Picture {
        ImageElement* element;
        Resource* resource;
    };
    // What a layout depends on besides the page: the widget's size and the scroll-bar allowance.
    struct Window {
        int width;
        int height;
        int allowance;
        bool operator==(const Window& o) const {
            return width == o.width && height == o.height && allowance == o.allowance;
        }
    };
    struct Import {          // a style sheet read through @import or <link>
        std::string parent;  // the base the layout engine gave for the sheet that named it ("" for the page)
        std::string url;     // the resource's own address
    };

    // ContainerClient
    void ClientRect(litehtml::position& rect) const override;
    int ViewportWidth() const override;
    void LoadImage(const std::string& src, const std::string& baseurl) override;
    void ImageSize(const std::string& src, const std::string& baseurl, litehtml::size& size) override;
    GdkPixbuf* ImagePixbuf(const std::string& src, const std::string& baseurl) override;
    void ImportCss(std::string& text, const std::string& url, std::string& baseurl) override;
    std::shared_ptr<litehtml::element> CreateElement(const char* tag, const litehtml::string_map& attributes,
                                                     const std::shared_ptr<litehtml::document>& doc) override;
    // ElementClient
    ImageState GetImageState(const ImageElement& image) override;
    Container& GetContainer() override { return container_; }
    // FormsClient
    GtkLayout* ControlLayer() const override { return GTK_LAYOUT(layout_); }
    void VisibleRect(litehtml::position& rect) const override { ClientRect(rect); }
    void Submitted(const Submission& submission) override { host_.FormSubmitted(submission); }
    // PointerClient
    GtkWidget* PageWidget() const override { return layout_; }
    const litehtml::document::ptr& Document() const override { return document_; }
    Container& PageContainer() override { return container_; }
    void LayOutNow() override { Flush(); }
    void ScrollPageTo(double y) override { ScrollTo(y); }
    bool ScrollByKey(guint keyval, guint modifiers) override { return ScrollKey(keyval, modifiers); }
    ViewHost& Host() override { return host_; }

    Resource* ResourceFor(const std::string& src, const std::string& baseurl, ResourceKind kind);
    // The addresses of the sheets that lead to the one whose base is `base`, nearest first;
    // at most kMaxImportDepth of them.
    std::vector<std::string> ImportChain(const std::string& base) const;
    void DropDocument();
    // Build and Layout give up the page when memory runs out.
    void Build();
    void BuildUnguarded();
    void GiveUp();
    void Collect();
    void ScheduleLayout();
    void Layout();
    void LayoutUnguarded();
    int LayoutWidth() const;
    int ScrollbarAllowance() const;
    // The vertical scroll bar's width and its spacing in the scrolled window `scrolled`.
    static int BarWidth(GtkWidget* scrolled);
    // The height of the scrolled window the page is in (of the page's widget when none).
    int ScrolledHeight() const;
    Window CurrentWindow() const;
    void WatchScrolling(GtkAdjustment* vertical);
    const litehtml::element* FindAnchor(const std::string& name);
    void ScrollTo(double y);
    // Scrolls as the arrows, the page keys, space, Home and End do.
    bool ScrollKey(guint keyval, guint modifiers);
    void Draw(cairo_t* cr, const GdkRectangle& area);

    static gboolean OnExpose(GtkWidget*, GdkEventExpose* event, gpointer self);
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void OnSizeAllocate(GtkWidget*, GtkAllocation* allocation, gpointer self);
    static void OnAdjustmentSet(GObject*, GParamSpec*, gpointer self);
    static void OnScrolled(GtkAdjustment*, gpointer self);
    static gboolean OnLayoutIdle(gpointer self);

    ViewHost& host_;
    GtkWidget* layout_;
    Container container_;
    litehtml::document::ptr document_;
    std::string markup_;
    bool quirks_ = false;
    bool hasPage_ = false;
    bool needBuild_ = false;
    bool needLayout_ = false;
    bool checkWidth_ = false;  // the widget was given a size: lay out again if its width changed
    guint layoutIdle_ = 0;
    int laidOutWidth_ = -1;
    Window laidOutFor_ = {-1, -1, -1};
    Window before_ = {-1, -1, -1};  // what the layout before the last was for
    bool keepScrollbar_ = false;    // until the page is built again
    int layouts_ = 0;
    std::string pendingAnchor_;     // held until the user scrolls
    bool scrollingSelf_ = false;    // the view moves the page itself: no user scroll
    int nextKey_ = 0;
    std::map<std::string, Picture> pictures_;  // by key
    std::map<std::string, Import> imports_;    // by the base the layout engine got for the sheet
    int importCount_ = 0;
    Forms forms_;
    Pointer pointer_;
    GtkAdjustment* scrolling_ = nullptr;  // the vertical adjustment watched, with a reference
};

}  // namespace standin
