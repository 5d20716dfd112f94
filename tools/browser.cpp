#include "tools/browser.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>

#include <gdk/gdkkeysyms.h>

#include "htmlviewer/retrieval.h"
#include "testhost/gtk.h"
#include "testhost/sockets.h"
#include "testhost/testhost.h"

namespace plughost {

namespace {

using testhost::Host;
using testhost::ControlPool;
using testhost::StringPool;

const char kEllipsis[] = "\xE2\x80\xA6";
// The host sockets' last error code for a host name that did not resolve.
const long kNameDidNotResolve = 103;

// The map does not own its Browsers: Create adds an entry and the destructor removes it.
std::map<VORNcontrolInstanceStruct*, Browser*>& Browsers() {
    static std::map<VORNcontrolInstanceStruct*, Browser*> browsers;
    return browsers;
}

// A null string reads as empty, so handlers can pass their event arguments straight in.
std::string Text(VORNstringStruct* s) { return s ? StringPool::Bytes(s) : std::string(); }

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// "HTTP/1.0 404 Not Found\r\n" gives 404 and "404 Not Found"; 0 for anything else.
int StatusCode(const std::string& head, std::string* text) {
    if (head.compare(0, 5, "HTTP/") != 0) return 0;
    size_t space = head.find(' ');
    if (space == std::string::npos || head.size() < space + 4) return 0;
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        code = code * 10 + (head[i] - '0');
    }
    std::string line = head.substr(space + 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    *text = line;
    return code;
}

// The target of a response the GtkHTML backend takes as a redirect: one whose header block
// ends and holds a line starting "Location:" (any case, whatever the status), the first such.
bool RedirectTarget(const std::string& head, std::string* target) {
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) return false;   // no header end: the whole answer is the page
    for (size_t start = 0; start < end;) {
        size_t lf = head.find('\n', start);
        std::string line = head.substr(start, lf - start);
        start = lf + 1;
        if (strncasecmp(line.c_str(), "Location:", 9) != 0) continue;
        size_t first = line.find_first_not_of(" \t", 9);
        size_t last = line.find_last_not_of(" \t\r");
        *target = first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
        return true;
    }
    return false;
}

bool HasControlBytes(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Why the GtkHTML backend went no further than the last of `targets`, the redirects it was
// given in order.
std::string UnfollowedRedirect(const std::vector<std::string>& targets) {
    const std::string& to = targets.back();
    const std::string scheme = SchemeOf(to);
    const std::string count = std::to_string(targets.size());
    if (to.empty() || HasControlBytes(to)) return "the server redirected to no usable address";
    if (scheme == "file") return "the server redirected to " + to + ", a local file, which a page from the network may not open";
    if (!scheme.empty() && scheme != "http")
        return "the server redirected to " + to + ", and the GtkHTML backend follows redirects to http URLs only";
    if (std::find(targets.begin(), targets.end() - 1, to) != targets.end() - 1)
        return "the server's redirects go round in a loop (back to " + to + " after " + count + " redirects)";
    const std::string how = targets.size() == 1 ? "to " + to : count + " times, the last time to " + to;
    return "the server redirected " + how + ", and the GtkHTML backend went no further";
}

// Calls a control method that takes no arguments. The cast is unchecked, so R has to fit the
// declaration's return type; a Boolean is read as an unsigned char. A method that is not found
// gives R(), which is 0 for a Boolean.
template <class R>
R Call(VORNcontrolInstanceStruct* instance, const char* declaration) {
    void* m = Host::Get().Controls().Method(instance, declaration);
    return m ? reinterpret_cast<R (*)(VORNcontrolInstanceStruct*)>(m)(instance) : R();
}

// The widget that takes the keys of the page: the engine's own, or the first of its
// descendants that takes focus. A socket hands its keys to the engine process's plug, and
// takes the focus for it whether or not it said so yet.
GtkWidget* Focusable(GtkWidget* w) {
    if (!w || gtk_widget_get_can_focus(w)) return w;
    if (GTK_IS_SOCKET(w) && gtk_socket_get_plug_window(GTK_SOCKET(w))) {
        gtk_widget_set_can_focus(w, TRUE);
        return w;
    }
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = Focusable(static_cast<GtkWidget*>(c->data));
    g_list_free(children);
    return found;
}

GtkWidget* Button(const char* stock, const char* tip, GCallback handler, Browser* browser) {
    GtkWidget* b = gtk_button_new_from_stock(stock);
    gtk_widget_set_tooltip_text(b, tip);
    g_signal_connect(b, "clicked", handler, browser);
    return b;
}

}  // namespace

// The error pointer must not be null, as it is written through when the control cannot be made.
Browser* Browser::Create(int backendKind, int width, int height, std::string* error) {
    Host& host = Host::Get();
    // The instance data is four zero bytes followed by the backend kind in the machine's byte
    // order: kind 1 on a little-endian machine is 00 00 00 00 01 00 00 00. The string is built
    // with an explicit length, since the zero bytes would otherwise end it.
    char data[8] = {};
    memcpy(data + 4, &backendKind, 4);
    VORNcontrolInstanceStruct* instance = host.Controls().NewInstance("_HTMLViewerPlugin", std::string(data, 8));
    if (!instance) return *error = "htmlviewer.so registered no viewer control", nullptr;
    Browser* b = new Browser();
    b->instance_ = instance;
    b->backendKind_ = backendKind;
    Browsers()[instance] = b;
    // Height goes in before width, and both are narrowed to 16 bits, so neither may exceed 32767.
    ControlPool::Inst(instance)->bounds = VN::Rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    // The cast to void* drops each routine's type, so a handler's parameters must be kept in step
    // with its declaration by hand. The control instance comes first, ahead of the declared
    // parameters.
    const struct {
        const char* declaration;
        void* routine;
    } handlers[] = {
        {"DocumentBegin(url as String)", reinterpret_cast<void*>(&OnBegin)},
        {"DocumentComplete(url as String )", reinterpret_cast<void*>(&OnComplete)},
        {"TitleChanged(title as String)", reinterpret_cast<void*>(&OnTitle)},
        {"DocumentProgressChanged(URL as String, percentage as Integer)", reinterpret_cast<void*>(&OnProgress)},
        {"CancelLoad( URL as String ) as Boolean", reinterpret_cast<void*>(&OnCancelLoad)},
    };
    for (const auto& h : handlers) host.Controls().AttachHandler(instance, h.declaration, h.routine);
    // Build has to come first: Refresh sets the state of the buttons that it creates.
    b->Build(testhost::OpenControl(instance), width, height);
    b->ConnectHover();
    b->Refresh();
    return b;
}

Browser::~Browser() {
    // A pending idle call holds a bare pointer to this object and would run on freed memory if it
    // were left in place.
    if (idle_) g_source_remove(idle_);
    // The slot may be empty, so it is called only when found, and while both the instance and its
    // window still exist.
    typedef void (*Close)(VORNcontrolInstanceStruct*);
    if (Close close = reinterpret_cast<Close>(Host::Get().Controls().Slot(instance_, 10))) close(instance_);
    gtk_widget_destroy(window_);
    Host::Get().Controls().DestroyInstance(instance_);
    Browsers().erase(instance_);
}

// Gives null for an instance without a Browser, which is why the control's event handlers test the
// result before using it.
Browser* Browser::Of(VORNcontrolInstanceStruct* instance) {
    auto it = Browsers().find(instance);
    return it == Browsers().end() ? nullptr : it->second;
}

void Browser::Build(GtkWidget* control, int width, int height) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "plughost");
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);

    GtkWidget* bar = gtk_hbox_new(FALSE, 4);
    back_ = Button(GTK_STOCK_GO_BACK, "Back", G_CALLBACK(+[](GtkWidget*, gpointer b) {
                       static_cast<Browser*>(b)->Navigate("_GoBack()");
                   }), this);
    forward_ = Button(GTK_STOCK_GO_FORWARD, "Forward", G_CALLBACK(+[](GtkWidget*, gpointer b) {
                          static_cast<Browser*>(b)->Navigate("_GoForward()");
                      }), this);
    stop_ = Button(GTK_STOCK_STOP, "Stop", G_CALLBACK(+[](GtkWidget*, gpointer b) {
                       Browser* self = static_cast<Browser*>(b);
                       if (!self->loading_) return;
                       self->stopped_ = true;
                       self->Navigate("Cancel()");
                       if (self->loading_) self->Status("Stopping" + std::string(kEllipsis));
                   }), this);
    gtk_box_pack_start(GTK_BOX(bar), back_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), forward_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), stop_, FALSE, FALSE, 0);
    address_ = gtk_entry_new();
    g_signal_connect(address_, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer b) {
                         static_cast<Browser*>(b)->Go(gtk_entry_get_text(entry));
                     }), this);
    gtk_box_pack_start(GTK_BOX(bar), address_, TRUE, TRUE, 0);

    status_ = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(status_), 0, 0.5);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);

    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box), control, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), status_, FALSE, FALSE, 2);
    gtk_container_add(GTK_CONTAINER(window_), box);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&OnKey), this);
    gtk_widget_show_all(window_);
}

