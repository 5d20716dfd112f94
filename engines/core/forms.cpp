// Form controls: real GTK widgets made for the page's controls and placed over their boxes,
// and what a user does with them (type, tick, choose, submit, reset).
#include <algorithm>
#include <cstdlib>

#include "forms.h"

#include "elements.h"
#include "page.h"
#include "url.h"

namespace standin {

namespace {

// Keys for two numbers stored on each control's widget: the index of its form and its own index in
// controls_. AddControl writes them, and the signal handlers read them back through FormOf and
// ControlOf to learn which control the user acted on.
const char kFormKey[] = "standin-form";
const char kControlKey[] = "standin-control";

// A null pointer gives an empty string, so the result of get_attr can be passed straight in. Only
// ASCII letters change, whatever the locale, which suits tag names and type keywords.
std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

// A missing attribute and an empty one both come back as an empty string. Use Has where the
// difference matters, as it does for `checked` or an option's `value`.
std::string Attribute(const litehtml::element* element, const char* name) {
    const char* value = element->get_attr(name);
    return value ? value : "";
}

bool Has(const litehtml::element* element, const char* name) { return element->get_attr(name) != nullptr; }

// A control whose box is there but not seen: `visibility: hidden` (or collapse), or an
// opacity of 0 on it or on an element around it.
bool Invisible(const litehtml::element& control) {
    // CSS visibility is inherited, so the control's own value is enough here. Opacity is not
    // inherited yet fades everything inside the element, so the loop below asks each ancestor in
    // turn.
    if (control.get_visibility() != litehtml::visibility_visible) return true;
    for (const litehtml::element* at = &control; at; at = at->parent().get()) {
        const char* opacity = at->get_style_property("opacity", false, nullptr);
        char* end = nullptr;
        double value = opacity ? std::strtod(opacity, &end) : 1;
        // When strtod reads no number it leaves `end` at the start of the text. Without that check
        // its result of 0 would make a control with a non-numeric opacity count as invisible.
        if (opacity && end != opacity && value <= 0) return true;
    }
    return false;
}

// Reads a positive size below 500. An absent, empty, zero, negative or larger value gives the
// fallback: with a fallback of 20, "35" gives 35, while "0" and "500" both give 20.
int SizeAttribute(const litehtml::element* element, const char* name, int fallback) {
    long value = std::strtol(Attribute(element, name).c_str(), nullptr, 10);
    return value > 0 && value < 500 ? static_cast<int>(value) : fallback;
}

// Joins the text of the leaves in document order, descending through any markup between. An
// element without children is asked for its own text, so an empty one goes the same way as a text
// node.
std::string TextContent(const litehtml::element* element) {
    std::string text;
    if (element->get_children_count() == 0) {
        // get_text is not a const method, hence the cast.
        const_cast<litehtml::element*>(element)->get_text(text);
        return text;
    }
    for (size_t i = 0; i < element->get_children_count(); ++i)
        text += TextContent(element->get_child(static_cast<int>(i)).get());
    return text;
}

std::string TextViewText(GtkWidget* textView) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a newly allocated copy, which is freed below once the string has its own.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// Form data carry line ends as CR LF.
std::string CrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is dropped, and the LF after it then writes both characters. So
        // "a\r\nb\nc" becomes "a\r\nb\r\nc", and a pair is not doubled.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r')
            out += "\r\n";
        else
            out += text[i];
    }
    return out;
}

// Flattens option groups into one list in document order. MakeSelect fills both the widget's rows
// and Control::options from this list, so a row number in the widget is also the index of its
// submitted value.
void CollectOptions(const litehtml::element* select, std::vector<const litehtml::element*>& options) {
    for (size_t i = 0; i < select->get_children_count(); ++i) {
        const litehtml::element* child = select->get_child(static_cast<int>(i)).get();
        if (IsTag(child, "option"))
            options.push_back(child);
        else if (IsTag(child, "optgroup"))
            CollectOptions(child, options);
    }
}

