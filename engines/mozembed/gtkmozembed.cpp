// Gecko embedding stand-in: the GtkMozEmbed widget. It fetches pages itself, keeps its own
// session history and reports a load as the real widget does:
//   "open_uri" (may refuse) -> "net_start" -> "location" -> "progress" -> "title" -> "net_stop".
// Fetching runs in the main loop through the shared session; every signal comes from it too.
#include "standin/gtkmozembed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/page.h"
#include "core/url.h"
#include "core/view.h"
#include "fetcher.h"

namespace {

using standin::Page;
using standin::Resource;

// Index into gSignals; LAST_SIGNAL is no signal but the size of that array, so a new entry goes
// before it and needs its own g_signal_new in gtk_moz_embed_class_init.
enum { LOCATION, TITLE, PROGRESS, NET_START, NET_STOP, NEW_WINDOW, VISIBILITY, OPEN_URI, LINK_MESSAGE, LAST_SIGNAL };
// Filled once by class_init, which GObject runs before the first widget exists, so the ids are
// valid wherever an Embed emits.
guint gSignals[LAST_SIGNAL];

bool EqualsIgnoringCase(const std::string& a, const char* b) { return g_ascii_strcasecmp(a.c_str(), b) == 0; }

// malloc'd copies: the embedder frees them with free().
char* MallocCopy(const std::string& text) {
    // size() + 1 takes the terminating NUL along. When malloc fails the caller gets null, which
    // the getters pass on.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string EscapeText(const std::string& text) {
    // The result goes both into element text and into the quoted src attribute of the image page,
    // so it matters that GLib escapes quotes as well as "<" and "&".
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(escaped);
    g_free(escaped);
    return result;
}

// How a response of this type is shown: "text/html", "text/plain", an image type, or empty
// when the browser would not show it at all.
std::string ShownAs(const std::string& contentType) {
    // A response that names no type is taken for HTML, and XHTML goes through the same parser. Any
    // other type not listed on the next line gives an empty string, which makes Arrived refuse the
    // body.
    if (contentType.empty() || contentType == "text/html" || contentType == "application/xhtml+xml") return "text/html";
    if (contentType == "text/plain" || g_str_has_prefix(contentType.c_str(), "image/")) return contentType;
    return std::string();
}

// The "progress" signal carries gint values, so a length that does not fit becomes -1, the same as
// an unknown one: 5000 stays 5000, while 3000000000 gives -1.
gint ProgressValue(long long value) { return value >= 0 && value <= G_MAXINT32 ? static_cast<gint>(value) : -1; }

// The name a browser gives an image shown on its own: the last segment of its path, else
// its host, else the URL.
std::string ImageName(const std::string& url) {
    standin::Url parsed;
    standin::ParseUrl(url, parsed);
    // "/pics/cat%20one.png" gives "cat one.png". Without a slash rfind returns npos, and npos + 1
    // wraps to 0, so the whole path is taken. A path ending in a slash leaves an empty name, and
    // the host steps in.
    std::string name = standin::PercentDecode(parsed.path.substr(parsed.path.rfind('/') + 1));
    if (name.empty()) name = parsed.host.empty() ? url : parsed.host;
    return name;
}

// Its title once the page's own decode of the picture is done: "name.png (PNG Image, 24 ×
// 24 pixels)", or the name alone when the picture did not decode.
std::string ImageTitle(const std::string& name, const Resource& picture) {
    // A picture that failed, or whose format is not known, has no size worth printing. The caller
    // must have finished the resource first, otherwise its state is not yet Shown.
    if (picture.State() != standin::ImageState::Shown || picture.Format().empty()) return name;
    gchar* upper = g_ascii_strup(picture.Format().c_str(), -1);
    std::string title = name + " (" + upper + " Image, " + std::to_string(picture.NaturalWidth()) + " \u00d7 " +
                        std::to_string(picture.NaturalHeight()) + " pixels)";
    g_free(upper);
    return title;
}

// The engine behind one widget, created in gtk_moz_embed_init, kept in the widget's data pointer
// and deleted in finalize. A load runs Navigate, Arrived, Received, Fetched, ShowArrived,
// FetchImages, Finish; a stream joins that path at Show through CloseStream. Each load is known by
// the value of loadId_ when it began. Signal handlers may start another load, stop this one or
// destroy the widget, so the steps test Current(id) after emitting before they touch the load
// again.
class Embed final : public standin::ViewHost, public standin::ResourceOwner {
public:
    explicit Embed(GtkMozEmbed* widget);
    ~Embed();

    GtkWidget* Scrolled() const { return scrolled_; }
    standin::View& View() { return view_; }
    const std::vector<std::shared_ptr<Resource>>& Resources() const { return resources_; }

    void LoadUrl(const char* url);
    void Realized();
    void Stop();
    void Dispose();
    bool HasTitle() const { return hasTitle_; }
    const std::string& Title() const { return title_; }
    bool HasLocation() const { return hasLocation_; }
    const std::string& Location() const { return location_; }
    const std::string& Charset() const { return charset_; }
    void SetChromeMask(guint32 mask) { chromeMask_ = mask; }
    guint32 ChromeMask() const { return chromeMask_; }
    void SetOpenUriOnLoad(bool emit) { openUriOnLoad_ = emit; }
    bool Loading() const { return loading_; }

    void OpenStream(const char* baseUri, const char* mimeType);
    void AppendData(const char* data, size_t length);
    void CloseStream();
    bool StreamOpen() const { return streamOpen_; }

