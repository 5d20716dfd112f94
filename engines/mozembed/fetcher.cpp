/*
 * Loads URLs asynchronously on the main loop, handing the head, the data and the outcome to the
 * caller's handlers. Fetch is a thin owner of a reference-counted State, which outlives it while
 * an idle callback or a queued message still points to it. Start picks the way by scheme; HTTP and
 * HTTPS share one lazily created libsoup session, where the signals GotHeaders and GotChunk
 * deliver a response and Finished ends the hop, starts the next or reports the outcome. After
 * Cancel no handler runs any more. ResetSession drops the shared session, and the next request
 * builds another from the new settings.
 */
#include "fetcher.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <vector>

#include "core/url.h"

namespace mozembed {

namespace {

const int kMaxRedirects = 20;
const int kMaxConnectionsPerHost = 6;
const int kMaxConnections = 60;
const char kUserAgent[] = "Mozilla/5.0 (X11; Linux i686) GtkMozEmbed-standin";

struct SessionSettings {
    std::string caFile;
    unsigned connectSeconds = kConnectTimeoutSeconds;
    unsigned idleSeconds = kIdleTimeoutSeconds;
};

// The settings and the session are shared by the whole process and have no lock, so everything
// here has to be called from one thread.
SessionSettings gSettings;
SoupSession* gSession = nullptr;

std::string Lower(std::string s) {
    for (char& c : s) c = g_ascii_tolower(c);
    return s;
}

// The search from the end cannot fail, because a character that is not blank was found from the
// start.
std::string Trim(const std::string& s) {
    size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// The fallback counts when the first variable is unset or empty. With no fallback and no value the
// result is empty.
std::string Getenv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if ((!value || !*value) && fallback) value = std::getenv(fallback);
    return value ? Trim(value) : std::string();
}

// "host:port" is what many environments hold; the resolver wants a URI.
std::string ProxyUri(const std::string& value) {
    return value.find("://") == std::string::npos ? "http://" + value : value;
}

// http_proxy, https_proxy and no_proxy, as command-line clients read them (HTTP_PROXY is
// left alone: a CGI program gets it from a request header). Null when no proxy is set, so
// connections skip proxy look-ups altogether.
GProxyResolver* EnvironmentProxies() {
    std::string http = Getenv("http_proxy", nullptr);
    std::string https = Getenv("https_proxy", "HTTPS_PROXY");
    std::string none = Getenv("no_proxy", "NO_PROXY");
    if (http.empty() && https.empty()) return nullptr;
    std::vector<std::string> ignore;
    // Splits at commas and drops blank entries: "localhost, ,intranet" gives "localhost" and
    // "intranet".
    for (size_t start = 0; start <= none.size();) {
        size_t comma = none.find(',', start);
        std::string host = Trim(none.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!host.empty()) ignore.push_back(host);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<const gchar*> hosts;
    for (const std::string& host : ignore) hosts.push_back(host.c_str());
    // GLib expects a NULL-terminated array. The pointers lead into ignore, which stays unchanged
    // until the resolver has made its copy.
    hosts.push_back(nullptr);
    GProxyResolver* resolver = g_simple_proxy_resolver_new(nullptr, const_cast<gchar**>(hosts.data()));
    // An entry "*" means no proxy for any host. The resolver is then left without proxies and
    // answers with direct connections.
    bool everything = false;
    for (const std::string& host : ignore) everything |= host == "*";
    if (!everything && !http.empty())
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver), "http", ProxyUri(http).c_str());
    if (!everything && !https.empty())
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver), "https", ProxyUri(https).c_str());
    return resolver;
}