// The caller gets the scrolled window, while signals and values belong to `inner`. Makers that use
// this must therefore set Control::widget to the inner widget themselves, or AddControl would take
// the scrolled window for it.
GtkWidget* Scrolled(GtkWidget* inner) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), inner);
    return scrolled;
}

}  // namespace

// First match: the kind of control an element is, by tag and type, and what makes its widget.
const Forms::KindRow Forms::kKinds[] = {
    {"input", "hidden", ControlKind::Hidden, nullptr},
    {"input", "checkbox", ControlKind::Checkbox, &Forms::MakeToggle},
    {"input", "radio", ControlKind::Radio, &Forms::MakeToggle},
    {"input", "submit", ControlKind::Submit, &Forms::MakeButton},
    {"input", "image", ControlKind::Submit, &Forms::MakeButton},
    {"input", "reset", ControlKind::Reset, &Forms::MakeButton},
    {"input", "button", ControlKind::Button, &Forms::MakeButton},
    {"button", "reset", ControlKind::Reset, &Forms::MakeButton},
    {"button", "button", ControlKind::Button, &Forms::MakeButton},
    {"button", nullptr, ControlKind::Submit, &Forms::MakeButton},
    {"textarea", nullptr, ControlKind::TextArea, &Forms::MakeTextArea},
    {"select", nullptr, ControlKind::Select, &Forms::MakeSelect},
    // Text, password, and every type this engine does not know, as browsers do.
    {nullptr, "password", ControlKind::Password, &Forms::MakeEntry},
    {nullptr, nullptr, ControlKind::Text, &Forms::MakeEntry},
};

// Radio buttons of one form that share a name are joined in one GTK group, so that choosing one
// clears the others. The search sees only controls added earlier, because AddControl stores the
// new one after its maker returns. Radio buttons outside every form are not joined.
GtkWidget* Forms::MakeToggle(Control& c, const Making& m) {
    GtkWidget* group = nullptr;
    if (c.kind == ControlKind::Radio && m.form >= 0)
        for (int other : forms_[m.form]->controls)
            if (controls_[other].kind == ControlKind::Radio && controls_[other].name == c.name)
                group = controls_[other].widget;
    GtkWidget* shown = c.kind == ControlKind::Radio ? (group ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(group))
                                                             : gtk_radio_button_new(nullptr))
                                                    : gtk_check_button_new();
    // Kept apart from the widget's state, which the user changes, so that Reset can go back to it.
    c.initialChecked = Has(m.element, "checked");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown), c.initialChecked);
    return shown;
}

// A button element is labelled with its content, an input with its value. With no value, a reset
// input shows "Reset", a plain button nothing and a submit input "Submit".
GtkWidget* Forms::MakeButton(Control& c, const Making& m) {
    std::string label = m.tag == "button"               ? CollapseSpaces(TextContent(m.element))
                        : !c.value.empty()              ? c.value
                        : c.kind == ControlKind::Reset  ? "Reset"
                        : c.kind == ControlKind::Button ? ""
                                                        : "Submit";
    // An image button shows its alternative text in place of the picture, even when it also has a
    // value.
    if (m.tag != "button" && m.type == "image" && Has(m.element, "alt")) label = Attribute(m.element, "alt");
    return gtk_button_new_with_label(label.c_str());
}

GtkWidget* Forms::MakeTextArea(Control& c, const Making& m) {
    c.initialText = TextContent(m.element);
    GtkWidget* area = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(area)), c.initialText.c_str(), -1);
    // Set here because the widget returned is the scrolled window around the text view. Encode,
    // Reset and SetField all need the text view itself.
    c.widget = area;
    GtkWidget* shown = Scrolled(area);
    // An estimate of 8 pixels a column and 17 a row, plus a margin: the default 20 by 2 asks for
    // 168 by 40 pixels. Place replaces it when the page's box has another size.
    gtk_widget_set_size_request(shown, 8 * SizeAttribute(m.element, "cols", 20) + 8,
                                17 * SizeAttribute(m.element, "rows", 2) + 6);
    return shown;
}

