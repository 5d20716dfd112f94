// The built stand-ins as the viewer's loaders meet them: found by name on the library path,
// bound at once, exporting the real API (and the test hooks) and nothing else; the variants
// lack exactly their named entry points.
#include <gtest/gtest.h>
#include <glib.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standin/paths.h"

namespace {

// These lists are passed to the probe as the symbols to look up, and the variant cases derive
// theirs from them, so a name added here is demanded from the full library and from its variants.
const std::vector<std::string> kGtkHtml3 = {"gtk_html_new", "gtk_html_load_from_string", "gtk_html_stream_write",
                                            "gtk_html_stream_close", "gtk_html_jump_to_anchor"};
const std::vector<std::string> kGtkHtml2 = {"html_view_new",
                                            "html_document_new",
                                            "html_document_open_stream",
                                            "html_document_write_stream",
                                            "html_document_close_stream",
                                            "html_view_jump_to_anchor",
                                            "html_view_set_document",
                                            "html_stream_write",
                                            "html_stream_close"};
const std::vector<std::string> kGecko = {
    "gtk_moz_embed_new",          "gtk_moz_embed_set_chrome_mask", "gtk_moz_embed_load_url",
    "gtk_moz_embed_stop_load",    "gtk_moz_embed_get_title",       "gtk_moz_embed_get_location",
    "gtk_moz_embed_render_data",  "gtk_moz_embed_open_stream",     "gtk_moz_embed_append_data",
    "gtk_moz_embed_close_stream", "gtk_moz_embed_can_go_forward",  "gtk_moz_embed_can_go_back",
    "gtk_moz_embed_go_forward",   "gtk_moz_embed_go_back"};

// The status is 0 for a normal exit with code 0 and 1 for a failed run; -1 remains when the
// program could not be started.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a program to its end and collects its standard output; its error output is discarded. The
// library path is set in a copy of the environment for the child, because the dynamic loader reads
// LD_LIBRARY_PATH when a process starts and changing it here would come too late.
Outcome Spawn(const std::vector<std::string>& args, const std::string& libraryPath) {
    std::vector<gchar*> argv;
    // These pointers borrow from args, which outlives the call; the cast is there because GLib's
    // argv type is not const.
    for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    // The call may reallocate the array, so its result must replace the old pointer.
    if (!libraryPath.empty()) envp = g_environ_setenv(envp, "LD_LIBRARY_PATH", libraryPath.c_str(), TRUE);
    Outcome run;
    gchar* out = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, argv.data(), envp, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                     nullptr, &out, nullptr, &wait, &error)) {
        // A non-zero exit code and death by a signal both become 1.
        run.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : 1;
        run.out = out ? out : "";
    } else {
        // This failure does not end the test; the status stays -1, so a caller that expects 1 is
        // not satisfied by a program that never ran.
        ADD_FAILURE() << "cannot run " << args[0] << ": " << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_strfreev(envp);
    return run;
}