    // historyIndex_ is -1 while the history is empty, so both tests are false then: -1 > 0 fails,
    // and -1 + 1 < 0 fails.
    bool CanGoBack() const { return historyIndex_ > 0; }
    bool CanGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
    void GoBack() {
        // The index moves only when the response's head arrives (Record), so a move that fails
        // leaves the history where it was. GetRequest takes its own copy of the URL, so later
        // changes to history_ do not reach the request.
        if (CanGoBack()) Navigate(mozembed::GetRequest(history_[historyIndex_ - 1]), historyIndex_ - 1);
    }
    void GoForward() {
        if (CanGoForward()) Navigate(mozembed::GetRequest(history_[historyIndex_ + 1]), historyIndex_ + 1);
    }
    const std::vector<std::string>& History() const { return history_; }
    int HistoryIndex() const { return historyIndex_; }

    bool EmitOpenUri(const std::string& uri);
    GtkMozEmbed* EmitNewWindow(guint32 mask);

    void LinkActivated(const std::string& href, const std::string& target) override;
    void FormSubmitted(const standin::Submission& submission) override;
    Resource* GetResource(const std::string& src, standin::ResourceKind kind) override;
    void LinkHovered(const std::string* href) override;
    const std::string& LinkMessage() const { return linkMessage_; }
    // A finished resource is handed on to the view, whether it came in, failed or was refused.
    void ResourceFinished(Resource& resource) override { view_.ResourceFinished(resource); }

private:
    // Stands in for a history index where the load is a new entry; real targets are 0 or more.
    static const int kAddToHistory = -1;

    void Navigate(const mozembed::FetchRequest& request, int historyTarget);
    bool Arrived(unsigned id, const mozembed::FetchResult& head, int historyTarget);
    void Received(unsigned id, const char* data, size_t length, size_t total);
    void ReportProgress(size_t cur);
    void Fetched(unsigned id, mozembed::FetchResult& result);
    void ShowArrived(unsigned id);
    void Show(const std::string& bytes, const std::string& url, const std::string& mimeType,
              const std::string& charset);
    void FetchImages(unsigned id);
    bool MayOpen(const std::string& uri) const;
    void FetchResource(unsigned id, const std::vector<std::shared_ptr<Resource>>& group);
    void Finish(unsigned id);
    void EndLoad();
    void SetLocation(const std::string& url);
    void Record(const std::string& url, int historyTarget);
    // False once another load, a stop or Dispose has come between. Callbacks and code after a
    // signal use it to drop work that belongs to an earlier load.
    bool Current(unsigned id) const { return id == loadId_ && !disposed_; }
    void OpenInNewWindow(const std::string& url);
    std::string PageBase() const;