// Makes a drop-down list for a single choice shown in one row, and a scrolled tree view otherwise.
// Later code tells the two apart with GTK_IS_COMBO_BOX, or by whether `widget` and `outer` differ.
GtkWidget* Forms::MakeSelect(Control& c, const Making& m) {
    std::vector<const litehtml::element*> options;
    CollectOptions(m.element, options);
    c.multiple = Has(m.element, "multiple");
    int rows = SizeAttribute(m.element, "size", c.multiple ? 4 : 1);
    for (size_t i = 0; i < options.size(); ++i) {
        std::string label = CollapseSpaces(TextContent(options[i]));
        // An option with no value attribute submits its label. One with an empty value attribute
        // submits the empty string, which is why Has is asked and not whether the text is empty.
        c.options.push_back(Has(options[i], "value") ? Attribute(options[i], "value") : label);
        c.initialSelected.push_back(Has(options[i], "selected"));
        // The last option marked selected wins in a drop-down list. With none marked the index
        // stays 0, so the first option is chosen.
        if (Has(options[i], "selected")) c.initialIndex = static_cast<int>(i);
    }
    if (c.multiple || rows > 1) {
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        for (const litehtml::element* option : options) {
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, 0, CollapseSpaces(TextContent(option)).c_str(), -1);
        }
        GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        // The tree view holds its own reference to the model, so ours is given up and the store
        // goes when the view does.
        g_object_unref(store);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(list), -1, "", gtk_cell_renderer_text_new(), "text",
                                                    0, nullptr);
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)),
                                    c.multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
        c.widget = list;
        GtkWidget* shown = Scrolled(list);
        gtk_widget_set_size_request(shown, 160, 22 * rows + 4);
        return shown;
    }
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const litehtml::element* option : options)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), CollapseSpaces(TextContent(option)).c_str());
    // A list without options has no row to activate.
    if (!options.empty()) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.initialIndex);
    return combo;
}

// Also serves the table's catch-all row, so an input of an unknown type becomes a plain text
// field.
GtkWidget* Forms::MakeEntry(Control& c, const Making& m) {
    GtkWidget* shown = gtk_entry_new();
    GtkEntry* entry = GTK_ENTRY(shown);
    gtk_entry_set_text(entry, c.value.c_str());
    gtk_entry_set_width_chars(entry, SizeAttribute(m.element, "size", 20));
    if (Has(m.element, "maxlength")) gtk_entry_set_max_length(entry, SizeAttribute(m.element, "maxlength", 0));
    if (c.kind == ControlKind::Password) gtk_entry_set_visibility(entry, FALSE);
    if (Has(m.element, "readonly")) gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    c.initialText = c.value;
    return shown;
}

// Forms are only appended until Clear, so the index returned stays valid that long. Add a form
// before its controls: AddControl uses the index without checking its upper bound.
int Forms::AddForm(const litehtml::element& element) {
    auto form = std::make_unique<Form>();
    const char* method = element.get_attr("method");
    form->method = method && g_ascii_strncasecmp(method, "post", 4) == 0 ? "POST" : "GET";
    const char* action = element.get_attr("action");
    // Keeps a missing action apart from an empty one, since both leave `action` as an empty
    // string.
    form->hasAction = action != nullptr;
    form->action = action ? action : "";
    const char* target = element.get_attr("target");
    form->target = target ? target : "";
    forms_.push_back(std::move(form));
    return Count() - 1;
}

