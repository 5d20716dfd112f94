// Drives a Gecko viewer control through the loaded htmlviewer.so, with the Gecko stand-in
// found on the library path, in a real window under X. Records the control's events in order.
#pragma once

#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "../control/control_fixture.h"

namespace geckotest {

typedef struct _GtkMozEmbed GtkMozEmbed;

// The stand-in's own entry points and test hooks, looked up in the library the viewer opened.
struct Engine {
    gchar* (*get_text)(GtkMozEmbed*) = nullptr;
    gchar* (*run_script)(GtkMozEmbed*, const char*) = nullptr;
    gboolean (*click_link)(GtkMozEmbed*, const char*) = nullptr;
    gboolean (*click_at)(GtkMozEmbed*, int, int) = nullptr;
    int (*history_length)(GtkMozEmbed*) = nullptr;
    int (*history_index)(GtkMozEmbed*) = nullptr;
    const char* (*history_url)(GtkMozEmbed*, int) = nullptr;
    guint32 (*chrome_mask)(GtkMozEmbed*) = nullptr;
    gboolean (*is_loading)(GtkMozEmbed*) = nullptr;
    void (*emit_visibility)(GtkMozEmbed*, gboolean) = nullptr;
    GtkMozEmbed* (*emit_new_window)(GtkMozEmbed*, guint32) = nullptr;
    // Optional in the library; null in a variant that lacks them.
    gboolean (*can_go_back)(GtkMozEmbed*) = nullptr;
    gboolean (*can_go_forward)(GtkMozEmbed*) = nullptr;
    void (*go_back)(GtkMozEmbed*) = nullptr;

    // False (with the missing names) unless every hook is there.
    bool Resolve(std::string* missing);
    std::string Text(GtkWidget* embed);
    std::string CurrentURL(GtkWidget* embed);
    // What a script in the page gives ("" when it fails).
    std::string Script(GtkWidget* embed, const char* script);
    // Clicks the page's first link where the page draws it; false if there is none.
    bool FollowFirstLink(GtkWidget* embed);
};

// The fixture's pages, as files and as file URLs.
std::string FixturePath(const std::string& name);
std::string FileURL(const std::string& name);

class GeckoControl : public controltest::ControlFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new run-time instance of the control with the given backend, opened in a window.
    VORNcontrolInstanceStruct* MakeOpened(int32_t backendKind);
    // The recorders of the events the tests follow (not the status events), on `instance`.
    void AttachRecorders(VORNcontrolInstanceStruct* instance);
    void Detach(const char* declaration);

    // Runs the main loop until DocumentComplete is raised for `url` (at least `times` times
    // in all); false if it never comes.
    bool WaitForComplete(const std::string& url, int times = 1);
    int Count(const std::string& line) const;

    testhost::Host::Balance before_{};
    GtkWidget* embed_ = nullptr;
    Engine engine_;
    std::vector<VORNcontrolInstanceStruct*> opened_;   // closed and destroyed by TearDown
};

}  // namespace geckotest