    // Not a counted reference, as the widget owns this object. Methods that go on after a signal
    // therefore hold a g_object_ref of their own; without it a handler that drops the last
    // reference would delete the Embed under them.
    GtkMozEmbed* widget_;
    GtkWidget* scrolled_;
    // Declared before page_ and resources_, so it is constructed ahead of them and destroyed after
    // them; Dispose clears it while they still exist.
    standin::View view_;
    std::unique_ptr<Page> page_;
    // Shared with the handlers of the running fetches, which hold their group of resources
    // themselves. GetResource gives the view plain pointers to these objects, so the view is
    // cleared before the list is dropped.
    std::vector<std::shared_ptr<Resource>> resources_;
    // The address of the page shown, which links resolve against. It can differ from location_:
    // that one moves on as soon as a new head arrives, or on a jump to an anchor.
    std::string pageUrl_;
    bool hasLocation_ = false;
    std::string location_;
    bool hasTitle_ = false;
    std::string title_;
    std::vector<std::string> history_;
    int historyIndex_ = -1;
    guint32 chromeMask_ = 0;
    bool openUriOnLoad_ = true;
    // Set while a URL given before realization waits in pendingUrl_. pendingIdle_ is the main loop
    // source that will load it, 0 when none is scheduled.
    bool hasPending_ = false;
    std::string pendingUrl_;
    guint pendingIdle_ = 0;
    // Raised by EndLoad and Dispose, not by a normal Finish, so a finished load stays the current
    // one until something replaces or stops it.
    unsigned loadId_ = 0;
    // True from "net_start" to "net_stop". Whoever clears it emits "net_stop", which is why a load
    // gets that signal once, whether it ends by Finish or by EndLoad.
    bool loading_ = false;
    std::unique_ptr<mozembed::Fetch> pageFetch_;
    std::vector<std::unique_ptr<mozembed::Fetch>> resourceFetches_;
    // Counts URLs still being fetched for the page, not resources, since several resources may
    // share one fetch.
    int resourcesLeft_ = 0;
    // The page on its way: its head has come (location set), its bytes are arriving.
    bool committed_ = false;
    std::string arrivingUrl_;
    std::string arrivingType_;
    std::string arrivingCharset_;
    std::string arrivingBytes_;
    gint progressMax_ = -1;
    // The byte count last reported, -1 when nothing has been reported for this page; it keeps
    // Fetched from repeating the final value.
    long long progressShown_ = -1;
    // The charset named by the HTTP response of the page shown; empty when it named none and for
    // pages from a stream.
    std::string charset_;
    bool streamOpen_ = false;
    std::string streamBase_;
    std::string streamMime_;
    std::string streamBytes_;
    // Set first thing in Dispose, which may be called more than once, and makes Current false for
    // good.
    bool disposed_ = false;
    bool fetching_ = false;  // the page's resources are being fetched
    std::string linkMessage_;
};

Embed* Impl(GtkMozEmbed* embed) { return static_cast<Embed*>(embed->data); }

Embed::Embed(GtkMozEmbed* widget) : widget_(widget), view_(*this) {
    scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // The scrolled window takes ownership of the view's widget, and gtk_moz_embed_init in turn
    // puts the scrolled window into the embedding widget.
    gtk_container_add(GTK_CONTAINER(scrolled_), view_.Widget());
    gtk_widget_show(scrolled_);
}

Embed::~Embed() { Dispose(); }

void Embed::Dispose() {
    // Called from the GObject dispose, which can run repeatedly, and again from the destructor;
    // the work is done once.
    if (disposed_) return;
    disposed_ = true;
    ++loadId_;
    // The idle callback holds a plain pointer to this object, so it must not outlive it.
    if (pendingIdle_) g_source_remove(pendingIdle_);
    pendingIdle_ = 0;
    // Destroying the fetches ends their handlers, which also capture this. No "net_stop" is sent
    // here, unlike in EndLoad, since the widget is going away.
    pageFetch_.reset();
    resourceFetches_.clear();
    view_.Clear(false);
    standin::DropResources(resources_);
}

bool Embed::EmitOpenUri(const std::string& uri) {
    // TRUE from a handler means the load is refused. With no handler connected the answer is FALSE
    // and the load goes ahead.
    gboolean refused = FALSE;
    g_signal_emit(widget_, gSignals[OPEN_URI], 0, uri.c_str(), &refused);
    return refused;
}

GtkMozEmbed* Embed::EmitNewWindow(guint32 mask) {
    // The handler answers by writing its widget through the pointer. Null, or something that is no
    // GtkMozEmbed, counts as no window, and the caller then drops the request.
    GtkMozEmbed* created = nullptr;
    g_signal_emit(widget_, gSignals[NEW_WINDOW], 0, &created, mask);
    return created && GTK_IS_MOZ_EMBED(created) ? created : nullptr;
}

void Embed::LoadUrl(const char* url) {
    // The real widget loads only once it is realized; until then the URL waits.
    if (!gtk_widget_get_realized(GTK_WIDGET(widget_))) {
        // A single URL waits: a second call before realization replaces the first. "open_uri" is
        // not asked yet, but when the load really starts.
        hasPending_ = true;
        pendingUrl_ = url;
        return;
    }
    hasPending_ = false;
    std::string target = url;
    g_object_ref(widget_);
    // A refusal leaves a load in progress untouched, because it is Navigate that ends the old one.
    // The handler may also have destroyed the widget; the reference keeps the memory valid, and
    // disposed_ shows that nothing should start any more.
    if (!(openUriOnLoad_ && EmitOpenUri(target)) && !disposed_) Navigate(mozembed::GetRequest(target), kAddToHistory);
    g_object_unref(widget_);
}

void Embed::Realized() {
    if (!hasPending_ || pendingIdle_) return;
    // Not inside realize itself: the handlers of the load may do anything to the widget.
    pendingIdle_ = g_idle_add(
        [](gpointer self) -> gboolean {
            Embed* embed = static_cast<Embed*>(self);
            // Cleared before the load, because the source goes away with this call: a Dispose from
            // one of the load's handlers must not remove it a second time, and a new realize must
            // be able to schedule another.
            embed->pendingIdle_ = 0;
            // An explicit load between realize and this callback has cleared the flag, and the
            // waiting URL is then obsolete. If the widget has been unrealized meanwhile, LoadUrl
            // stores the URL again for the next realize.
            if (embed->hasPending_) {
                std::string url = embed->pendingUrl_;
                embed->LoadUrl(url.c_str());
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

// Ends whatever is running, fetch or stream, and is the first step of each new navigation or
// stream. The fetches go first so that none of their handlers can run, then the raised loadId_
// makes older steps see that they are stale. With nothing running no signal is sent, so calling it
// twice does no harm.
void Embed::EndLoad() {
    pageFetch_.reset();
    resourceFetches_.clear();
    committed_ = false;
    arrivingBytes_.clear();
    ++loadId_;
    streamOpen_ = false;
    // What will not come now shows as missing.
    for (auto& r : resources_)
        if (!r->Closed()) r->Finish(false, 1);
    if (loading_) {
        // The interrupted load still gets its closing "net_stop".
        loading_ = false;
        g_signal_emit(widget_, gSignals[NET_STOP], 0);
    }
}

// Before the head has come there is nothing new to show, so the old page and location stay and
// only the load ends. After it, the bytes so far are rendered and titled; resources not yet
// fetched are then marked missing by EndLoad.
void Embed::Stop() {
    g_object_ref(widget_);
    unsigned id = loadId_;
    if (committed_ && loading_) {
        // As a browser stops: what arrived of the new page stays shown.
        pageFetch_.reset();
        ShowArrived(id);
    }
    // A "title" handler may have begun another load, which changes loadId_; that one must not be
    // stopped here.
    if (loadId_ == id) EndLoad();
    g_object_unref(widget_);
}

void Embed::SetLocation(const std::string& url) {
    // Stored before the signal, since it carries no argument and a handler has to ask
    // gtk_moz_embed_get_location for the new value.
    hasLocation_ = true;
    location_ = url;
    g_signal_emit(widget_, gSignals[LOCATION], 0);
}

void Embed::Record(const std::string& url, int historyTarget) {
    if (historyTarget == kAddToHistory) {
        // A new entry cuts off what lay ahead. With a, b, c and the index at 1, adding d resizes
        // to a, b, appends, and leaves a, b, d with the index at 2. From an empty history the size
        // becomes -1 + 1 = 0 first.
        history_.resize(static_cast<size_t>(historyIndex_ + 1));
        history_.push_back(url);
        historyIndex_ = static_cast<int>(history_.size()) - 1;
    } else if (historyTarget < static_cast<int>(history_.size())) {
        // Back and forward reuse their entry but store the URL that arrived, which differs from
        // the old one after a redirect. A target beyond the end leaves the history as it is.
        historyIndex_ = historyTarget;
        history_[historyTarget] = url;
    }
}

// The common way in for links, forms, history moves and loaded URLs. historyTarget is
// kAddToHistory or the entry to move to, and it takes effect only when Record is called. The
// previous load is ended first, even when the new URL turns out to be an anchor on the same page.
void Embed::Navigate(const mozembed::FetchRequest& request, int historyTarget) {
    g_object_ref(widget_);
    EndLoad();
    // A move to an anchor of the page shown: no fetch, only the new location.
    standin::Url url;
    standin::ParseUrl(request.url, url);
    if (page_ && url.hasFragment && request.method == "GET" && hasLocation_ &&
        standin::StripFragment(request.url) == standin::StripFragment(location_)) {
        view_.ScrollToAnchor(standin::PercentDecode(url.fragment));
        Record(request.url, historyTarget);
        SetLocation(request.url);
        g_object_unref(widget_);
        return;
    }
    // Read after EndLoad has raised it, so it names this load; the handlers below keep it to
    // recognize themselves.
    unsigned id = loadId_;
    loading_ = true;
    g_signal_emit(widget_, gSignals[NET_START], 0);
    // A "net_start" handler may have stopped this load or begun another. EndLoad has then sent the
    // "net_stop", and no fetch is started.
    if (Current(id)) {
        mozembed::FetchHandlers handlers;
        // The handlers hold a plain this. That works because EndLoad and Dispose destroy
        // pageFetch_, after which none of them runs.
        handlers.head = [this, id, historyTarget](const mozembed::FetchResult& head) {
            return Arrived(id, head, historyTarget);
        };
        handlers.data = [this, id](const char* data, size_t length, size_t total) {
            Received(id, data, length, total);
        };
        handlers.done = [this, id](mozembed::FetchResult& result) { Fetched(id, result); };
        pageFetch_.reset(new mozembed::Fetch(request, std::move(handlers)));
    }
    g_object_unref(widget_);
}

// The response's head: from here on the load is this page's (history, location, progress).
bool Embed::Arrived(unsigned id, const mozembed::FetchResult& head, int historyTarget) {
    // Refusing here, or for a type that cannot be shown, ends the fetch with committed_ still
    // false, so Fetched closes the load and the old page remains. The HTTP status is not looked
    // at: an error page from the server is shown like any other.
    if (!Current(id)) return false;
    std::string shownAs = ShownAs(head.contentType);
    if (shownAs.empty()) return false;
    committed_ = true;
    // The address after redirects is what goes into the history, the location and, later,
    // pageUrl_.
    arrivingUrl_ = head.url;
    arrivingType_ = shownAs;
    arrivingCharset_ = head.charset;
    arrivingBytes_.clear();
    progressMax_ = ProgressValue(head.contentLength);
    progressShown_ = -1;
    g_object_ref(widget_);
    Record(head.url, historyTarget);
    SetLocation(head.url);
    // The "location" handler may have moved on to another page; false then refuses the body.
    bool still = Current(id);
    g_object_unref(widget_);
    return still;
}

void Embed::Received(unsigned id, const char* data, size_t length, size_t total) {
    if (!Current(id) || !committed_) return;
    arrivingBytes_.append(data, length);
    // Often enough to move a progress bar, not once per network read.
    const long long kStep = 32768;
    // One report per 32768 bytes or per hundredth of the length, whichever is more: 10000000 bytes
    // give a step of 100000. An unknown length is -1, and -1 / 100 is 0, so the fixed step
    // applies. As progressShown_ starts at -1, the first report comes one byte earlier than a full
    // step.
    long long step = std::max(kStep, static_cast<long long>(progressMax_) / 100);
    if (static_cast<long long>(total) - progressShown_ >= step) ReportProgress(total);
}

void Embed::ReportProgress(size_t cur) {
    progressShown_ = static_cast<long long>(cur);
    // Counts beyond the gint range are held at G_MAXINT32, so the value never turns negative.
    // progressShown_ keeps the real count for the comparison in Fetched.
    gint shown = cur <= static_cast<size_t>(G_MAXINT32) ? static_cast<gint>(cur) : G_MAXINT32;
    g_object_ref(widget_);
    g_signal_emit(widget_, gSignals[PROGRESS], 0, shown, progressMax_);
    g_object_unref(widget_);
}

// The result is ignored on purpose of the flow: committed_ says whether there is a page. A
// transfer that broke off after its head, or was cut at kMaxBodyBytes, is therefore shown with the
// bytes that came.
void Embed::Fetched(unsigned id, mozembed::FetchResult&) {
    if (!Current(id)) return;
    g_object_ref(widget_);
    if (!committed_) {
        // Nothing to show: the page and the location stay as they were.
        Finish(id);
        g_object_unref(widget_);
        return;
    }
    // Makes the last report equal the full size, since Received skips small steps. An empty body
    // is reported too, because 0 differs from the initial -1.
    if (static_cast<long long>(arrivingBytes_.size()) != progressShown_) ReportProgress(arrivingBytes_.size());
    // Tested before each step, as the handlers of "progress" and "title" can end this load.
    if (Current(id)) ShowArrived(id);
    if (Current(id)) FetchImages(id);
    g_object_unref(widget_);
}

// Shows the bytes that arrived (all of them, or what came before a stop), then the title.
void Embed::ShowArrived(unsigned id) {
    committed_ = false;
    std::string bytes;
    // Takes the bytes out of the member, so the buffer is empty for the next load, whatever the
    // handlers below start.
    bytes.swap(arrivingBytes_);
    charset_ = arrivingCharset_;
    Show(bytes, arrivingUrl_, arrivingType_, arrivingCharset_);
    if (g_str_has_prefix(arrivingType_.c_str(), "image/")) {
        // The picture is already here: the image page does not fetch it again.
        for (auto& r : resources_) {
            // For an image the page made by Show has one picture whose URL is the page's own. Its
            // bytes are fed in here and the resource is closed, and FetchImages skips closed ones.
            if (r->Url() == arrivingUrl_ && !r->Closed()) {
                r->Append(bytes.data(), bytes.size());
                r->Finish(true, 0);
                // title_ still holds the bare name that Show put into the page's title element;
                // the size can be added only now that the picture has been finished.
                title_ = ImageTitle(title_, *r);
            }
        }
    }
    standin::Url url;
    standin::ParseUrl(arrivingUrl_, url);
    // Comes after Show, because the anchor exists only once the page has been rendered.
    if (url.hasFragment) view_.ScrollToAnchor(standin::PercentDecode(url.fragment));
    // Emitted even for a page without a title; gtk_moz_embed_get_title then returns null.
    if (Current(id)) g_signal_emit(widget_, gSignals[TITLE], 0);
}

void Embed::Show(const std::string& bytes, const std::string& url, const std::string& mimeType,
                 const std::string& charset) {
    // The view goes first because it has plain pointers to the resources, then the resources, then
    // page_ is replaced.
    view_.Clear();
    standin::DropResources(resources_);
    // While this is false, GetResource only adds to resources_ what the view asks for during
    // Render. FetchImages later starts the fetches for the whole list, so nothing is requested
    // before the page is in place.
    fetching_ = false;
    if (mimeType == "text/plain") {
        // Escaped, so markup inside a text file is displayed as text and not parsed.
        std::string html = "<pre>" + EscapeText(bytes) + "</pre>";
        page_ = Page::Parse(html.data(), html.size(), charset);
    } else if (g_str_has_prefix(mimeType.c_str(), "image/")) {
        std::string html = "<html><head><title>" + EscapeText(ImageName(url)) +
                           "</title></head><body><img src=\"" + EscapeText(url) + "\"></body></html>";
        // No charset is passed, as this markup is built here and not taken from the response.
        page_ = Page::Parse(html.data(), html.size());
    } else {
        page_ = Page::Parse(bytes.data(), bytes.size(), charset);
    }
    // PageBase reads both page_ and pageUrl_, so the two must belong to the new page before the
    // references are resolved.
    pageUrl_ = url;
    std::string base = PageBase();
    for (const Page::Reference& ref : page_->References(true))
        resources_.push_back(std::make_shared<Resource>(ref.src, standin::ResolveUrl(base, ref.src), ref.kind, this));
    hasTitle_ = page_->HasTitle();
    title_ = page_->Title();
    // May call back into GetResource and lengthen resources_, which is why it stands after the
    // loop over the references.
    view_.Render(*page_);
}

std::string Embed::PageBase() const {
    // The page's base is itself resolved against the page's URL, so a relative base works too.
    if (page_ && page_->HasBase()) return standin::ResolveUrl(pageUrl_, page_->Base());
    return pageUrl_;
}

// One fetch per URL however many references name it, all started at once: the session
// keeps to its limit of connections per host.
void Embed::FetchImages(unsigned id) {
    fetching_ = true;
    using Group = std::vector<std::shared_ptr<Resource>>;
    // The map sorts by URL; this list keeps the order in which the page names them, and the
    // fetches start in that order. For a.png, b.png, a.png it holds two URLs, and the group of
    // a.png has two resources.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const std::shared_ptr<Resource>& r : resources_) {
        if (r->Closed()) continue;
        if (!MayOpen(r->Url())) {
            r->Finish(false, 1);  // a page from the network may not read local files
            continue;
        }
        Group& group = groups[r->Url()];
        // An empty group means the URL is seen for the first time.
        if (group.empty()) order.push_back(r->Url());
        group.push_back(r);
    }
    // Set before the first fetch starts. Handlers run from the main loop and not inside the Fetch
    // constructor, so no fetch can count down while others are still being started.
    resourcesLeft_ = static_cast<int>(order.size());
    if (resourcesLeft_ == 0) {
        // A page without anything left to fetch ends its load right here.
        Finish(id);
        return;
    }
    for (const std::string& url : order) FetchResource(id, groups[url]);
}

// Fetches one URL for every resource in `group` (they all name it).
void Embed::FetchResource(unsigned id, const std::vector<std::shared_ptr<Resource>>& group) {
    mozembed::FetchRequest request = mozembed::GetRequest(group.front()->Url());
    // Names the page as the first party for the cookie rules.
    request.firstParty = pageUrl_;
    mozembed::FetchHandlers handlers;
    // The group is captured by value, so the resources stay alive as long as the handlers do.
    handlers.data = [group](const char* data, size_t length, size_t) {
        for (const auto& r : group) r->Append(data, length);
    };
    handlers.done = [this, id, group](mozembed::FetchResult& result) {
        // Stricter than for the page itself: the body of a 404 is no picture or style sheet, so
        // 400 and above count as missing even though the transfer succeeded.
        bool good = result.ok && result.status < 400;
        for (const auto& r : group) r->Finish(good, good ? 0 : 1);
        // The count belongs to the current load, so a late handler of another one must not lower
        // it. Finish comes last because it destroys the Fetch that is calling, and the captured
        // values with it.
        if (Current(id) && --resourcesLeft_ == 0) Finish(id);
    };
    resourceFetches_.emplace_back(new mozembed::Fetch(request, std::move(handlers)));
}

// The normal end of a load, reached when nothing was shown, when there is nothing to fetch, or
// when the last resource is in. The fetches may be destroyed from inside their own handlers, which
// Fetch allows. Unlike EndLoad it keeps loadId_ and marks no resource as missing.
void Embed::Finish(unsigned id) {
    if (!Current(id) || !loading_) return;
    loading_ = false;
    pageFetch_.reset();
    resourceFetches_.clear();
    g_signal_emit(widget_, gSignals[NET_STOP], 0);
}

// The browser's rule: a page from the network opens no local files.
bool Embed::MayOpen(const std::string& uri) const { return !(mozembed::IsRemote(pageUrl_) && mozembed::IsLocal(uri)); }

void Embed::OpenInNewWindow(const std::string& url) {
    // When the embedder supplies no widget the URL is dropped, not opened in this one. A supplied
    // widget that is not realized yet keeps the URL until it is.
    GtkMozEmbed* created = EmitNewWindow(GTK_MOZ_EMBED_FLAG_ALLCHROME);
    if (created) gtk_moz_embed_load_url(created, url.c_str());
}

void Embed::LinkActivated(const std::string& href, const std::string& target) {
    // No scripts in this engine.
    if (g_ascii_strncasecmp(href.c_str(), "javascript:", 11) == 0) return;
    std::string uri = standin::ResolveUrl(PageBase(), href);
    // Judged before any signal, so the embedder is not even asked about a local file named by a
    // network page. MayOpen goes by pageUrl_, so the page's own base element cannot change the
    // outcome.
    if (!MayOpen(uri)) return;
    g_object_ref(widget_);
    // Other target names, such as those of frames, open in this widget. A new window is announced
    // by "new_window" and not by an "open_uri" from this widget.
    if (EqualsIgnoringCase(target, "_blank") || EqualsIgnoringCase(target, "_new"))
        OpenInNewWindow(uri);
    else if (!EmitOpenUri(uri) && !disposed_)
        Navigate(mozembed::GetRequest(uri), kAddToHistory);
    g_object_unref(widget_);
}

void Embed::FormSubmitted(const standin::Submission& s) {
    // A form with a missing or empty action submits to the page's own address.
    std::string action = s.hasAction && !s.action.empty() ? s.action : pageUrl_;
    std::string uri = standin::ResolveUrl(PageBase(), action);
    mozembed::FetchRequest request;
    if (s.method == "POST") {
        request.method = "POST";
        request.body = s.data;
        request.contentType = "application/x-www-form-urlencoded";
        request.url = uri;
    } else {
        // The form's data replace the action's query.
        std::string plain = standin::StripFragment(uri);
        request.url = plain.substr(0, plain.find('?')) + "?" + s.data;
    }
    // Checks the finished URL, before the embedder hears of it.
    if (!MayOpen(request.url)) return;
    g_object_ref(widget_);
    if (EqualsIgnoringCase(s.target, "_blank"))
        OpenInNewWindow(request.url);
    else if (!EmitOpenUri(request.url) && !disposed_)
        Navigate(request, kAddToHistory);
    g_object_unref(widget_);
}

Resource* Embed::GetResource(const std::string& src, standin::ResourceKind kind) {
    // The view may ask for the same source repeatedly; one already listed is returned, so it gets
    // no second fetch. The pointer stays owned by resources_ and is good until the next page drops
    // the list.
    if (Resource* found = standin::FindResource(resources_, src, kind)) return found;
    if (!page_) return nullptr;
    // Found while laying the page out (an @import, a picture named in CSS): fetched as the
    // page's own resources are, and the load ends once it is in too.
    std::shared_ptr<Resource> r = std::make_shared<Resource>(src, standin::ResolveUrl(PageBase(), src), kind, this);
    resources_.push_back(r);
    // During Render fetching_ is still false, and the new entry waits for FetchImages. Once the
    // fetches are under way it has to start its own.
    if (fetching_ && loading_) {
        if (!MayOpen(r->Url())) {
            r->Finish(false, 1);  // a page from the network may not read local files
        } else {
            // Raised before the fetch begins, so the load cannot end while this resource is still
            // on its way.
            ++resourcesLeft_;
            FetchResource(loadId_, {r});
        }
    }
    return r.get();
}

void Embed::LinkHovered(const std::string* href) {
    // A null href means the pointer has left the link. The message is stored first because the
    // signal carries no argument.
    linkMessage_ = href ? standin::ResolveUrl(PageBase(), *href) : std::string();
    g_signal_emit(widget_, gSignals[LINK_MESSAGE], 0);
}

void Embed::OpenStream(const char* baseUri, const char* mimeType) {
    g_object_ref(widget_);
    EndLoad();
    unsigned id = loadId_;
    // After EndLoad, which clears it. The "net_start" and "location" handlers can already append
    // data.
    streamOpen_ = true;
    // The base becomes the location and the page's URL, but a stream is not entered in the
    // history.
    streamBase_ = baseUri ? baseUri : "about:blank";
    streamMime_ = mimeType ? mimeType : "text/html";
    streamBytes_.clear();
    loading_ = true;
    g_signal_emit(widget_, gSignals[NET_START], 0);
    if (Current(id)) SetLocation(streamBase_);
    g_object_unref(widget_);
}

void Embed::AppendData(const char* data, size_t length) {
    // Data is only collected; parsing waits for CloseStream. Each call reports progress, with -1
    // as the maximum because the length of a stream is not known.
    streamBytes_.append(data, length);
    gint cur =
        streamBytes_.size() <= static_cast<size_t>(G_MAXINT32) ? static_cast<gint>(streamBytes_.size()) : G_MAXINT32;
    g_signal_emit(widget_, gSignals[PROGRESS], 0, cur, -1);
}

void Embed::CloseStream() {
    g_object_ref(widget_);
    unsigned id = loadId_;
    // Closed before rendering, so a handler that appends from here on is turned away by the check
    // in gtk_moz_embed_append_data.
    streamOpen_ = false;
    std::string bytes;
    bytes.swap(streamBytes_);
    charset_.clear();
    // Anything other than text/plain is parsed as HTML, image types included.
    Show(bytes, streamBase_, g_ascii_strcasecmp(streamMime_.c_str(), "text/plain") == 0 ? "text/plain" : "text/html",
         std::string());
    g_signal_emit(widget_, gSignals[TITLE], 0);
    // Resources of a streamed page are fetched like those of a loaded one, and "net_stop" follows
    // when the last is in.
    if (Current(id)) FetchImages(id);
    g_object_unref(widget_);
}

}  // namespace

// Generates gtk_moz_embed_get_type and the gtk_moz_embed_parent_class pointer used below, and
// expects the static class_init and init functions by these very names.
G_DEFINE_TYPE(GtkMozEmbed, gtk_moz_embed, GTK_TYPE_BIN)

static void gtk_moz_embed_dispose(GObject* object) {
    GtkMozEmbed* embed = GTK_MOZ_EMBED(object);
    // Runs before the parent's dispose, which destroys the child widgets, so the view is cleared
    // while its widgets still exist.
    if (embed->data) Impl(embed)->Dispose();
    G_OBJECT_CLASS(gtk_moz_embed_parent_class)->dispose(object);
}

static void gtk_moz_embed_finalize(GObject* object) {
    GtkMozEmbed* embed = GTK_MOZ_EMBED(object);
    // Reached when the last reference is gone, hence the references the Embed's methods hold
    // around their signals.
    delete Impl(embed);
    embed->data = nullptr;
    G_OBJECT_CLASS(gtk_moz_embed_parent_class)->finalize(object);
}

// The widget has its own window, as the real one does.
static void gtk_moz_embed_realize(GtkWidget* widget) {
    gtk_widget_set_realized(widget, TRUE);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GdkWindowAttr attributes = {};
    // The allocation is relative to the parent's window, in which this child window is created.
    attributes.x = allocation.x;
    attributes.y = allocation.y;
    attributes.width = allocation.width;
    attributes.height = allocation.height;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gtk_widget_get_visual(widget);
    attributes.colormap = gtk_widget_get_colormap(widget);
    attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
    // The mask tells GDK which of the optional attributes above are filled in.
    GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                       GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_COLORMAP);
    gtk_widget_set_window(widget, window);
    // Lets GTK find the widget to which events on this window belong.
    gdk_window_set_user_data(window, widget);
    gtk_widget_style_attach(widget);
    gtk_style_set_background(gtk_widget_get_style(widget), window, GTK_STATE_NORMAL);
    // Last, once the window and style are set up: a URL that was waiting is scheduled now.
    Impl(GTK_MOZ_EMBED(widget))->Realized();
}

static void gtk_moz_embed_size_request(GtkWidget* widget, GtkRequisition* requisition) {
    guint border = gtk_container_get_border_width(GTK_CONTAINER(widget));
    // The border counts on both sides: a border of 2 around a child of 100 by 50 asks for 104 by
    // 54.
    requisition->width = requisition->height = static_cast<gint>(border * 2);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) {
        GtkRequisition childRequisition;
        gtk_widget_size_request(child, &childRequisition);
        requisition->width += childRequisition.width;
        requisition->height += childRequisition.height;
    }
}

static void gtk_moz_embed_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    // Before realization there is no window to move; realize later reads the allocation stored
    // above.
    if (gtk_widget_get_realized(widget))
        gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y, allocation->width,
                               allocation->height);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) {
        gint border = static_cast<gint>(gtk_container_get_border_width(GTK_CONTAINER(widget)));
        // The child sits in this widget's own window, so its position starts at the border and not
        // at allocation->x. For 200 by 100 with a border of 5 it gets 190 by 90 at (5, 5). A
        // widget smaller than its borders would give a negative size, so 1 is the least.
        GtkAllocation inner = {border, border, MAX(allocation->width - 2 * border, 1),
                               MAX(allocation->height - 2 * border, 1)};
        gtk_widget_size_allocate(child, &inner);
    }
}