// Finds the control's kind in kKinds, has its maker build the widget, then ties the widget to its
// indices and signals. The element is kept as a bare pointer that Place, ShowInView and Encode
// read later, so it must live until Clear.
void Forms::AddControl(litehtml::element* element, int form) {
    Control c;
    c.element = element;
    c.name = Attribute(element, "name");
    c.value = Attribute(element, "value");
    c.disabled = Has(element, "disabled");
    std::string tag = Lower(element->get_tagName());
    std::string type = Lower(element->get_attr("type"));
    // The search needs no end check, as the last row has neither tag nor type and matches
    // anything. The order of rows matters: a button element of type "submit" passes the "reset"
    // and "button" rows and stops at the one for any type.
    const KindRow* row = kKinds;
    while ((row->tag && tag != row->tag) || (row->type && type != row->type)) ++row;
    c.kind = row->kind;
    // The maker must run before the element's children are removed below, because labels, options
    // and the text of a text area are read from them.
    GtkWidget* shown = row->make ? (this->*row->make)(c, Making{element, tag, type, form}) : nullptr;
    // The widget shows the content (options, text, label) now: the page must not lay it out too.
    while (element->get_children_count() > 0) element->removeChild(element->get_child(0));
    int index = static_cast<int>(controls_.size());
    if (shown) {
        if (!c.widget) c.widget = shown;
        // Ours, sunk: a control never shown is never in a container that would sink it.
        c.outer = GTK_WIDGET(g_object_ref_sink(shown));
        // The form index is stored one higher, so that "no form" (-1) becomes 0, which is also
        // what GTK returns for data never set. Both go on the inner widget, as that is the one the
        // signals come from.
        g_object_set_data(G_OBJECT(c.widget), kFormKey, GINT_TO_POINTER(form + 1));
        g_object_set_data(G_OBJECT(c.widget), kControlKey, GINT_TO_POINTER(index));
        if (c.disabled) gtk_widget_set_sensitive(shown, FALSE);
        // Put in the layout once it has its place (see ShowInView).
        gtk_widget_show_all(shown);
        // Everything inside stays shown and only the outer widget is hidden, so ShowInView needs a
        // single gtk_widget_show to bring up the whole control.
        gtk_widget_hide(shown);
        if (c.kind == ControlKind::Submit)
            g_signal_connect(c.widget, "clicked", G_CALLBACK(OnSubmitClicked), this);
        else if (c.kind == ControlKind::Reset)
            g_signal_connect(c.widget, "clicked", G_CALLBACK(OnResetClicked), this);
        else if (c.kind == ControlKind::Text || c.kind == ControlKind::Password)
            g_signal_connect(c.widget, "activate", G_CALLBACK(OnEntryActivate), this);
    }
    if (auto* control = dynamic_cast<ControlElement*>(element)) controlKeys_[control->Key()] = index;
    // `c` is emptied by the move, so the code after this goes through controls_.back().
    controls_.push_back(std::move(c));
    // Controls outside every form are shown but belong to nothing that can be submitted.
    if (form >= 0) forms_[form]->controls.push_back(index);
    // Among selects only a list box has a scrolled window around its widget. A drop-down list is
    // its own outer widget and got its choice in MakeSelect.
    if (controls_.back().kind == ControlKind::Select && controls_.back().widget != controls_.back().outer) {
        // A list box: the options marked selected start selected.
        Control& list = controls_.back();
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list.widget));
        for (size_t i = 0; i < list.initialSelected.size(); ++i)
            if (list.initialSelected[i]) {
                GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
                gtk_tree_selection_select_path(selection, path);
                gtk_tree_path_free(path);
            }
    }
}

// controls_ is emptied before the first widget is destroyed, so anything that runs during the
// destruction finds no controls rather than dead widgets. Calling it again does no harm, and the
// destructor relies on it.
void Forms::Clear() {
    std::vector<Control> controls;
    controls.swap(controls_);
    // Each is held by a reference of ours, as the layout may have been destroyed already.
    for (Control& c : controls)
        if (c.outer) {
            gtk_widget_destroy(c.outer);
            g_object_unref(c.outer);
        }
    controlKeys_.clear();
    forms_.clear();
}

