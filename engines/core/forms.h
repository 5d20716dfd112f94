// Form controls: real GTK widgets made for the page's controls and placed over their boxes,
// and what a user does with them (type, tick, choose, submit, reset). The View owns one Forms
// for the page it shows and makes it again with every build.
#pragma once

#include <gtk/gtk.h>
#include <litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin {

struct Submission {
    std::string method;  // "GET", or "POST" when the method attribute starts with "post"
    bool hasAction = false;
    std::string action;  // the action attribute as written
    std::string data;    // application/x-www-form-urlencoded pairs joined by '&'
    std::string target;  // the target attribute
};

// What the controls need of the view they are shown in.
class FormsClient {
public:
    // The GtkLayout the controls are children of.
    virtual GtkLayout* ControlLayer() const = 0;
    // The visible part of the page, in page coordinates.
    virtual void VisibleRect(litehtml::position& rect) const = 0;
    // May replace the page (and so these forms) before it returns.
    virtual void Submitted(const Submission& submission) = 0;

protected:
    ~FormsClient() = default;
};

class Forms {
public:
    // Pages with more form controls than this show only those within a screen of the view:
    // GDK works out again what shows of every window beside one that is shown or moved.
    static constexpr size_t kAllShownControls = 256;

    explicit Forms(FormsClient& client) : client_(client) {}
    ~Forms() { Clear(); }
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    // Destroys every control and forgets every form.
    void Clear();
    // Adds the form `element`; returns its index.
    int AddForm(const litehtml::element& element);
    // Makes the control `element` of form `form` (-1: of none); its widget is shown once placed.
    void AddControl(litehtml::element* element, int form);
    int Count() const { return static_cast<int>(forms_.size()); }
    // The widget placed for the control whose image key is `key`, or null.
    GtkWidget* PlacedWidget(const std::string& key) const;

    // Moves the controls onto their boxes after a layout, and shows those in view.
    void Place();
    // The page scrolled: shows the controls that came near the view on a page of many.
    void PageScrolled();

    // For the engines' test hooks (see View).
    bool FocusField(int form, const std::string& name);
    bool SetField(int form, const std::string& name, const std::string& value);
    bool SetChecked(int form, const std::string& name, const char* value, bool checked);
    bool SubmitForm(int form, const char* buttonName);

private:
    enum class ControlKind { Text, Password, Hidden, Checkbox, Radio, TextArea, Select, Submit, Reset, Button };
    struct Control {
        ControlKind kind;
        std::string name;
        std::string value;            // value attribute (hidden, check boxes, buttons)
        GtkWidget* widget = nullptr;  // entry, toggle, inner text view, combo, list or button
        GtkWidget* outer = nullptr;   // what is placed in the layout (a scrolled window or the widget)
        litehtml::element* element = nullptr;
        litehtml::position placed{0, 0, -1, -1};  // the box it was last placed at (none yet)
        bool disabled = false;
        bool initialChecked = false;
        bool multiple = false;
        std::string initialText;
        std::vector<std::string> options;  // select: submitted value per item
        std::vector<bool> initialSelected;
        int initialIndex = 0;
    };
    struct Form {
        std::string method;
        bool hasAction = false;
        std::string action;
        std::string target;
        std::vector<int> controls;  // indices into controls_
    };
    // What a maker is given besides the control: the element's tag and type (lower case) and
    // the index of its form.
    struct Making {
        litehtml::element* element;
        const std::string& tag;
        const std::string& type;
        int form;
    };
    // Makes the widget of a control of one kind (null: none is shown).
    using Maker = GtkWidget* (Forms::*)(Control& c, const Making& m);
    struct KindRow {
        const char* tag;   // null: any
        const char* type;  // null: any
        ControlKind kind;
        Maker make;
    };
    static const KindRow kKinds[];

    GtkWidget* MakeToggle(Control& c, const Making& m);
    GtkWidget* MakeButton(Control& c, const Making& m);
    GtkWidget* MakeTextArea(Control& c, const Making& m);
    GtkWidget* MakeSelect(Control& c, const Making& m);
    GtkWidget* MakeEntry(Control& c, const Making& m);

    void ShowInView();
    // Submits `form` as by `control` (-1: by none); an image button sends the point (x, y) of
    // it that was clicked.
    void Submit(int form, int control, int x = 0, int y = 0);
    // What Enter in a field of `form` does: presses the form's default button, or submits a
    // form that has none.
    void SubmitImplicitly(int form);
    static bool BlocksImplicitSubmission(const Control& c);
    void Reset(int form);
    std::string Encode(const Form& form, int activeControl, int x, int y) const;

    static void OnSubmitClicked(GtkWidget* button, gpointer self);
    static void OnResetClicked(GtkWidget* button, gpointer self);
    static void OnEntryActivate(GtkWidget* entry, gpointer self);

    FormsClient& client_;
    std::map<std::string, int> controlKeys_;  // control element key -> index
    std::vector<Control> controls_;
    std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace standin
