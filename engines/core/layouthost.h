// For the engine widgets that derive from GtkLayout (GtkHTML, HtmlView): the View's text view
// fills the visible area and scrolls itself with the adjustments that a scrolled window gives
// the layout. Letting the layout scroll a full-height text view instead would need X windows
// as tall as the page, which X limits to 32767 pixels.
#pragma once

#include <gtk/gtk.h>

namespace standin {

// GtkWidgetClass::size_allocate of the layout, with `child` the View's text view.
void LayoutHostAllocate(GtkWidget* layout, GtkAllocation* allocation, GtkWidget* child);

// GtkLayoutClass::set_scroll_adjustments: the adjustments go to the page's layout.
void LayoutHostSetAdjustments(GtkWidget* child, GtkAdjustment* horizontal, GtkAdjustment* vertical);

}  // namespace standin