// Gives the outer widget, the one that sits in the layout. A key whose control has no widget, such
// as a hidden input, gives null just as an unknown key does.
GtkWidget* Forms::PlacedWidget(const std::string& key) const {
    auto found = controlKeys_.find(key);
    return found != controlKeys_.end() ? controls_[found->second].outer : nullptr;
}

// Must run after each layout, as it takes the boxes from the elements. It moves only controls
// already in the layout; new ones are put there by ShowInView from the box recorded here.
void Forms::Place() {
    for (Control& c : controls_) {
        if (!c.outer) continue;
        litehtml::position box = c.element->get_placement();
        // Each move makes the layout look the child up among all of them and allocate them
        // again, so a control is placed only when its box changed.
        const litehtml::position& was = c.placed;
        if (box.x == was.x && box.y == was.y && box.width == was.width && box.height == was.height) continue;
        // `was` refers to this same field, so the comparison has to come first. An empty box is
        // recorded too, which makes ShowInView hide a control that lost its place.
        c.placed = box;
        if (box.width <= 0 || box.height <= 0) continue;
        GtkRequisition requisition;
        gtk_widget_size_request(c.outer, &requisition);
        // A width or height the page gave the control in CSS.
        if (requisition.width != box.width || requisition.height != box.height)
            gtk_widget_set_size_request(c.outer, box.width, box.height);
        if (gtk_widget_get_parent(c.outer)) gtk_layout_move(client_.ControlLayer(), c.outer, box.x, box.y);
    }
    ShowInView();
}

// With 256 controls or fewer, all those with a box are shown already, so scrolling changes
// nothing.
void Forms::PageScrolled() {
    if (controls_.size() > kAllShownControls) ShowInView();
}

void Forms::ShowInView() {
    litehtml::position view;
    client_.VisibleRect(view);
    bool all = controls_.size() <= kAllShownControls;
    for (Control& c : controls_) {
        if (!c.outer) continue;
        const litehtml::position& box = c.placed;
        // Near means within one view height above or below. For a view at y 1000 that is 600 high,
        // a control counts when its bottom is at 400 or lower down and its top is at 2200 or
        // higher up. Horizontal distance is not looked at.
        bool near = all || (box.bottom() >= view.y - view.height && box.y <= view.bottom() + view.height);
        bool show = box.width > 0 && box.height > 0 && near && !Invisible(*c.element);
        // Controls already in the right state are left alone, which keeps scrolling through a page
        // of many controls cheap.
        if (show == static_cast<bool>(gtk_widget_get_visible(c.outer))) continue;
        if (!show) {
            gtk_widget_hide(c.outer);
            continue;
        }
        // Put where it belongs at once, not moved there from the corner over the others, and
        // only when first shown: the layout allocates every child it has each time.
        GtkAllocation allocation = {box.x, box.y, box.width, box.height};
        gtk_widget_size_allocate(c.outer, &allocation);
        if (!gtk_widget_get_parent(c.outer)) gtk_layout_put(client_.ControlLayer(), c.outer, box.x, box.y);
        gtk_widget_show(c.outer);
    }
}

// Undoes the offset AddControl stored, so a control of no form gives -1, which Submit, Reset and
// SubmitImplicitly ignore.
static int FormOf(GtkWidget* widget) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kFormKey)) - 1; }

static int ControlOf(GtkWidget* widget) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kControlKey)); }