// Looks through a scrolled window to the engine widget inside it. The result can be null, so
// callers test it.
GtkWidget* Browser::EngineWidget() const {
    GtkWidget* w = static_cast<GtkWidget*>(ControlPool::Inst(instance_)->widget);
    if (w && GTK_IS_SCROLLED_WINDOW(w)) w = gtk_bin_get_child(GTK_BIN(w));
    return w;
}

// The engines that report the link under the pointer: GtkHTML's "on_url" gives the URL (null
// when the pointer leaves the link), Gecko's "link_message" asks to read it. Older engines
// have neither, and the status line then simply keeps the load's state.
void Browser::ConnectHover() {
    GtkWidget* w = EngineWidget();
    if (!w) return;
    GType type = G_OBJECT_TYPE(w);
    if (g_signal_lookup("on_url", type)) g_signal_connect(w, "on_url", G_CALLBACK(&OnHTMLHover), this);
    // A "#name" link moves within the page without a load: the address follows it here.
    if (g_signal_lookup("link_clicked", type)) g_signal_connect_after(w, "link_clicked", G_CALLBACK(&OnHTMLLink), this);
    if (g_signal_lookup("link_message", type)) {
        if (void* library = dlopen("libgtkembedmoz.so", RTLD_NOW | RTLD_NOLOAD)) {
            getLinkMessage_ = reinterpret_cast<char* (*)(GtkWidget*)>(dlsym(library, "gtk_moz_embed_get_link_message"));
            dlclose(library);   // the plug-in's own handle keeps it loaded
        }
        if (getLinkMessage_) g_signal_connect(w, "link_message", G_CALLBACK(&OnGeckoHover), this);
    }
    if (g_signal_lookup("location", type)) {
        if (void* library = dlopen("libgtkembedmoz.so", RTLD_NOW | RTLD_NOLOAD)) {
            getLocation_ = reinterpret_cast<char* (*)(GtkWidget*)>(dlsym(library, "gtk_moz_embed_get_location"));
            dlclose(library);
        }
        if (getLocation_) g_signal_connect_after(w, "location", G_CALLBACK(&OnGeckoLocation), this);
    }
}