SoupSession* Session() {
    if (gSession) return gSession;
    GProxyResolver* proxies = EnvironmentProxies();
    // TIMEOUT limits the silence on a socket in use and follows the settings, while IDLE_TIMEOUT
    // decides how long an unused connection is kept for reuse and stays at the constant.
    gSession = soup_session_new_with_options(
        SOUP_SESSION_USER_AGENT, kUserAgent, SOUP_SESSION_MAX_CONNS, kMaxConnections, SOUP_SESSION_MAX_CONNS_PER_HOST,
        kMaxConnectionsPerHost, SOUP_SESSION_TIMEOUT, gSettings.idleSeconds, SOUP_SESSION_IDLE_TIMEOUT,
        kIdleTimeoutSeconds, SOUP_SESSION_SSL_STRICT, TRUE, SOUP_SESSION_PROXY_RESOLVER, proxies,
        SOUP_SESSION_ADD_FEATURE_BY_TYPE, SOUP_TYPE_COOKIE_JAR, nullptr);
    // The session took its own reference.
    if (proxies) g_object_unref(proxies);
    // The decoder unpacks compressed bodies before GotChunk sees them. Testing first avoids adding
    // a second one.
    if (!soup_session_get_feature(gSession, SOUP_TYPE_CONTENT_DECODER))
        soup_session_add_feature_by_type(gSession, SOUP_TYPE_CONTENT_DECODER);
    if (!gSettings.caFile.empty()) {
        GError* error = nullptr;
        GTlsDatabase* database = g_tls_file_database_new(gSettings.caFile.c_str(), &error);
        if (!database) {
            // Trusting nothing is the safe reading of a trust file that cannot be read.
            g_warning("cannot read the certificates in %s: %s", gSettings.caFile.c_str(), error->message);
            g_clear_error(&error);
        }
        g_object_set(gSession, SOUP_SESSION_TLS_DATABASE, database, nullptr);
        if (database) g_object_unref(database);
    }
    return gSession;
}

// Local files by name: the types a browser would not show as HTML.
std::string FileType(const std::string& path) {
    static const struct {
        const char* suffix;
        const char* type;
    } kTypes[] = {
        {".txt", "text/plain"},    {".text", "text/plain"},     {".png", "image/png"}, {".gif", "image/gif"},
        {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"},     {".bmp", "image/bmp"}, {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"}, {".xpm", "image/x-xpixmap"},
    };
    // Suffixes are compared in lower case, so "A.PNG" counts as a PNG. An unknown suffix gives an
    // empty type.
    std::string lower = Lower(path);
    for (const auto& t : kTypes)
        if (g_str_has_suffix(lower.c_str(), t.suffix)) return t.type;
    return std::string();
}

bool IsRedirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The state of one fetch across its redirects. References are held by the Fetch object, by a
// pending idle source, by a queued message and, briefly, around calls to handlers, so a handler
// may delete the Fetch that is calling it.
struct Fetch::State {
    int refs = 1;
    bool cancelled = false;  // by the owner: no handler runs any more
    bool finished = false;   // `done` has run
    FetchRequest request;    // of the current hop
    FetchHandlers handlers;
    FetchResult result;
    // Bytes delivered so far. Redirect responses deliver none, so the count belongs to the final
    // response.
    size_t total = 0;
    int hops = 0;
    // The session that carries the current message, with a reference of its own because
    // ResetSession may drop the shared one meanwhile. It is meaningful only while message is set.
    SoupSession* session = nullptr;
    SoupMessage* message = nullptr;
    std::string redirect;  // where the current response points
    std::string error;     // why the current message was ended by us
    guint connectTimer = 0;
    // Id of the pending idle source, 0 when there is none or it is already running.
    guint idle = 0;

    void Ref() { ++refs; }
    void Unref() {
        if (--refs == 0) delete this;
    }
    void Start();
    void StartHop();
    void ReadFile();
    void Later(const std::string& error);
    void WhenIdle(GSourceFunc run);
    void Fail(const std::string& error);
    void Complete();
    bool DeliverHead();
    void DeliverData(const char* data, size_t length);
    void EndMessage(const std::string& why);
    void StopTimer();