void Forms::OnSubmitClicked(GtkWidget* button, gpointer self) {
    // An image button sends where it was clicked: where the pointer let go of it, or its
    // corner when a key or Enter in a field pressed it.
    int x = 0, y = 0;
    GdkEvent* event = gtk_get_current_event();
    if (event && event->type == GDK_BUTTON_RELEASE) {
        // The event's point is in the button's own input window, somewhere in the window
        // the button draws into.
        int dx = 0, dy = 0;
        GdkWindow* drawn = gtk_widget_get_window(button);
        // Adds up the window offsets from the input window to the one drawn into. The allocation
        // is measured in that same window, so subtracting it leaves a point within the button: an
        // input window at 40, a release at 7 and an allocation at 40 give 7.
        for (GdkWindow* w = event->button.window; w && w != drawn; w = gdk_window_get_parent(w)) {
            int wx = 0, wy = 0;
            gdk_window_get_position(w, &wx, &wy);
            dx += wx;
            dy += wy;
        }
        GtkAllocation box;
        gtk_widget_get_allocation(button, &box);
        // A point outside the button is brought to its nearest edge. The inner max keeps the upper
        // bound from falling below 0 for an empty box, which std::clamp does not allow.
        x = std::clamp(static_cast<int>(event->button.x) + dx - box.x, 0, std::max(0, box.width - 1));
        y = std::clamp(static_cast<int>(event->button.y) + dy - box.y, 0, std::max(0, box.height - 1));
    }
    // gtk_get_current_event hands over a copy that the caller must free. That is done before
    // Submit, which may replace the page.
    if (event) gdk_event_free(event);
    static_cast<Forms*>(self)->Submit(FormOf(button), ControlOf(button), x, y);
}

void Forms::OnResetClicked(GtkWidget* button, gpointer self) { static_cast<Forms*>(self)->Reset(FormOf(button)); }

void Forms::OnEntryActivate(GtkWidget* entry, gpointer self) {
    static_cast<Forms*>(self)->SubmitImplicitly(FormOf(entry));
}

// The inputs that take Enter for their form: with two of them and no button a form is not
// submitted by Enter (a text, password, search, number field; and a type this engine does not
// know, which browsers take as text).
bool Forms::BlocksImplicitSubmission(const Control& c) {
    // A text area is left out, as Enter there starts a new line.
    if (c.kind != ControlKind::Text && c.kind != ControlKind::Password) return false;
    std::string type = Lower(c.element->get_attr("type"));
    // File, colour and range inputs have no row of their own in kKinds and so arrive here as Text,
    // but they do not count as fields that take Enter.
    return IsTag(c.element, "input") && type != "file" && type != "color" && type != "range";
}

void Forms::SubmitImplicitly(int formIndex) {
    if (formIndex < 0 || formIndex >= Count()) return;
    int blocking = 0;
    for (int index : forms_[formIndex]->controls) {
        const Control& c = controls_[index];
        if (c.kind == ControlKind::Submit) {
            // The form's default button, its first: pressed, unless it is disabled, when
            // Enter submits nothing.
            if (c.disabled) return;
            // The click may replace the page and destroy this control, so a reference keeps the
            // button alive until gtk_button_clicked returns. For the same reason the loop is left
            // at once, without another look at `c` or the form.
            GtkWidget* button = GTK_WIDGET(g_object_ref(c.widget));
            gtk_button_clicked(GTK_BUTTON(button));
            g_object_unref(button);
            return;
        }
        if (BlocksImplicitSubmission(c)) ++blocking;
    }
    // No button: only a form with at most one such field.
    if (blocking > 1) return;
    Submit(formIndex, -1);
}

