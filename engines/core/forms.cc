// Form controls: building them while rendering, and what a user does with them.
#include <cstdlib>

#include "renderer.h"
#include "url.h"

namespace standin {

namespace {

// Works on its own copy and folds ASCII letters alone, so the locale cannot change how a type or
// method compares.
std::string Lower(std::string s) {
    for (char &c : s)
        c = g_ascii_tolower(c);
    return s;
}

// A widget carries its place in the view under these two keys: the form's index plus one, and the
// control's index within that form. The signal handlers get nothing but the widget and the view,
// and find the rest through them.
const char kFormKey[] = "standin-form";
const char kControlKey[] = "standin-control";

int SizeAttribute(xmlNodePtr node, const char *name, int fallback) {
    long value = std::strtol(Attribute(node, name).c_str(), nullptr, 10);
    // Accepts 1 to 499. Zero, negative numbers, larger ones and text without a leading number give
    // the fallback.
    return value > 0 && value < 500 ? static_cast<int>(value) : fallback;
}

std::string TextViewText(GtkWidget *textView) {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a new string that the caller must free, so it is copied first. FALSE leaves out
    // invisible text.
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// Form data carry line ends as CR LF.
std::string CrLf(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is dropped and the LF after it writes both, so a pair is not
        // doubled. "a\r\nb", "a\nb" and "a\rb" all become "a\r\nb".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' || text[i] == '\r')
            out += "\r\n";
        else
            out += text[i];
    }
    return out;
}

}  // namespace

// While a form's children are rendered, form_ holds its index in the view's list, and addControl
// files controls under it. Outside forms it is -1.
void Renderer::form(xmlNodePtr n) {
    // A form inside a form is not a form of its own, as in browsers.
    if (form_ >= 0) {
        children(n);
        return;
    }
    std::unique_ptr<View::Form> f(new View::Form());
    // Anything that does not begin with "post", in any case, is sent as GET.
    f->method = Lower(Attribute(n, "method")).compare(0, 4, "post") == 0 ? "POST" : "GET";
    // Kept apart from the text so that an empty action can be told from none.
    f->hasAction = HasAttribute(n, "action");
    f->action = Attribute(n, "action");
    f->target = Attribute(n, "target");
    // Taken before the push, so it is the index the new form is about to get: with two forms
    // present it is 2.
    form_ = static_cast<int>(view_.forms_.size());
    view_.forms_.push_back(std::move(f));
    block(1);
    children(n);
    block(1);
    // Controls that come later in the page must not join this form.
    form_ = -1;
}

// Takes over the control and returns its index in the current form, or -1 outside forms. The order
// of calls is the order in which encode sends the data.
int Renderer::addControl(View::Control control) {
    if (control.widget) {
        // Missing object data reads as 0, so the index is stored one higher: form 0 as 1, and no
        // form (-1) as 0. FormOf takes the one off again.
        g_object_set_data(G_OBJECT(control.widget), kFormKey, GINT_TO_POINTER(form_ + 1));
        if (control.disabled)
            gtk_widget_set_sensitive(control.widget, FALSE);
    }
    // Controls outside every form are shown but belong to nothing that can be submitted.
    if (form_ < 0)
        return -1;
    std::vector<View::Control> &controls = view_.forms_[form_]->controls;
    // The index is the size before the push, and it is stored on the widget before the control is
    // moved away.
    int index = static_cast<int>(controls.size());
    if (control.widget)
        g_object_set_data(G_OBJECT(control.widget), kControlKey, GINT_TO_POINTER(index));
    controls.push_back(std::move(control));
    return index;
}

void Renderer::connectButton(GtkWidget *button, int, bool reset) {
    // The view is passed as a bare pointer, so it must live as long as the button can be clicked.
    // The handler reads form and control from the button itself.
    g_signal_connect(button, "clicked", reset ? G_CALLBACK(View::OnResetClicked) : G_CALLBACK(View::OnSubmitClicked),
                     &view_);
}

void Renderer::input(xmlNodePtr n) {
    std::string type = Lower(Attribute(n, "type"));
    View::Control c;
    c.name = Attribute(n, "name");
    c.value = Attribute(n, "value");
    c.disabled = HasAttribute(n, "disabled");
    // A hidden field has no widget, so it is recorded for submission but nothing is embedded. Code
    // that goes through the controls must check the kind before it uses the widget.
    if (type == "hidden") {
        c.kind = View::ControlKind::Hidden;
        addControl(std::move(c));
        return;
    }
    GtkWidget *shown = nullptr;
    if (type == "checkbox" || type == "radio") {
        c.kind = type == "checkbox" ? View::ControlKind::Checkbox : View::ControlKind::Radio;
        GtkWidget *group = nullptr;
        // Radio buttons of the same name in one form exclude each other. Joining through any
        // member joins the whole GTK group, so the last match will do. Outside forms there is no
        // list to search, and each button starts its own group.
        if (c.kind == View::ControlKind::Radio && form_ >= 0) {
            for (const View::Control &other : view_.forms_[form_]->controls)
                if (other.kind == View::ControlKind::Radio && other.name == c.name)
                    group = other.widget;
        }
        shown = c.kind == View::ControlKind::Radio
                    ? (group ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(group)) : gtk_radio_button_new(nullptr))
                    : gtk_check_button_new();
        // Remembered so that reset can bring this state back.
        c.initialChecked = HasAttribute(n, "checked");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown), c.initialChecked);
        c.widget = shown;
        addControl(std::move(c));
    } else if (type == "submit" || type == "image" || type == "reset" || type == "button") {
        bool reset = type == "reset";
        c.kind = reset ? View::ControlKind::Reset : type == "button" ? View::ControlKind::Button : View::ControlKind::Submit;
        // The value is the label; without one, reset and submit buttons get a standard word and a
        // plain button stays blank.
        std::string label = !c.value.empty() ? c.value : reset ? "Reset" : type == "button" ? "" : "Submit";
        if (type == "image" && HasAttribute(n, "alt"))
            label = Attribute(n, "alt");
        shown = gtk_button_new_with_label(label.c_str());
        c.widget = shown;
        // The control is moved from here on, so the widget is reached through shown.
        int index = addControl(std::move(c));
        // A plain button does nothing when clicked, so it gets no handler.
        if (type != "button")
            connectButton(shown, index, reset);
    } else {
        // Text, password, and every type this engine does not know, as browsers do.
        c.kind = type == "password" ? View::ControlKind::Password : View::ControlKind::Text;
        shown = gtk_entry_new();
        GtkEntry *entry = GTK_ENTRY(shown);
        gtk_entry_set_text(entry, c.value.c_str());
        gtk_entry_set_width_chars(entry, SizeAttribute(n, "size", 20));
        // GTK takes 0 as no limit, so a number outside SizeAttribute's range, such as 500, leaves
        // the entry unlimited.
        if (HasAttribute(n, "maxlength"))
            gtk_entry_set_max_length(entry, SizeAttribute(n, "maxlength", 0));
        if (c.kind == View::ControlKind::Password)
            gtk_entry_set_visibility(entry, FALSE);
        if (HasAttribute(n, "readonly"))
            gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
        c.initialText = c.value;
        c.widget = shown;
        addControl(std::move(c));
        g_signal_connect(shown, "activate", G_CALLBACK(View::OnEntryActivate), &view_);
    }
    embed(shown);
}