static void gtk_moz_embed_class_init(GtkMozEmbedClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->dispose = gtk_moz_embed_dispose;
    objectClass->finalize = gtk_moz_embed_finalize;
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->realize = gtk_moz_embed_realize;
    widgetClass->size_request = gtk_moz_embed_size_request;
    widgetClass->size_allocate = gtk_moz_embed_size_allocate;

    GType type = G_TYPE_FROM_CLASS(klass);
    // The struct offset ties the signal to a slot in the class, so a subclass can handle it by
    // overriding that function pointer; the null marshaller selects GLib's generic one.
    gSignals[LOCATION] = g_signal_new("location", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, location),
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    gSignals[TITLE] = g_signal_new("title", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, title), nullptr,
                                   nullptr, nullptr, G_TYPE_NONE, 0);
    gSignals[PROGRESS] = g_signal_new("progress", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, progress),
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_INT);
    gSignals[NET_START] =
        g_signal_new("net_start", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, net_start), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
    gSignals[NET_STOP] = g_signal_new("net_stop", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, net_stop),
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    gSignals[NEW_WINDOW] =
        g_signal_new("new_window", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, new_window), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_POINTER, G_TYPE_UINT);
    gSignals[VISIBILITY] =
        g_signal_new("visibility", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, visibility), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    gSignals[LINK_MESSAGE] =
        g_signal_new("link_message", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, link_message), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
    // RUN_LAST with no class handler: the last user handler's answer is final.
    gSignals[OPEN_URI] =
        g_signal_new("open_uri", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GtkMozEmbedClass, open_uri), nullptr, nullptr,
                     nullptr, G_TYPE_BOOLEAN, 1, G_TYPE_STRING | G_SIGNAL_TYPE_STATIC_SCOPE);
}