// Builds the pairs in the order the controls were added, from what the widgets hold now. A form
// with a field "q" holding "cats" and a pressed button "go" with value "1" gives "q=cats&go=1".
std::string Forms::Encode(const Form& form, int activeControl, int x, int y) const {
    std::string data;
    auto add = [&data](const std::string& name, const std::string& value) {
        // A control without a name sends nothing.
        if (name.empty()) return;
        if (!data.empty()) data += '&';
        data += FormUrlEncode(name) + "=" + FormUrlEncode(value);
    };
    for (int index : form.controls) {
        const Control& c = controls_[index];
        if (c.disabled) continue;
        switch (c.kind) {
        case ControlKind::Text:
        // The value attribute was only the starting text; what the user typed is in the widget.
        case ControlKind::Password: add(c.name, gtk_entry_get_text(GTK_ENTRY(c.widget))); break;
        case ControlKind::Hidden: add(c.name, c.value); break;
        case ControlKind::TextArea: add(c.name, CrLf(TextViewText(c.widget))); break;
        case ControlKind::Checkbox:
        case ControlKind::Radio:
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.widget)))
                add(c.name, c.value.empty() ? "on" : c.value);
            break;
        case ControlKind::Select:
            if (GTK_IS_COMBO_BOX(c.widget)) {
                int active = gtk_combo_box_get_active(GTK_COMBO_BOX(c.widget));
                // GTK gives -1 when no item is active, and then the select sends nothing.
                if (active >= 0 && active < static_cast<int>(c.options.size())) add(c.name, c.options[active]);
            } else {
                GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c.widget));
                GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(c.widget));
                // Each selected row adds its own pair under the same name, so a multiple choice
                // can send "c=red&c=blue".
                for (size_t i = 0; i < c.options.size(); ++i) {
                    GtkTreeIter iter;
                    if (gtk_tree_model_iter_nth_child(model, &iter, nullptr, static_cast<gint>(i)) &&
                        gtk_tree_selection_iter_is_selected(selection, &iter))
                        add(c.name, c.options[i]);
                }
            }
            break;
        case ControlKind::Submit:
            // Only the button that was pressed is sent. With -1 as the active control no index
            // matches, so no button is.
            if (index != activeControl) break;
            if (IsTag(c.element, "input") && Lower(c.element->get_attr("type")) == "image") {
                // The point clicked, under the button's name (or none).
                const std::string prefix = c.name.empty() ? "" : c.name + ".";
                // A button named "go" clicked at (12, 5) sends "go.x=12&go.y=5", and one without a
                // name sends "x=12&y=5". The button's own value is not sent.
                add(prefix + "x", std::to_string(x));
                add(prefix + "y", std::to_string(y));
            } else {
                add(c.name, c.value);
            }
            break;
        case ControlKind::Reset:
        case ControlKind::Button: break;
        }
    }
    return data;
}

void Forms::Submit(int formIndex, int control, int x, int y) {
    if (formIndex < 0 || formIndex >= Count()) return;
    const Form& form = *forms_[formIndex];
    // Holds copies of the form's strings, so it stays whole if the client destroys the form while
    // reading it. Joining the data to the address or sending it as a body is left to the client.
    Submission submission;
    submission.method = form.method;
    submission.hasAction = form.hasAction;
    submission.action = form.action;
    submission.target = form.target;
    submission.data = Encode(form, control, x, y);
    // The host may load another page, which destroys this form: nothing is touched after.
    client_.Submitted(submission);
}

// Text goes back to the initialText the makers saved, toggles to initialChecked and a drop-down
// list to initialIndex. Hidden inputs and buttons hold nothing the user can change.
void Forms::Reset(int formIndex) {
    if (formIndex < 0 || formIndex >= Count()) return;
    for (int index : forms_[formIndex]->controls) {
        Control& c = controls_[index];
        switch (c.kind) {
        case ControlKind::Text:
        case ControlKind::Password: gtk_entry_set_text(GTK_ENTRY(c.widget), c.initialText.c_str()); break;
        case ControlKind::TextArea:
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.widget)), c.initialText.c_str(), -1);
            break;
        case ControlKind::Checkbox:
        case ControlKind::Radio: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), c.initialChecked); break;
        case ControlKind::Select:
            if (GTK_IS_COMBO_BOX(c.widget) && !c.options.empty())
                gtk_combo_box_set_active(GTK_COMBO_BOX(c.widget), c.initialIndex);
            break;
        default: break;
        }
    }
}