void Renderer::textArea(xmlNodePtr n) {
    View::Control c;
    c.kind = View::ControlKind::TextArea;
    c.name = Attribute(n, "name");
    c.disabled = HasAttribute(n, "disabled");
    c.initialText = TextContent(n);
    // HTML ignores a line break right after the opening tag, so just one is removed; further empty
    // lines belong to the text.
    if (!c.initialText.empty() && c.initialText[0] == '\n')
        c.initialText.erase(0, 1);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    GtkWidget *area = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(area)), c.initialText.c_str(), -1);
    gtk_container_add(GTK_CONTAINER(scrolled), area);
    // A rough size in pixels from characters and lines: the defaults of 30 columns and 3 rows give
    // 248 x 57.
    gtk_widget_set_size_request(scrolled, 8 * SizeAttribute(n, "cols", 30) + 8, 17 * SizeAttribute(n, "rows", 3) + 6);
    // The control keeps the text view, because encode, reset and setField need its buffer. The
    // page gets the scrolled window around it.
    c.widget = area;
    addControl(std::move(c));
    embed(scrolled);
}

void Renderer::select(xmlNodePtr n) {
    View::Control c;
    c.kind = View::ControlKind::Select;
    c.name = Attribute(n, "name");
    c.disabled = HasAttribute(n, "disabled");
    GtkWidget *combo = gtk_combo_box_text_new();
    std::vector<xmlNodePtr> options;
    // Options directly in the list and those one level down in an optgroup are gathered in
    // document order. The groups' own labels are not shown.
    for (xmlNodePtr child = n->children; child; child = child->next) {
        if (IsElement(child, "option"))
            options.push_back(child);
        else if (IsElement(child, "optgroup"))
            for (xmlNodePtr inner = child->children; inner; inner = inner->next)
                if (IsElement(inner, "option"))
                    options.push_back(inner);
    }
    for (size_t i = 0; i < options.size(); ++i) {
        std::string label = CollapseSpaces(TextContent(options[i]));
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), label.c_str());
        // Each row of the combo box has its value at the same index here. An option without a
        // value attribute sends its label, while value="" sends an empty string.
        c.options.push_back(HasAttribute(options[i], "value") ? Attribute(options[i], "value") : label);
        // If several options are marked, the last one wins.
        if (HasAttribute(options[i], "selected"))
            c.initialIndex = static_cast<int>(i);
    }
    // An empty list has no row to choose. It stays without an active one, and encode then sends
    // nothing for it.
    if (!options.empty())
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.initialIndex);
    c.widget = combo;
    addControl(std::move(c));
    embed(combo);
}