static void gtk_moz_embed_init(GtkMozEmbed* embed) {
    // Goes with realize creating a window of its own; GTK would otherwise expect the widget to
    // draw in its parent's.
    gtk_widget_set_has_window(GTK_WIDGET(embed), TRUE);
    Embed* impl = new Embed(embed);
    embed->data = impl;
    // The container takes over the scrolled window's floating reference, so it is destroyed
    // together with the widget.
    gtk_container_add(GTK_CONTAINER(embed), impl->Scrolled());
}

GtkWidget* gtk_moz_embed_new(void) { return GTK_WIDGET(g_object_new(GTK_TYPE_MOZ_EMBED, nullptr)); }

void gtk_moz_embed_set_chrome_mask(GtkMozEmbed* embed, guint32 flags) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->SetChromeMask(flags);
}

void gtk_moz_embed_load_url(GtkMozEmbed* embed, const char* url) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(url != nullptr);
    Impl(embed)->LoadUrl(url);
}

void gtk_moz_embed_stop_load(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->Stop();
}

#ifndef STANDIN_WITHOUT_GET_TITLE
char* gtk_moz_embed_get_title(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    // Null for a page without a title, which differs from an empty string for an empty one.
    return Impl(embed)->HasTitle() ? MallocCopy(Impl(embed)->Title()) : nullptr;
}
#endif