    static void GotHeaders(SoupMessage* message, gpointer self);
    static void GotChunk(SoupMessage* message, SoupBuffer* chunk, gpointer self);
    static void NetworkEvent(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer self);
    static void Finished(SoupSession* session, SoupMessage* message, gpointer self);
};

void Fetch::State::StopTimer() {
    if (connectTimer) g_source_remove(connectTimer);
    connectTimer = 0;
}

// finished is set before the handler runs, so a Cancel or a deletion from inside it finds nothing
// left to stop. The extra reference keeps result alive until the handler returns.
void Fetch::State::Complete() {
    finished = true;
    Ref();
    if (!cancelled && handlers.done) handlers.done(result);
    Unref();
}

void Fetch::State::Fail(const std::string& why) {
    result.ok = false;
    // Names the URL of the current hop, which after a redirect is not the one first asked for.
    result.url = request.url;
    result.error = why;
    Complete();
}

// For outcomes known at once: the handlers still run from the main loop.
void Fetch::State::Later(const std::string& why) {
    // Serves successes as well: Start sets ok for an "about" URL and passes an empty text, and the
    // callback then delivers a head and completes.
    result.error = why;
    WhenIdle([](gpointer self) -> gboolean {
        State* state = static_cast<State*>(self);
        // Cleared first, so that a Cancel from a handler does not try to remove the source that is
        // running.
        state->idle = 0;
        if (state->cancelled) return G_SOURCE_REMOVE;
        if (!state->result.ok)
            state->Fail(state->result.error);
        else if (state->DeliverHead())
            state->Complete();
        else
            state->Fail("refused");
        return G_SOURCE_REMOVE;
    });
}

// Runs `run` once from the main loop, the state kept alive until it has.
void Fetch::State::WhenIdle(GSourceFunc run) {
    Ref();
    // GLib calls the last function both when the source has run and when Cancel removes it, so the
    // reference is dropped once either way.
    idle = g_idle_add_full(G_PRIORITY_DEFAULT, run, this, [](gpointer self) { static_cast<State*>(self)->Unref(); });
}

bool Fetch::State::DeliverHead() {
    Ref();
    // Without a head handler everything is accepted. A handler that cancels the fetch counts as
    // refusing, whatever it returns.
    bool accepted = !handlers.head || handlers.head(result);
    accepted = accepted && !cancelled;
    Unref();
    return accepted;
}

// With a data handler the bytes go straight to it and result.body stays empty. The total includes
// the current piece: pieces of 1000 and 500 bytes arrive with totals 1000 and 1500.
void Fetch::State::DeliverData(const char* data, size_t length) {
    total += length;
    if (!handlers.data) {
        result.body.append(data, length);
        return;
    }
    Ref();
    handlers.data(data, length, total);
    Unref();
}

// No handler runs from in here, even for an outcome that is already known, so the caller has its
// Fetch object before the first one is called.
void Fetch::State::Start() {
    result.url = request.url;
    standin::Url url;
    standin::ParseUrl(request.url, url);
    if (url.scheme == "about") {
        result.ok = true;
        result.status = 200;
        result.contentLength = 0;
        Later(std::string());
    } else if (url.scheme == "http" || url.scheme == "https") {
        StartHop();
    } else if (IsLocal(request.url)) {
        ReadFile();
    } else {
        Later("unsupported scheme");
    }
}

// Local files are read whole from an idle callback: quicker than a thread for the small
// files pages are made of. Only regular files: a device or a pipe could be read forever.
void Fetch::State::ReadFile() {
    WhenIdle([](gpointer self) -> gboolean {
        State* state = static_cast<State*>(self);
        state->idle = 0;
        std::string path = LocalPath(state->request.url);
        gchar* contents = nullptr;
        gsize length = 0;
        GError* error = nullptr;
        GStatBuf info;
        // g_stat follows symbolic links, so a link to a regular file is accepted.
        if (path.empty() || g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            state->Fail("not a local file");
        } else if (static_cast<unsigned long long>(info.st_size) > kMaxBodyBytes) {
            state->Fail("file too large");
        } else if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
            state->Fail(error->message);
            g_clear_error(&error);
        } else {
            FetchResult& result = state->result;
            result.ok = true;
            result.status = 200;
            result.contentLength = static_cast<long long>(length);
            result.contentType = FileType(path);
            if (!state->DeliverHead()) {
                state->Fail("refused");
            } else {
                state->DeliverData(contents, length);
                // The data handler may have cancelled the fetch; contents is freed below in either
                // case.
                if (!state->cancelled) state->Complete();
            }
            g_free(contents);
        }
        return G_SOURCE_REMOVE;
    });
}