void Renderer::button(xmlNodePtr n) {
    std::string type = Lower(Attribute(n, "type"));
    View::Control c;
    // A missing or unknown type makes a submit button.
    c.kind = type == "reset" ? View::ControlKind::Reset
             : type == "button" ? View::ControlKind::Button : View::ControlKind::Submit;
    c.name = Attribute(n, "name");
    c.value = Attribute(n, "value");
    c.disabled = HasAttribute(n, "disabled");
    GtkWidget *shown = gtk_button_new_with_label(CollapseSpaces(TextContent(n)).c_str());
    c.widget = shown;
    // Copied because the control is moved away on the next line.
    View::ControlKind kind = c.kind;
    int index = addControl(std::move(c));
    if (kind != View::ControlKind::Button)
        connectButton(shown, index, kind == View::ControlKind::Reset);
    embed(shown);
}

// --- what the user does ---

static int FormOf(GtkWidget *widget) {
    // Gives -1 for a widget outside every form, which submit and reset reject by their range
    // check.
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kFormKey)) - 1;
}

static int ControlOf(GtkWidget *widget) {
    // Meaningful just for widgets inside a form, since addControl stores no index for others and
    // those read as 0.
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kControlKey));
}

void View::OnSubmitClicked(GtkWidget *button, gpointer self) {
    static_cast<View *>(self)->submit(FormOf(button), ControlOf(button));
}

void View::OnResetClicked(GtkWidget *button, gpointer self) {
    static_cast<View *>(self)->reset(FormOf(button));
}

void View::OnEntryActivate(GtkWidget *entry, gpointer self) {
    // Enter in a text field submits its form without naming a button.
    static_cast<View *>(self)->submit(FormOf(entry), -1);
}

// Builds the name=value pairs from what the widgets hold now, in the order the controls were
// added. A text field q holding "cat" and a pressed button go with value 1 give "q=cat&go=1".
std::string View::encode(const Form &form, int activeControl) const {
    std::string data;
    auto add = [&data](const std::string &name, const std::string &value) {
        // Controls without a name are never sent. The separator depends on earlier data, so none
        // stands at the front.
        if (name.empty())
            return;
        if (!data.empty())
            data += '&';
        data += FormUrlEncode(name) + "=" + FormUrlEncode(value);
    };
    for (size_t i = 0; i < form.controls.size(); ++i) {
        const Control &c = form.controls[i];
        if (c.disabled)
            continue;
        switch (c.kind) {
        case ControlKind::Text:
        case ControlKind::Password:
            add(c.name, gtk_entry_get_text(GTK_ENTRY(c.widget)));
            break;
        case ControlKind::Hidden:
            add(c.name, c.value);
            break;
        case ControlKind::TextArea:
            add(c.name, CrLf(TextViewText(c.widget)));
            break;
        case ControlKind::Checkbox:
        case ControlKind::Radio:
            // A box that is not ticked sends nothing at all; a ticked one without a value sends
            // "on".
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.widget)))
                add(c.name, c.value.empty() ? "on" : c.value);
            break;
        case ControlKind::Select: {
            int active = gtk_combo_box_get_active(GTK_COMBO_BOX(c.widget));
            // The active row is -1 when nothing is chosen.
            if (active >= 0 && active < static_cast<int>(c.options.size()))
                add(c.name, c.options[active]);
            break;
        }
        case ControlKind::Submit:
            // Of several submit buttons, just the one that was pressed is sent. With -1, as after
            // Enter in a text field, none matches.
            if (static_cast<int>(i) == activeControl)
                add(c.name, c.value);
            break;
        case ControlKind::Reset:
        case ControlKind::Button:
            break;
        }
    }
    return data;
}