// Also false when the control has no such method, because Call then returns 0.
bool Browser::Available() { return Call<unsigned char>(instance_, "IsAvailable() as Boolean") != 0; }

// True means only that the load was handed to the control; whether a page came is known once
// OnComplete has run.
bool Browser::Go(const std::string& typed) {
    Target target;
    std::string error;
    if (!ResolveTarget(typed, backendKind_, &target, &error)) {
        failure_ = "Cannot load " + typed + ": " + error;
        Status(failure_);
        return false;
    }
    Load(target);
    return true;
}

void Browser::Load(const Target& target) {
    Host& host = Host::Get();
    asked_ = target.url;
    fromSource_ = false;
    focusPage_ = true;
    gtk_entry_set_text(GTK_ENTRY(address_), target.url.c_str());
    if (target.IsFile()) {
        VORNobjectStruct* file = host.Objects().NewFolderItem(target.path);
        CallLoad("LoadPage( file as FolderItem )", file);
        host.Objects().Unlock(file);
    } else {
        VORNstringStruct* url = host.Strings().New(target.url);
        CallLoad("LoadURL(url as String)", url);
        host.Strings().Unlock(url);
    }
}

// Calls the control itself instead of using CallLoad, which passes a single argument.
void Browser::LoadSource(const std::string& html, const std::string& folder) {
    GtkWidget* engine = EngineWidget();
    if (engine && strcmp(G_OBJECT_TYPE_NAME(engine), "HtmlView") == 0) {
        // The control's GtkHTML 2 path shows nothing for a page given as text.
        failure_ = "Cannot show a page given as text: the control does that with GtkHTML 3 or Gecko, and found GtkHTML 2";
        Status(failure_);
        return;
    }
    Host& host = Host::Get();
    VORNstringStruct* source = host.Strings().New(html);
    // The folder must end in a slash: "/tmp/a" becomes "/tmp/a/", while an empty folder stays
    // empty.
    VORNobjectStruct* base = host.Objects().NewFolderItem(folder.empty() || folder.back() == '/' ? folder : folder + "/");
    void* m = host.Controls().Method(instance_, "LoadPage( source as String, baseFile as FolderItem )");
    asked_.clear();
    fromSource_ = true;   // the events that follow name the folder, not a page to look for
    if (m) reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNstringStruct*, VORNobjectStruct*)>(m)(instance_, source, base);
    host.Objects().Unlock(base);
    host.Strings().Unlock(source);
    // No load is under way, either because its completion came during the call or because none
    // began.
    if (!loading_) Status("Done");
    Refresh();
    RefreshSoon();
}

