// The one engine session of the helper: every view shares its context, so cookies and the
// cache are one profile for all widgets of the embedding process, kept in memory only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace webhelper {

class Session {
public:
    // Sets up the context: no disk data, proxies from the environment, the engine's sandbox
    // where this machine can run it, no hardware acceleration (headless machines have none).
    static Session& Get();

    WebKitWebContext* Context() const { return context_; }
    WebKitSettings* Settings() const { return settings_; }
    bool Sandboxed() const { return sandboxed_; }

    // Trusts, besides the system's store, the authorities in a PEM file (tests use a throw-away
    // one). False when the file holds none.
    bool TrustAuthority(const std::string& pemFile);
    // True when `certificate` for `host` chains to an authority given to TrustAuthority; the
    // host is then allowed that certificate for the rest of the session.
    bool AcceptForHost(GTlsCertificate* certificate, const char* host);

    void ClearData(GAsyncReadyCallback done, gpointer data);

private:
    Session();

    WebKitWebContext* context_ = nullptr;
    WebKitSettings* settings_ = nullptr;
    GTlsDatabase* extraAuthorities_ = nullptr;
    bool sandboxed_ = false;
};

}  // namespace webhelper
