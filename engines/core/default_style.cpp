// Written from the default style sheet for HTML 4 of CSS 2.1 (its Appendix D), with what the
// layout engine needs spelt out (every element's display, table parts, list markers), the
// look of links and form controls, and the rendering of old presentational elements.
#include "default_style.h"

namespace standin {

const char kDefaultStyleSheet[] = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre,
article, aside, footer, header, hgroup, main, nav, section, figure, figcaption, details,
summary, legend, listing, xmp, plaintext, dialog, address { display: block }
li { display: list-item }
head, script, style, title, meta, link, base, noscript, template, datalist, param,
area, map, input[type="hidden"], [hidden] { display: none }
table { display: table }
tr { display: table-row }
thead { display: table-header-group }
tbody { display: table-row-group }
tfoot { display: table-footer-group }
col { display: table-column }
colgroup { display: table-column-group }
td, th { display: table-cell }
caption { display: table-caption }
img, input, select, textarea, button { display: inline-block }
/* A line break begins a line box of its own, as a newline of preformatted text does. */
br { display: inline-block; vertical-align: top }

html { color: black }
body { margin: 8px; line-height: normal }
/* Headings as browsers size and space them (wider apart than the sample sheet of CSS 2.1). */
h1 { font-size: 2em; margin: .67em 0 }
h2 { font-size: 1.5em; margin: .83em 0 }
h3 { font-size: 1.17em; margin: 1em 0 }
h4 { margin: 1.33em 0 }
h5 { font-size: .83em; margin: 1.67em 0 }
h6 { font-size: .67em; margin: 2.33em 0 }
p, blockquote, ul, ol, dl, dir, menu { margin: 1em 0 }
fieldset { margin: 0 2px }
h1, h2, h3, h4, h5, h6, b, strong { font-weight: bold }
blockquote { margin-left: 40px; margin-right: 40px }
figure { margin: 1em 40px }
i, cite, em, var, address, dfn { font-style: italic }
pre, tt, code, kbd, samp, listing, xmp, plaintext { font-family: monospace }
pre, listing, xmp, plaintext { white-space: pre; margin: 1em 0 }
textarea { white-space: pre-wrap }
big { font-size: 1.17em }
small, sub, sup { font-size: .83em }
sub { vertical-align: sub }
sup { vertical-align: super }
table { border-spacing: 2px; text-indent: 0 }
thead, tbody, tfoot { vertical-align: middle }
tr { vertical-align: inherit }
td, th { vertical-align: inherit; padding: 1px }
th { font-weight: bold; text-align: center }
caption { text-align: center }
s, strike, del { text-decoration: line-through }
u, ins { text-decoration: underline }
hr { border: 1px inset gray; margin: .5em auto; color: gray }
ol, ul, dir, menu { padding-left: 40px }
dd { margin-left: 40px }
ul, menu, dir { list-style-type: disc }
ol { list-style-type: decimal }
/* A list inside another list, of any of the kinds, has no margins above and below. */
dir dir, dir dl, dir menu, dir ol, dir ul, dl dir, dl dl, dl menu, dl ol, dl ul,
menu dir, menu dl, menu menu, menu ol, menu ul, ol dir, ol dl, ol menu, ol ol, ol ul,
ul dir, ul dl, ul menu, ul ol, ul ul { margin-top: 0; margin-bottom: 0 }
ul ul, ol ul { list-style-type: circle }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square }
abbr, acronym { font-variant: small-caps; letter-spacing: 0.1em }
center { text-align: center }
nobr { white-space: nowrap }
a:link, a:visited { color: #0000ee; text-decoration: underline; cursor: pointer }
mark { background-color: yellow; color: black }
legend { padding-left: 2px; padding-right: 2px }
fieldset { padding: .35em .75em .625em; border: 2px groove #c0c0c0 }
)css";

// Pages without a document type of today (quirks mode) get what browsers give them (the root
// marked so, for the engine's elements to know): tables
// that start again from the medium font, normal weight and line height and text at the left;
// a margin below forms; and the margins of paragraphs, headings and lists written in a
// spelling of their own (ending "00em") that the engine knows for the ones a table cell or
// the body drops when the element comes first or last in it.
const char kQuirksStyleSheet[] = R"css(
html { -standin-quirks-mode: on }
table { white-space: normal; line-height: normal; font-weight: normal; font-size: medium; font-style: normal;
        text-align: left }
form { margin-bottom: 1em }
img[align="left"] { margin-right: 3px }
img[align="right"] { margin-left: 3px }
p, pre, listing, xmp, plaintext { margin-top: 1.00em; margin-bottom: 1.00em }
blockquote, ul, ol, dl, dir, menu { margin-top: 1.00em }
h1 { margin-top: .6700em }
h2 { margin-top: .8300em }
h3 { margin-top: 1.00em }
h4 { margin-top: 1.3300em }
h5 { margin-top: 1.6700em }
h6 { margin-top: 2.3300em }
)css";

}  // namespace standin
