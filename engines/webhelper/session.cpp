/*
 * Builds the WebKitGTK context and settings from which Views makes its web views, and keeps them
 * in one Session. The first call of Get does all the setup, including a blocking trial run of
 * bwrap. Later, a page load that fails on its certificate comes back through AcceptForHost, which
 * checks the chain against the authorities loaded by TrustAuthority. On success the context
 * remembers the certificate, so the caller can load the same address again.
 */
#include "session.h"

#include <cstdlib>
#include <cstring>

namespace webhelper {

namespace {

const char* EnvEither(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (!value || !*value) value = std::getenv(upper);
    return value && *value ? value : nullptr;
}

// http_proxy, https_proxy and no_proxy as curl and most tools read them; with none set the
// session connects directly, whatever a desktop's own settings say.
void SetProxyFromEnvironment(WebKitWebsiteDataManager* manager) {
    const char* http = EnvEither("http_proxy", "HTTP_PROXY");
    const char* https = EnvEither("https_proxy", "HTTPS_PROXY");
    if (!http && !https) {
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    gchar** ignore = nullptr;
    if (const char* noProxy = EnvEither("no_proxy", "NO_PROXY")) {
        ignore = g_strsplit(noProxy, ",", -1);
        // Strips in place, so "localhost, .example.org" gives "localhost" and ".example.org"
        // without the space after the comma.
        for (gchar** host = ignore; *host; ++host) g_strstrip(*host);
    }
    // There is no default proxy: with only https_proxy set, http addresses are still reached
    // directly.
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, ignore);
    if (http) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", http);
    if (https) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", https);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    g_strfreev(ignore);
}

// The engine's sandbox needs bubblewrap and user namespaces; some containers allow neither.
// One quick try of bwrap tells, so a machine without them still shows pages.
bool SandboxRuns() {
    if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return false;
    gchar* bwrap = g_find_program_in_path("bwrap");
    if (!bwrap) return false;
    // Exit status 0 means that bwrap could set up all its namespaces and start a program in them,
    // which finding the binary alone doesn't show.
    const gchar* argv[] = {bwrap, "--ro-bind", "/", "/", "--unshare-all", "/bin/true", nullptr};
    gint status = -1;
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    g_free(bwrap);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

Session& Session::Get() {
    // Never deleted, so the context outlives any view that is still around at exit.
    static Session* session = new Session();
    return *session;
}

Session::Session() {
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    SetProxyFromEnvironment(manager);
    // Failing the load is what raises "load-failed-with-tls-errors", the signal that leads to
    // AcceptForHost.
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    sandboxed_ = SandboxRuns();
    // Must come before the first view: WebKit can't change the sandbox once a web process has been
    // started.
    if (sandboxed_) webkit_web_context_set_sandbox_enabled(context_, TRUE);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);

    settings_ = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Windows that scripts open without a click also reach the "create" signal, where Views asks
    // the embedder.
    webkit_settings_set_javascript_can_open_windows_automatically(settings_, TRUE);
    // Pages from files see only themselves, as in a browser.
    webkit_settings_set_allow_file_access_from_file_urls(settings_, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings_, FALSE);
    webkit_settings_set_enable_developer_extras(settings_, FALSE);
}

bool Session::TrustAuthority(const std::string& pemFile) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(pemFile.c_str(), &error);
    if (!database) {
        g_warning("web helper: no authorities in %s: %s", pemFile.c_str(), error->message);
        g_error_free(error);
        return false;
    }
    // Replaced only after the new file has loaded, so a failed call keeps the earlier authorities,
    // while a second success drops them.
    if (extraAuthorities_) g_object_unref(extraAuthorities_);
    extraAuthorities_ = database;
    return true;
}

bool Session::AcceptForHost(GTlsCertificate* certificate, const char* host) {
    if (!extraAuthorities_ || !certificate || !host) return false;
    // The port plays no part; the identity is there so that the host name is checked too.
    GSocketConnectable* identity = g_network_address_new(host, 0);
    GTlsCertificateFlags flags =
        g_tls_database_verify_chain(extraAuthorities_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                    identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    // Any flag refuses: a certificate from a known authority that has expired or names another
    // host isn't accepted.
    if (flags != 0) return false;
    webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host);
    return true;
}

void Session::ClearData(GAsyncReadyCallback done, gpointer data) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_);
    // A timespan of 0 clears data of any age. The work goes on after the return, and `done` hears
    // of its end.
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, done, data);
}

}  // namespace webhelper
