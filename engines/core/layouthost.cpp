/*
 * Gives the layout and its child the same size, so the layout itself has nothing to scroll, and
 * passes scroll adjustments on to the child.
 */
#include "layouthost.h"

namespace standin {

void LayoutHostAllocate(GtkWidget* layout, GtkAllocation* allocation, GtkWidget* child) {
    gtk_widget_set_allocation(layout, allocation);
    // No GdkWindow exists before realization; the allocation stored above serves until then.
    if (gtk_widget_get_realized(layout)) {
        gdk_window_move_resize(gtk_widget_get_window(layout), allocation->x, allocation->y, allocation->width,
                               allocation->height);
        gdk_window_resize(gtk_layout_get_bin_window(GTK_LAYOUT(layout)), allocation->width, allocation->height);
    }
    if (child) {
        // The origin is 0,0 because the child's position counts from the layout's bin window, not
        // its parent.
        GtkAllocation inner = {0, 0, allocation->width, allocation->height};
        gtk_widget_size_allocate(child, &inner);
    }
}

void LayoutHostSetAdjustments(GtkWidget* child, GtkAdjustment* horizontal, GtkAdjustment* vertical) {
    // Through the properties, which tell the view it has new adjustments to watch.
    gtk_layout_set_hadjustment(GTK_LAYOUT(child), horizontal);
    gtk_layout_set_vadjustment(GTK_LAYOUT(child), vertical);
}

}  // namespace standin