// Sends the request for the current URL. It runs once for the first URL and again from Finished
// for each redirect that is followed.
void Fetch::State::StartHop() {
    SoupURI* uri = soup_uri_new(request.url.c_str());
    if (!uri || !SOUP_URI_VALID_FOR_HTTP(uri)) {
        if (uri) soup_uri_free(uri);
        Later("bad URL");
        return;
    }
    SoupMessage* msg = soup_message_new_from_uri(request.method.c_str(), uri);
    // Without this flag libsoup would follow redirects itself and GotHeaders could not apply the
    // rules kept here.
    soup_message_set_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    if (request.method == "POST") {
        std::string type = request.contentType.empty() ? "application/x-www-form-urlencoded" : request.contentType;
        soup_message_set_request(msg, type.c_str(), SOUP_MEMORY_COPY, request.body.data(), request.body.size());
    }
    // An empty firstParty marks a page load: the URL is then its own first party for the cookie
    // rules, and the request counts as top-level navigation. A resource of a page names that page
    // instead.
    SoupURI* party = request.firstParty.empty() ? nullptr : soup_uri_new(request.firstParty.c_str());
    soup_message_set_first_party(msg, party ? party : uri);
    soup_message_set_site_for_cookies(msg, party ? party : uri);
    soup_message_set_is_top_level_navigation(msg, request.firstParty.empty());
    if (party) soup_uri_free(party);
    soup_uri_free(uri);
    soup_message_headers_replace(msg->request_headers, "Accept", "*/*");
    // The handlers take the body as it comes; libsoup need not keep a second copy.
    soup_message_body_set_accumulate(msg->response_body, FALSE);
    g_signal_connect(msg, "got-headers", G_CALLBACK(GotHeaders), this);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(GotChunk), this);
    g_signal_connect(msg, "network-event", G_CALLBACK(NetworkEvent), this);
    session = Session();
    g_object_ref(session);
    message = msg;
    // Queueing gives the first reference to libsoup, so the state needs one of its own for
    // message. Finished releases it, together with the session's reference and the one taken by
    // Ref below.
    g_object_ref(msg);
    Ref();
    soup_session_queue_message(session, msg, Finished, this);
}

// Ends the current message from inside its own signals; Finished sees `why`.
void Fetch::State::EndMessage(const std::string& why) {
    // Recorded before cancelling, because Finished tells a deliberate end from a network failure
    // by this text. It is empty for a redirect, which Finished recognises by the target instead.
    error = why;
    StopTimer();
    soup_session_cancel_message(session, message, SOUP_STATUS_CANCELLED);
}