// Both kinds of argument, host string and folder item, are single pointers, so one void* signature
// serves for either.
void Browser::CallLoad(const char* declaration, void* argument) {
    void* m = Host::Get().Controls().Method(instance_, declaration);
    if (!m) return;
    // Otherwise an earlier Stop would make OnComplete report this load as stopped.
    stopped_ = false;
    reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, void*)>(m)(instance_, argument);
    // The control adds a page to its history only after it said the page was complete.
    Refresh();
    RefreshSoon();
}

void Browser::Navigate(const char* declaration) {
    Call<void>(instance_, declaration);
    Refresh();
    RefreshSoon();
}

void Browser::ShowTitle() {
    const std::string name = !title_.empty() ? title_ : titled_;
    gtk_window_set_title(GTK_WINDOW(window_), name.empty() ? "plughost" : (name + " - plughost").c_str());
}

// The text is kept even while a link's URL covers it, so that Hover can put the latest state back
// when the pointer leaves.
void Browser::Status(const std::string& line) {
    statusText_ = line;
    if (!hovering_) gtk_label_set_text(GTK_LABEL(status_), line.c_str());
}

// Reads the label itself, so this is the link's URL while the pointer is over one.
std::string Browser::StatusText() const { return gtk_label_get_text(GTK_LABEL(status_)); }

// Null and the empty string both mean that the pointer has left the link.
void Browser::Hover(const char* url) {
    if (url && *url) {
        hovering_ = true;
        gtk_label_set_text(GTK_LABEL(status_), url);
    } else if (hovering_) {
        hovering_ = false;
        gtk_label_set_text(GTK_LABEL(status_), statusText_.c_str());
    }
}

void Browser::Echo(const std::string& line) {
    if (!echo_) return;
    printf("%s\n", line.c_str());
    // Flushed for each line, so that a reader on a pipe sees an event when it happens.
    fflush(stdout);
}

void Browser::RefreshSoon() {
    // A nonzero idle_ means a refresh is already queued, so a burst of events costs one.
    if (!idle_) idle_ = g_idle_add(&OnIdle, this);
}

gboolean Browser::OnIdle(gpointer browser) {
    Browser* self = static_cast<Browser*>(browser);
    // Returning FALSE removes the source, so its id is forgotten here; the destructor would
    // otherwise remove an id that is gone, and RefreshSoon would queue nothing more.
    self->idle_ = 0;
    self->Refresh();
    return FALSE;
}

void Browser::Refresh() {
    gtk_widget_set_sensitive(back_, Call<unsigned char>(instance_, "_CanGoBack() as Boolean") != 0);
    gtk_widget_set_sensitive(forward_, Call<unsigned char>(instance_, "_CanGoForward() as Boolean") != 0);
    gtk_widget_set_sensitive(stop_, loading_);
}

