// An embedding process for the Gecko stand-in's tests: shows a widget, loads the page of
// argv[1], says "helper <pid>" once it is in, then waits for the test to end it (or, with
// argv[2] "exit", exits at once: a host that quits with its widget still open).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/gtkmozembed.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    GtkWidget* embed = gtk_moz_embed_new();
    gtk_container_add(GTK_CONTAINER(window), embed);
    gtk_widget_show_all(window);
    static bool quit = argc > 2 && std::strcmp(argv[2], "exit") == 0;
    g_signal_connect(embed, "net_stop", G_CALLBACK(+[](GtkMozEmbed*, gpointer) {
                         std::printf("helper %d\n", standin_moz_get_helper_pid());
                         std::fflush(stdout);
                         if (quit) std::exit(0);
                     }),
                     nullptr);
    gtk_moz_embed_load_url(GTK_MOZ_EMBED(embed), argv[1]);
    gtk_main();
    return 0;
}
