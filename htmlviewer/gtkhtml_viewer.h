// The backend that renders through GtkHTML (generation 3 or 2) and does the browser work
// itself: fetching, reference resolution, history, loading events.
#pragma once

#include "foundation/simplevector.h"
#include "foundation/string.h"
#include "htmlviewer/engine_types.h"
#include "htmlviewer/viewer.h"

class HTMLViewerUsingGtkHTML : public HTMLViewer {
public:
    explicit HTMLViewerUsingGtkHTML(VORNcontrolInstanceStruct* instance);
    ~HTMLViewerUsingGtkHTML() override;

    void Open() override;
    void Close() override;
    GtkWidget* ControlHandle() override;
    void LoadURL(VORNstringStruct* url) override;
    void LoadFolderItem(VORNfolderItemStruct* file) override;
    void LoadSource(VORNstringStruct* source, VORNfolderItemStruct* baseFile) override;
    void Cancel() override;
    void GoBack() override;
    bool CanGoBack() override;
    void GoForward() override;
    bool CanGoForward() override;
    VORNstringStruct* GetLocation() override;
    // The page-load pipeline; every internal load goes through it.
    virtual void LoadURLHelper(string url, bool absolute, bool addToHistory);   // 30

    void AddToHistory(string url);

    // Splits a URL into scheme, host, path and port; never fails.
    static void ParseURL(string url, string* scheme, string* host, string* path, long* port);
    // The body of an HTTP/1.0 resource fetched through the host's sockets, or empty.
    static string HTTPGet(string host, string path, long port, HTMLViewerUsingGtkHTML* viewer);
    // The whole content of a local file, or empty.
    static string FileGet(string path, HTMLViewerUsingGtkHTML* viewer);

    GtkWidget* scrolledWindow;
    SimpleVector<string> history;
    uint32_t historyPosition;
    GtkWidget* htmlWidget;
    string host;
    string baseDirectory;
    string scheme;
    int32_t port;

    // Entry points of the GtkHTML generation that was opened; the others stay null.
    static gtk_html_new_fn gtk_html_new;
    static gtk_html_load_from_string_fn gtk_html_load_from_string;
    static gtk_html_stream_write_fn gtk_html_stream_write;
    static gtk_html_stream_close_fn gtk_html_stream_close;
    static gtk_html_jump_to_anchor_fn gtk_html_jump_to_anchor;
    static html_view_new_fn html_view_new;
    static html_document_new_fn html_document_new;
    static html_document_open_stream_fn html_document_open_stream;
    static html_document_write_stream_fn html_document_write_stream;
    static html_document_close_stream_fn html_document_close_stream;
    static html_view_jump_to_anchor_fn html_view_jump_to_anchor;
    static html_view_set_document_fn html_view_set_document;
    static html_stream_write_fn html_stream_write;
    static html_stream_close_fn html_stream_close;
};