// Whether the page that was asked for came. A local file is looked at directly; for the
// GtkHTML backend, whose fetches go through this host's sockets, the connections say what
// each server did, up to the first answer that is no redirect. The Gecko backend keeps the
// old location when nothing came, and says no more.
std::string Browser::Diagnose(const std::string& requested, const std::string& ended) {
    httpNote_.clear();
    const std::string cannot = "Cannot show " + requested + ": ";
    std::string path;
    if (FilePathOf(requested, &path)) {
        std::string problem = FileProblem(path);
        return problem.empty() ? std::string() : cannot + problem;
    }
    const std::string scheme = SchemeOf(requested);
    if (backendKind_ == kGeckoBackend) {
        bool nothingCame = ended.empty() || (ended == shown_ && WithoutFragment(requested) != WithoutFragment(shown_));
        return nothingCame ? cannot + "nothing came from the server (the Gecko backend does not say why: no server "
                                      "there, a certificate it refused, a redirect loop or a redirect it would not follow)"
                           : std::string();
    }
    if (scheme != "http") return cannot + "the GtkHTML backend fetches only http and file URLs";
    std::vector<std::string> redirects;
    for (const testhost::ConnectionRecord& c : testhost::Connections()) {
        if (!c.connected && c.connectError == kNameDidNotResolve) return cannot + "cannot resolve " + c.host;
        if (!c.connected) return cannot + "cannot connect to " + c.host + ":" + std::to_string(c.port);
        if (c.received == 0) return cannot + "the server answered nothing";
        // The viewer lets a longer answer go unread: more came only when it reached its limit.
        if (c.received > kHTTPResponseLimit)
            return cannot + "the page is larger than " + std::to_string(kHTTPResponseLimit >> 20) + " MiB";
        std::string target, text;
        if (RedirectTarget(c.head, &target)) {
            redirects.push_back(target);
            continue;   // the next connection answers, if the backend went there
        }
        int code = StatusCode(c.head, &text);
        if (code && (code < 200 || code >= 300)) httpNote_ = " (HTTP " + text + ")";
        return std::string();
    }
    if (!redirects.empty()) return cannot + UnfollowedRedirect(redirects);
    return cannot + "no connection was made (the GtkHTML backend connects to a host name or an IPv4 address, "
                    "on a port from 1 to 65535, with no user name)";
}

// --- the control's events

void Browser::OnBegin(VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    Browser* b = Of(instance);
    if (!b) return;
    b->Echo("DocumentBegin " + (url ? Text(url) : "(location not known yet)"));
    b->loading_ = true;
    b->titleCame_ = false;
    b->failure_.clear();
    testhost::ForgetConnections();
    // Gecko's DocumentBegin names the page on screen; the one asked for came with CancelLoad.
    b->loadingURL_ = !b->asked_.empty() ? b->asked_ : Text(url);
    b->Status("Loading " + b->loadingURL_ + kEllipsis);
    gtk_entry_set_text(GTK_ENTRY(b->address_), b->loadingURL_.c_str());
    b->Refresh();
    // The GtkHTML backend fetches before it returns: show the state first.
    gtk_container_check_resize(GTK_CONTAINER(b->window_));
    gdk_window_process_all_updates();
    gdk_flush();
}

void Browser::OnProgress(VORNcontrolInstanceStruct* instance, VORNstringStruct* url, int percent) {
    Browser* b = Of(instance);
    if (!b) return;
    b->Echo("DocumentProgressChanged " + Text(url) + " " + std::to_string(percent) + "%");
    // Progress that arrives after the completion must not overwrite the final status.
    if (!b->loading_) return;
    std::string line = "Loading " + b->loadingURL_ + kEllipsis;
    // A percentage outside 0 to 100 is left out; 45 adds " 45%" after the ellipsis.
    if (percent >= 0 && percent <= 100) line += " " + std::to_string(percent) + "%";
    b->Status(line);
    b->RefreshSoon();
}

void Browser::OnComplete(VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    Browser* b = Of(instance);
    if (!b) return;
    const std::string ended = Text(url);
    b->Echo("DocumentComplete " + ended);
    const std::string requested = !b->loadingURL_.empty() ? b->loadingURL_ : ended;
    b->loading_ = false;
    ++b->loadsEnded_;
    if (b->stopped_) {
        b->failure_ = "Stopped";
        b->Status("Stopped");
    } else if (b->fromSource_) {
        b->failure_.clear();
        b->Status("Done");
    } else {
        b->failure_ = b->Diagnose(requested, ended);
        b->Status(b->failure_.empty() ? "Done" + b->httpNote_ : b->failure_);
    }
    if (b->failure_.empty()) b->shown_ = ended;
    // A new page that named no title (none, or one cut off before its end) is shown by its
    // address; the GtkHTML backend names a page's title after this, from the main loop.
    if (b->failure_.empty() && !b->titleCame_) {
        b->title_.clear();
        b->titled_ = b->shown_;
        b->ShowTitle();
    }
    gtk_entry_set_text(GTK_ENTRY(b->address_), (b->failure_.empty() && !ended.empty() ? ended : requested).c_str());
    // Page Down and Space then scroll the page that came; after a failure the entry keeps
    // the focus, to mend what was typed.
    if (b->focusPage_ && b->failure_.empty())
        if (GtkWidget* page = Focusable(b->EngineWidget())) gtk_widget_grab_focus(page);
    b->focusPage_ = false;
    b->asked_.clear();
    b->loadingURL_.clear();
    b->stopped_ = false;
    b->fromSource_ = false;
    b->Refresh();
    b->RefreshSoon();
}