// The link under the pointer ("" when none), newly allocated as the other getters.
char* gtk_moz_embed_get_link_message(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return MallocCopy(Impl(embed)->LinkMessage());
}

char* gtk_moz_embed_get_location(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    // Null until the first location has been set.
    return Impl(embed)->HasLocation() ? MallocCopy(Impl(embed)->Location()) : nullptr;
}

// Streams work before the widget is realized too (the real widget needs it realized).
void gtk_moz_embed_open_stream(GtkMozEmbed* embed, const char* base_uri, const char* mime_type) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->OpenStream(base_uri, mime_type);
}

void gtk_moz_embed_append_data(GtkMozEmbed* embed, const char* data, guint32 len) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(Impl(embed)->StreamOpen());
    g_return_if_fail(data != nullptr || len == 0);
    // An empty piece is accepted but emits no "progress"; null data is allowed only with a length
    // of 0.
    if (len) Impl(embed)->AppendData(data, len);
}

void gtk_moz_embed_close_stream(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(Impl(embed)->StreamOpen());
    Impl(embed)->CloseStream();
}

#ifndef STANDIN_WITHOUT_RENDER_DATA
void gtk_moz_embed_render_data(GtkMozEmbed* embed, const char* data, guint32 len, const char* base_uri,
                               const char* mime_type) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    // A handler of "net_start" or "location" may start another load, which closes the stream; the
    // two calls below are then rejected by their own checks.
    gtk_moz_embed_open_stream(embed, base_uri, mime_type);
    gtk_moz_embed_append_data(embed, data, len);
    gtk_moz_embed_close_stream(embed);
}
#endif

