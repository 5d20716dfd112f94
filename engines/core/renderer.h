// One pass over a parsed page into a View's buffer: block breaks, collapsed white space,
// styles as text tags, and embedded widgets for images, rules and form controls.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "view.h"

namespace standin {

class Renderer {
public:
    explicit Renderer(View &view);
    void run(xmlNodePtr root);

private:
    struct ListLevel {
        bool ordered;
        int counter;
    };

    void node(xmlNodePtr node);
    void children(xmlNodePtr node);
    void element(xmlNodePtr node, const std::string &name);
    void styled(xmlNodePtr node, const char *tagName);
    void blockElement(xmlNodePtr node, int lines);
    void heading(xmlNodePtr node, int level);
    void preformatted(xmlNodePtr node);
    void list(xmlNodePtr node, bool ordered);
    void listItem(xmlNodePtr node);
    void indented(xmlNodePtr node, int lines);
    void tableRow(xmlNodePtr node);
    void tableCell(xmlNodePtr node, bool header);
    void link(xmlNodePtr node);
    void image(xmlNodePtr node);
    void rule();
    void form(xmlNodePtr node);
    void input(xmlNodePtr node);
    void textArea(xmlNodePtr node);
    void select(xmlNodePtr node);
    void button(xmlNodePtr node);
    int addControl(View::Control control);
    void connectButton(GtkWidget *button, int control, bool reset);

    void text(const char *content);
    void insert(const std::string &text);
    void embed(GtkWidget *widget);
    void flushSpace();
    void lineBreak();
    void block(int lines);
    void anchor(const std::string &name);

    View &view_;
    GtkTextBuffer *buffer_;
    std::vector<GtkTextTag *> tags_;
    std::vector<ListLevel> lists_;
    int indent_ = 0;
    int pre_ = 0;
    bool skipNewline_ = false;   // the line end right after <pre> is not content
    bool empty_ = true;
    bool lineStart_ = true;
    bool space_ = false;
    int trailingNewlines_ = 0;
    int cell_ = 0;
    int form_ = -1;
};

}  // namespace standin