void Browser::OnTitle(VORNcontrolInstanceStruct* instance, VORNstringStruct* title) {
    Browser* b = Of(instance);
    if (!b) return;
    b->Echo("TitleChanged " + Text(title));
    b->title_ = Text(title);
    b->titled_ = b->loading_ ? b->loadingURL_ : b->shown_;
    b->titleCame_ = true;
    b->ShowTitle();
    b->RefreshSoon();
}

unsigned char Browser::OnCancelLoad(VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    Browser* b = Of(instance);
    if (!b) return 0;
    b->Echo("CancelLoad " + Text(url));
    // Noted for the OnBegin that follows, which also covers links the user clicks. The answer is
    // False for each URL.
    b->asked_ = Text(url);
    b->RefreshSoon();
    return 0;
}

// GtkHTML gives the reference as the page wrote it.
void Browser::OnHTMLHover(GtkWidget*, const char* url, gpointer browser) {
    Browser* self = static_cast<Browser*>(browser);
    self->Hover(url && *url ? ResolveReference(self->shown_, url).c_str() : url);
}

void Browser::OnHTMLLink(GtkWidget*, const char* url, gpointer browser) {
    if (url && url[0] == '#') static_cast<Browser*>(browser)->MovedWithinPage(url);
}

// Gecko says where it is when a load begins and when a "#name" link moved within the page.
void Browser::OnGeckoLocation(GtkWidget* embed, gpointer browser) {
    Browser* self = static_cast<Browser*>(browser);
    if (self->loading_) return;
    char* location = self->getLocation_(embed);
    if (location && WithoutFragment(location) == WithoutFragment(self->shown_)) self->MovedWithinPage(location);
    free(location);
}

void Browser::MovedWithinPage(const std::string& reference) {
    if (loading_ || shown_.empty()) return;
    shown_ = ResolveReference(shown_, reference);
    gtk_entry_set_text(GTK_ENTRY(address_), shown_.c_str());
}

// The keys of a browser window, wherever the focus is.
gboolean Browser::OnKey(GtkWidget*, GdkEventKey* event, gpointer browser) {
    Browser* self = static_cast<Browser*>(browser);
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const struct {
        guint modifiers, key;
        GtkWidget* Browser::*button;
    } buttons[] = {
        {GDK_MOD1_MASK, GDK_Left, &Browser::back_},
        {GDK_MOD1_MASK, GDK_KP_Left, &Browser::back_},
        {GDK_MOD1_MASK, GDK_Right, &Browser::forward_},
        {GDK_MOD1_MASK, GDK_KP_Right, &Browser::forward_},
    };
    for (const auto& b : buttons) {
        if (modifiers != b.modifiers || event->keyval != b.key) continue;
        GtkWidget* button = self->*b.button;
        if (gtk_widget_is_sensitive(button)) gtk_button_clicked(GTK_BUTTON(button));
        return TRUE;
    }
    if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_l || event->keyval == GDK_L)) {
        gtk_widget_grab_focus(self->address_);   // an entry selects all it holds as it takes the focus
        gtk_editable_select_region(GTK_EDITABLE(self->address_), 0, -1);
        return TRUE;
    }
    return FALSE;
}

void Browser::OnGeckoHover(GtkWidget* embed, gpointer browser) {
    Browser* self = static_cast<Browser*>(browser);
    char* message = self->getLinkMessage_(embed);
    self->Hover(message);
    // The message belongs to the caller; the label has made its own copy by now, and free accepts
    // null.
    free(message);
}

}  // namespace plughost