void Fetch::State::GotHeaders(SoupMessage* msg, gpointer self) {
    State* state = static_cast<State*>(self);
    if (state->cancelled || msg != state->message) return;
    state->StopTimer();
    const char* location = soup_message_headers_get_one(msg->response_headers, "Location");
    if (IsRedirect(msg->status_code) && location) {
        // Followed here, not by libsoup, so the count and the schemes allowed are ours.
        state->redirect = standin::ResolveUrl(state->request.url, location);
        state->EndMessage(std::string());
        return;
    }
    FetchResult& result = state->result;
    result.url = state->request.url;
    result.status = static_cast<int>(msg->status_code);
    GHashTable* params = nullptr;
    const char* type = soup_message_headers_get_content_type(msg->response_headers, &params);
    // "Text/HTML; charset=UTF-8" is split into the type "text/html" and the charset "utf-8". A
    // missing header gives empty strings.
    result.contentType = type ? Lower(type) : std::string();
    const char* charset = params ? static_cast<const char*>(g_hash_table_lookup(params, "charset")) : nullptr;
    result.charset = charset ? Lower(Trim(charset)) : std::string();
    if (params) g_hash_table_destroy(params);
    const char* coding = soup_message_headers_get_one(msg->response_headers, "Content-Encoding");
    // With a compressed body Content-Length counts the packed bytes, but the handlers receive
    // unpacked ones. The length is therefore reported as unknown (-1) unless the body is sent as
    // it is.
    bool identity = !coding || g_ascii_strcasecmp(coding, "identity") == 0;
    result.contentLength =
        identity && soup_message_headers_get_encoding(msg->response_headers) == SOUP_ENCODING_CONTENT_LENGTH
            ? soup_message_headers_get_content_length(msg->response_headers)
            : -1;
    // If the handler cancelled the fetch, Cancel has already ended the message and there is
    // nothing to report.
    if (!state->DeliverHead() && !state->cancelled) state->EndMessage("refused");
}

void Fetch::State::GotChunk(SoupMessage* msg, SoupBuffer* chunk, gpointer self) {
    State* state = static_cast<State*>(self);
    // Chunks that still arrive after the message was ended, or that belong to the body of a
    // redirect, are dropped.
    if (state->cancelled || msg != state->message || !state->error.empty() || !state->redirect.empty()) return;
    // Comparing with the room left avoids an overflow in total + length. total stays within the
    // limit because each chunk passes this test first. Data already delivered is not taken back,
    // but the fetch ends in failure.
    if (chunk->length > kMaxBodyBytes - state->total) {
        // A body without end must not take all memory: what came is what there is.
        state->EndMessage("response too large");
        return;
    }
    state->DeliverData(chunk->data, chunk->length);
}

// The connect time-out covers name lookup, the TCP handshake, a proxy and TLS; a message that
// reuses a kept-alive connection has none of these.
void Fetch::State::NetworkEvent(SoupMessage* msg, GSocketClientEvent event, GIOStream*, gpointer self) {
    State* state = static_cast<State*>(self);
    if (state->cancelled || msg != state->message) return;
    // A timer that is already running is kept, so repeated lookups for one message share a single
    // deadline.
    if (event == G_SOCKET_CLIENT_RESOLVING && !state->connectTimer) {
        state->connectTimer = g_timeout_add_seconds(
            gSettings.connectSeconds,
            [](gpointer data) -> gboolean {
                State* s = static_cast<State*>(data);
                // The source is running and removes itself by its return value; clearing the id
                // keeps StopTimer, called by EndMessage, from removing it too.
                s->connectTimer = 0;
                s->EndMessage("connection timed out");
                return G_SOURCE_REMOVE;
            },
            state);
    } else if (event == G_SOCKET_CLIENT_COMPLETE) {
        state->StopTimer();
    }
}