void View::submit(int formIndex, int control) {
    // Controls outside forms arrive here with -1 and end here.
    if (formIndex < 0 || formIndex >= formCount())
        return;
    const Form &form = *forms_[formIndex];
    // The host gets copies, so the submission does not depend on the form's own strings.
    Submission submission;
    submission.method = form.method;
    submission.hasAction = form.hasAction;
    submission.action = form.action;
    submission.target = form.target;
    submission.data = encode(form, control);
    // The host may load another page, which destroys this form: nothing is touched after.
    host_.formSubmitted(submission);
}

// Puts back the values recorded at rendering, in disabled controls too. Hidden fields and buttons
// have no state to restore and fall to the default case.
void View::reset(int formIndex) {
    if (formIndex < 0 || formIndex >= formCount())
        return;
    for (Control &c : forms_[formIndex]->controls) {
        switch (c.kind) {
        case ControlKind::Text:
        case ControlKind::Password:
            gtk_entry_set_text(GTK_ENTRY(c.widget), c.initialText.c_str());
            break;
        case ControlKind::TextArea:
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.widget)), c.initialText.c_str(), -1);
            break;
        case ControlKind::Checkbox:
        case ControlKind::Radio:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), c.initialChecked);
            break;
        case ControlKind::Select:
            if (!c.options.empty())
                gtk_combo_box_set_active(GTK_COMBO_BOX(c.widget), c.initialIndex);
            break;
        default:
            break;
        }
    }
}

// Sets the first enabled control of that name that can hold a value, and tells whether it did.
// Boxes and buttons sharing the name are passed over and the search goes on.
bool View::setField(int formIndex, const std::string &name, const std::string &value) {
    if (formIndex < 0 || formIndex >= formCount())
        return false;
    for (Control &c : forms_[formIndex]->controls) {
        if (c.name != name || c.disabled)
            continue;
        if (c.kind == ControlKind::Text || c.kind == ControlKind::Password) {
            // A read-only field ends the search with false, even if another field of the same name
            // follows.
            if (!gtk_editable_get_editable(GTK_EDITABLE(c.widget)))
                return false;
            gtk_entry_set_text(GTK_ENTRY(c.widget), value.c_str());
            return true;
        }
        if (c.kind == ControlKind::TextArea) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.widget)), value.c_str(), -1);
            return true;
        }
        if (c.kind == ControlKind::Select) {
            // The match is on the value that would be sent, not on the label shown. If none fits,
            // the choice stays as it was.
            for (size_t i = 0; i < c.options.size(); ++i)
                if (c.options[i] == value) {
                    gtk_combo_box_set_active(GTK_COMBO_BOX(c.widget), static_cast<int>(i));
                    return true;
                }
            return false;
        }
    }
    return false;
}

bool View::setChecked(int formIndex, const std::string &name, const char *value, bool checked) {
    if (formIndex < 0 || formIndex >= formCount())
        return false;
    for (Control &c : forms_[formIndex]->controls) {
        if ((c.kind != ControlKind::Checkbox && c.kind != ControlKind::Radio) || c.name != name || c.disabled)
            continue;
        // A null value accepts any box of that name; otherwise it picks one among several sharing
        // the name. The first match alone is changed.
        if (value && c.value != value)
            continue;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), checked);
        return true;
    }
    return false;
}

// Presses the named submit button, or the first enabled one when buttonName is null.
bool View::submitForm(int formIndex, const char *buttonName) {
    if (formIndex < 0 || formIndex >= formCount())
        return false;
    for (Control &c : forms_[formIndex]->controls) {
        if (c.kind != ControlKind::Submit || c.disabled || (buttonName && c.name != buttonName))
            continue;
        // Keep the button alive through a handler that replaces the page.
        GtkWidget *button = GTK_WIDGET(g_object_ref(c.widget));
        // The click runs OnSubmitClicked before it returns, so the button's own name and value are
        // sent. The form may be gone afterwards, which is why c is not used again.
        gtk_button_clicked(GTK_BUTTON(button));
        g_object_unref(button);
        return true;
    }
    // A named button that is missing or disabled is a failure. Without a name, a form that has no
    // usable button is still sent, as by Enter.
    if (buttonName)
        return false;
    submit(formIndex, -1);
    return true;
}

}  // namespace standin