bool Forms::FocusField(int formIndex, const std::string& name) {
    if (formIndex < 0 || formIndex >= Count()) return false;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(client_.ControlLayer()));
    // gtk_widget_get_toplevel returns the topmost ancestor even when that is not a window, so this
    // check must come before the cast to GtkWindow below.
    if (!gtk_widget_is_toplevel(toplevel)) return false;
    for (int index : forms_[formIndex]->controls) {
        const Control& c = controls_[index];
        if (c.name != name || !c.widget || c.disabled || !gtk_widget_get_can_focus(c.widget)) continue;
        gtk_widget_grab_focus(c.widget);
        // Reports whether the focus really arrived, by asking the window, as grabbing it gives no
        // result of its own.
        return gtk_window_get_focus(GTK_WINDOW(toplevel)) == c.widget;
    }
    return false;
}

// The first enabled text field, text area or select of that name decides the result; later ones
// are not tried. A read-only field is refused, and controls of other kinds with the same name are
// passed over.
bool Forms::SetField(int formIndex, const std::string& name, const std::string& value) {
    if (formIndex < 0 || formIndex >= Count()) return false;
    for (int index : forms_[formIndex]->controls) {
        Control& c = controls_[index];
        if (c.name != name || c.disabled) continue;
        if (c.kind == ControlKind::Text || c.kind == ControlKind::Password) {
            if (!gtk_editable_get_editable(GTK_EDITABLE(c.widget))) return false;
            gtk_entry_set_text(GTK_ENTRY(c.widget), value.c_str());
            return true;
        }
        if (c.kind == ControlKind::TextArea) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.widget)), value.c_str(), -1);
            return true;
        }
        if (c.kind == ControlKind::Select) {
            for (size_t i = 0; i < c.options.size(); ++i) {
                // The match is against the submitted value, not the label shown. A value that no
                // option has changes nothing and returns false.
                if (c.options[i] != value) continue;
                if (GTK_IS_COMBO_BOX(c.widget)) {
                    gtk_combo_box_set_active(GTK_COMBO_BOX(c.widget), static_cast<int>(i));
                } else {
                    // In a list box a choice adds to those made before.
                    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
                    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(c.widget)), path);
                    gtk_tree_path_free(path);
                }
                return true;
            }
            return false;
        }
    }
    return false;
}

bool Forms::SetChecked(int formIndex, const std::string& name, const char* value, bool checked) {
    if (formIndex < 0 || formIndex >= Count()) return false;
    for (int index : forms_[formIndex]->controls) {
        Control& c = controls_[index];
        if ((c.kind != ControlKind::Checkbox && c.kind != ControlKind::Radio) || c.name != name || c.disabled) continue;
        // A null value accepts the first toggle of that name. Otherwise the value picks one among
        // several, as radio buttons of a group share their name.
        if (value && c.value != value) continue;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), checked);
        return true;
    }
    return false;
}

// Submits through the button's own click, so the data include that button as they would for a
// user. A null name takes the first enabled submit button, whereas Enter in a field stops when the
// first one is disabled.
bool Forms::SubmitForm(int formIndex, const char* buttonName) {
    if (formIndex < 0 || formIndex >= Count()) return false;
    for (int index : forms_[formIndex]->controls) {
        Control& c = controls_[index];
        if (c.kind != ControlKind::Submit || c.disabled || (buttonName && c.name != buttonName)) continue;
        // Keep the button alive through a handler that replaces the page.
        GtkWidget* button = GTK_WIDGET(g_object_ref(c.widget));
        gtk_button_clicked(GTK_BUTTON(button));
        g_object_unref(button);
        return true;
    }
    // A button asked for by name but not found is a failure. Without a name, a form that has no
    // enabled submit button is still submitted, as by none.
    if (buttonName) return false;
    Submit(formIndex, -1);
    return true;
}

}  // namespace standin