struct LoadCase {
    const char* label;
    std::string dir;
    const char* name;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Keeps the order of the list and drops the named entries, which gives a variant's expected
// symbols from the full set.
std::vector<std::string> Without(std::vector<std::string> all, const std::set<std::string>& drop) {
    std::vector<std::string> kept;
    for (const std::string& s : all)
        if (!drop.count(s)) kept.push_back(s);
    return kept;
}

// Opens each library in a separate process by bare file name, so the directory on the library path
// is what leads to it. Both the development link and the versioned soname are tried for the two
// GtkHTML generations.
TEST(EngineFiles, LoadByNameAndOfferExactlyTheirEntryPoints) {
    const LoadCase cases[] = {
        {"GtkHTML 3 by its development link", STANDIN_ENGINE_LIB_DIR, "libgtkhtml-3.so", kGtkHtml3, {}},
        {"GtkHTML 3 by its soname", STANDIN_ONLY_GTKHTML3_DIR, "libgtkhtml-3.14.so.19", kGtkHtml3, {}},
        {"GtkHTML 3 lacking jump_to_anchor",
         STANDIN_VARIANT_GTKHTML3_NO_JUMP_TO_ANCHOR_DIR,
         "libgtkhtml-3.so",
         Without(kGtkHtml3, {"gtk_html_jump_to_anchor"}),
         {"gtk_html_jump_to_anchor"}},
        {"GtkHTML 2 by its development link", STANDIN_ONLY_GTKHTML2_DIR, "libgtkhtml-2.so", kGtkHtml2, {}},
        {"GtkHTML 2 by its soname", STANDIN_ENGINE_LIB_DIR, "libgtkhtml-2.so.0", kGtkHtml2, {}},
        {"Gecko", STANDIN_ONLY_GECKO_DIR, "libgtkembedmoz.so", kGecko, {}},
        {"Gecko lacking render_data",
         STANDIN_VARIANT_GECKO_NO_RENDER_DATA_DIR,
         "libgtkembedmoz.so",
         Without(kGecko, {"gtk_moz_embed_render_data"}),
         {"gtk_moz_embed_render_data"}},
        {"Gecko lacking get_title and render_data",
         STANDIN_VARIANT_GECKO_NO_TITLE_NO_RENDER_DATA_DIR,
         "libgtkembedmoz.so",
         Without(kGecko, {"gtk_moz_embed_get_title", "gtk_moz_embed_render_data"}),
         {"gtk_moz_embed_get_title", "gtk_moz_embed_render_data"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The probe takes the library name first and then the symbols to look up; present and
        // absent ones go in together and are told apart by its answers.
        std::vector<std::string> args = {DLOPEN_PROBE, c.name};
        args.insert(args.end(), c.present.begin(), c.present.end());
        args.insert(args.end(), c.absent.begin(), c.absent.end());
        Outcome run = Spawn(args, c.dir);
        // Without a successful load the answers below mean nothing, so the test stops here and
        // prints the output.
        ASSERT_EQ(run.status, 0) << run.out;
        // Matching through the line end ties the answer to the name.
        for (const std::string& s : c.present) EXPECT_NE(run.out.find(s + " yes\n"), std::string::npos) << s;
        for (const std::string& s : c.absent) EXPECT_NE(run.out.find(s + " no\n"), std::string::npos) << s;
    }
}

// Each directory is asked for an engine that does not belong in it, so tests that rely on a single
// engine being found do not pick up another.
TEST(EngineFiles, OneEngineDirectoriesHoldNoOtherEngine) {
    struct Case {
        std::string dir;
        const char* name;
    };
    const Case cases[] = {
        {STANDIN_ONLY_GTKHTML2_DIR, "libgtkhtml-3.so"},
        {STANDIN_ONLY_GTKHTML2_DIR, "libgtkembedmoz.so"},
        {STANDIN_ONLY_GTKHTML3_DIR, "libgtkhtml-2.so"},
        {STANDIN_ONLY_GECKO_DIR, "libgtkhtml-3.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir + " " + c.name);
        // Exactly 1 is required: the probe ran and reported failure, as opposed to not having
        // started.
        EXPECT_EQ(Spawn({DLOPEN_PROBE, c.name}, c.dir).status, 1);
    }
}

// The soname is compared exactly, whereas exported names need just one of the prefixes.
struct FileCase {
    std::string path;
    const char* soname;
    std::vector<std::string> prefixes;
};

// Reads the symbol table and dynamic section with nm and objdump, without loading the library.
// Variants must carry the same soname as the full build so that they can stand in its place.
TEST(EngineFiles, ExportOnlyTheApiAndTheHooksUnderTheRealSoname) {
    const std::string lib = STANDIN_ENGINE_LIB_DIR;
    const FileCase cases[] = {
        {lib + "/" STANDIN_GTKHTML3_FILE, STANDIN_GTKHTML3_FILE, {"gtk_html_", "standin_html3_"}},
        {std::string(STANDIN_VARIANT_GTKHTML3_NO_JUMP_TO_ANCHOR_DIR) + "/" STANDIN_GTKHTML3_FILE,
         STANDIN_GTKHTML3_FILE,
         {"gtk_html_", "standin_html3_"}},
        {lib + "/" STANDIN_GTKHTML2_FILE,
         STANDIN_GTKHTML2_FILE,
         {"html_view_", "html_document_", "html_stream_", "standin_html2_"}},
        {lib + "/" STANDIN_GECKO_FILE, STANDIN_GECKO_FILE, {"gtk_moz_embed_", "standin_moz_"}},
        {std::string(STANDIN_VARIANT_GECKO_NO_TITLE_NO_RENDER_DATA_DIR) + "/" STANDIN_GECKO_FILE,
         STANDIN_GECKO_FILE,
         {"gtk_moz_embed_", "standin_moz_"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The empty library path leaves the inherited environment as it is for the tool.
        Outcome symbols = Spawn({"nm", "-D", "--defined-only", c.path}, "");
        ASSERT_EQ(symbols.status, 0);
        std::istringstream lines(symbols.out);
        std::string address, type, name;
        int count = 0;
        // Defined symbols are printed as three fields, so reading word by word stays in step with
        // the lines.
        while (lines >> address >> type >> name) {
            ++count;
            bool allowed = false;
            for (const std::string& p : c.prefixes) allowed = allowed || name.compare(0, p.size(), p) == 0;
            EXPECT_TRUE(allowed) << "exported: " << name;
        }
        // Guards against empty or unreadable output, for which the loop above would check nothing
        // and pass.
        EXPECT_GT(count, 5);
        Outcome dynamic = Spawn({"objdump", "-p", c.path}, "");
        // The padding follows objdump's column layout, and the closing newline keeps a longer
        // soname from matching by its beginning.
        EXPECT_NE(dynamic.out.find(std::string("SONAME               ") + c.soname + "\n"), std::string::npos)
            << dynamic.out;
    }
}

}  // namespace
