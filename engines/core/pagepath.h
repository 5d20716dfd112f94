// The page benchmark's switch between the engine as it is and as it was, for the whole process
// and read as each page is parsed and built (standin_html3_set_page_path sets it).
#pragma once

namespace standin {

enum class PagePath {
    kAsItIs,
    // As it was before large pages loaded faster: each cell of a table parsing the table's
    // hints itself (its gray by name), every page parsed for its title, base and resources, tag
    // names looked for entry after entry, UTF-8 read a character at a time, and every element's
    // font and inherited line height looked up through all its ancestors. The reference beside
    // it in the same run.
    kBefore,
    // As it is, with no presentational attribute mapped at all: the floor beside it.
    kNoHints,
};

PagePath CurrentPagePath();
void SetPagePath(PagePath path);

}  // namespace standin