// libsoup calls this once for each queued message, however it ended. The order of the tests
// matters: our own cancellations also leave a transport error status, so redirect and error have
// to be looked at before it.
void Fetch::State::Finished(SoupSession* session, SoupMessage* msg, gpointer self) {
    State* state = static_cast<State*>(self);
    // No signal of this message may reach the state once its reference is given back.
    g_signal_handlers_disconnect_by_data(msg, state);
    if (state->message == msg) {
        state->StopTimer();
        // libsoup still holds the message during this callback, so msg can be read below.
        g_object_unref(msg);
        state->message = nullptr;
    }
    g_object_unref(session);
    std::string redirect;
    // Moved out of the state so that the next hop starts with both texts empty.
    redirect.swap(state->redirect);
    std::string error;
    error.swap(state->error);
    if (state->cancelled) {
        // Nothing more to do.
    } else if (!redirect.empty()) {
        // Only http and https targets are followed, so a server cannot send a fetch on to a local
        // file.
        if (!IsRemote(redirect)) {
            // The failure carries the URL that redirected, while its text names the target.
            state->Fail("redirect to " + redirect + " refused");
        } else if (state->hops >= kMaxRedirects) {
            state->Fail("too many redirects");
        } else {
            ++state->hops;
            guint status = msg->status_code;
            bool post = state->request.method == "POST";
            if (status == 303 || ((status == 301 || status == 302) && post)) {
                state->request.method = "GET";
                state->request.body.clear();
            }
            state->request.url = redirect;
            state->StartHop();
        }
    } else if (!error.empty()) {
        state->Fail(error);
    } else if (SOUP_STATUS_IS_TRANSPORT_ERROR(msg->status_code)) {
        state->Fail(msg->reason_phrase ? msg->reason_phrase : "transfer failed");
    } else {
        // An HTTP error such as 404 is a completed transfer as well; callers tell it apart by
        // result.status.
        state->result.ok = true;
        state->Complete();
    }
    // Gives back the reference of this hop. If StartHop ran above, it has taken a new one for the
    // next.
    state->Unref();
}

Fetch::Fetch(const FetchRequest& request, FetchHandlers handlers) : state_(new State) {
    state_->request = request;
    state_->handlers = std::move(handlers);
    state_->Start();
}

// Drops only the owner's reference. A cancelled message keeps the state until Finished has run for
// it.
Fetch::~Fetch() {
    Cancel();
    state_->Unref();
}

void Fetch::Cancel() {
    State* state = state_;
    if (state->cancelled || state->finished) return;
    // Set before the message is cancelled, so that signals or a Finished call that result from it
    // find the flag and stay silent.
    state->cancelled = true;
    state->StopTimer();
    // Removing the source also releases its reference. The owner's reference keeps the state alive
    // through this function.
    if (state->idle) g_source_remove(state->idle);
    if (state->message) soup_session_cancel_message(state->session, state->message, SOUP_STATUS_CANCELLED);
}

void ResetSession(const std::string& caFile, unsigned connectSeconds, unsigned idleSeconds) {
    if (gSession) {
        // Ends the messages still queued. Their states hold references to the session, so it is
        // freed when the last of them lets go.
        soup_session_abort(gSession);
        g_object_unref(gSession);
        gSession = nullptr;
    }
    // Nothing is opened here: Session reads these values, and the proxy variables again, when the
    // next request needs a session.
    gSettings.caFile = caFile;
    gSettings.connectSeconds = connectSeconds ? connectSeconds : kConnectTimeoutSeconds;
    gSettings.idleSeconds = idleSeconds ? idleSeconds : kIdleTimeoutSeconds;
}

// Gives the file name for an absolute path or a file URL, and an empty string for other URLs or a
// host that is not this machine. "/tmp/a%20b.html?x" becomes "/tmp/a b.html".
std::string LocalPath(const std::string& url) {
    if (!url.empty() && url[0] == '/') return standin::PercentDecode(url.substr(0, url.find_first_of("?#")));
    standin::Url parsed;
    if (!standin::ParseUrl(url, parsed) || parsed.scheme != "file") return std::string();
    if (!parsed.host.empty() && parsed.host != "localhost") return std::string();
    return standin::PercentDecode(parsed.path);
}

bool IsRemote(const std::string& url) {
    standin::Url parsed;
    standin::ParseUrl(url, parsed);
    return parsed.scheme == "http" || parsed.scheme == "https";
}

// Looks at the form of the URL only. A file URL with a foreign host passes here and is turned down
// in ReadFile, where LocalPath returns an empty name.
bool IsLocal(const std::string& url) {
    if (!url.empty() && url[0] == '/') return true;
    standin::Url parsed;
    standin::ParseUrl(url, parsed);
    return parsed.scheme == "file";
}

}  // namespace mozembed