gboolean gtk_moz_embed_can_go_back(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->CanGoBack();
}

gboolean gtk_moz_embed_can_go_forward(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->CanGoForward();
}

void gtk_moz_embed_go_back(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->GoBack();
}

void gtk_moz_embed_go_forward(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->GoForward();
}

// --- test hooks ---

gchar* standin_moz_get_text(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return standin::HookText(Impl(embed)->View());
}

int standin_moz_get_link_count(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return Impl(embed)->View().LinkCount();
}

const char* standin_moz_get_link_href(GtkMozEmbed* embed, int index) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    const std::string* href = Impl(embed)->View().LinkHref(index);
    // Points into the view's string and must not be freed, unlike the copies the public getters
    // return.
    return href ? href->c_str() : nullptr;
}

gboolean standin_moz_click_link(GtkMozEmbed* embed, const char* href) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && href, FALSE);
    return Impl(embed)->View().ClickLink(href);
}

gboolean standin_moz_key_activate_link(GtkMozEmbed* embed, const char* href) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && href, FALSE);
    return Impl(embed)->View().KeyActivateLink(href);
}

gboolean standin_moz_has_anchor(GtkMozEmbed* embed, const char* name) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && name, FALSE);
    return Impl(embed)->View().HasAnchor(name);
}

int standin_moz_get_form_count(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return Impl(embed)->View().FormCount();
}

gboolean standin_moz_set_field(GtkMozEmbed* embed, int form, const char* name, const char* value) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && name && value, FALSE);
    return Impl(embed)->View().SetField(form, name, value);
}

gboolean standin_moz_set_checked(GtkMozEmbed* embed, int form, const char* name, const char* value, gboolean checked) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && name, FALSE);
    return Impl(embed)->View().SetChecked(form, name, value, checked);
}

gboolean standin_moz_submit_form(GtkMozEmbed* embed, int form, const char* button_name) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->View().SubmitForm(form, button_name);
}

int standin_moz_get_image_count(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    // Counts all entries of resources_, so an imported style sheet is included as well as
    // pictures.
    return static_cast<int>(Impl(embed)->Resources().size());
}

gboolean standin_moz_get_image(GtkMozEmbed* embed, int index, StandinImageInfo* info) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return standin::HookImage(Impl(embed)->View(), Impl(embed)->Resources(), index, info);
}

int standin_moz_get_history_length(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return static_cast<int>(Impl(embed)->History().size());
}

int standin_moz_get_history_index(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), -1);
    return Impl(embed)->HistoryIndex();
}

const char* standin_moz_get_history_url(GtkMozEmbed* embed, int index) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    const std::vector<std::string>& history = Impl(embed)->History();
    // Borrowed from the history entry: it holds until that entry is changed or removed.
    return index >= 0 && index < static_cast<int>(history.size()) ? history[index].c_str() : nullptr;
}

void standin_moz_set_open_uri_on_load(GtkMozEmbed* embed, gboolean emit) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->SetOpenUriOnLoad(emit);
}

gboolean standin_moz_is_loading(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->Loading();
}

guint32 standin_moz_get_chrome_mask(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return Impl(embed)->ChromeMask();
}

void standin_moz_emit_visibility(GtkMozEmbed* embed, gboolean visible) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    // Comes straight from the hook; loading and showing pages do not emit this signal.
    g_signal_emit(embed, gSignals[VISIBILITY], 0, visible);
}

GtkMozEmbed* standin_moz_emit_new_window(GtkMozEmbed* embed, guint32 chrome_mask) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->EmitNewWindow(chrome_mask);
}

gboolean standin_moz_emit_open_uri(GtkMozEmbed* embed, const char* uri) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && uri, FALSE);
    return Impl(embed)->EmitOpenUri(uri);
}

const char* standin_moz_get_charset(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->Charset().empty() ? nullptr : Impl(embed)->Charset().c_str();
}

void standin_moz_reset_session(const char* ca_file, guint connect_seconds, guint idle_seconds) {
    // The session is shared, so this affects all widgets of the process and makes their running
    // fetches fail.
    mozembed::ResetSession(ca_file ? ca_file : "", connect_seconds, idle_seconds);
}
