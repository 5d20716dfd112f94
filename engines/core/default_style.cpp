// Written from the default style sheet for HTML 4 of CSS 2.1 (its Appendix D), with what the
// layout engine needs spelt out (every element's display, table parts, list markers), the
// look of links and form controls, and the rendering of old presentational elements.
#include "default_style.h"

namespace standin {

// The raw string keeps its quotes and brackets unescaped up to the closing css delimiter, so CSS
// comments inside it are part of the sheet. Order matters between rules of equal weight: fieldset
// first gets margin 1em 0, and the later rule changes just its sides to 2px. More specific
// selectors win wherever they stand: input[type="hidden"] stays undisplayed although a later rule
// makes input an inline-block, and a ul three lists deep matches disc, circle and square but shows
// square, because three element names outweigh two or one. RuleHints in elements.cpp counts on the
// 1px border and auto side margins of hr.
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
/* A line break ends the line it is on; one that follows another makes an empty line. */
br { display: block }
br + br { height: 1.2em }

html { color: black }
body { margin: 8px; line-height: normal }
h1 { font-size: 2em; margin: .67em 0 }
h2 { font-size: 1.5em; margin: .75em 0 }
h3 { font-size: 1.17em; margin: .83em 0 }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0 }
h5 { font-size: .83em; margin: 1.5em 0 }
h6 { font-size: .75em; margin: 1.67em 0 }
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
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0 }
ul ul, ol ul { list-style-type: circle }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square }
abbr, acronym { font-variant: small-caps; letter-spacing: 0.1em }
center { text-align: center }
nobr { white-space: nowrap }
a:link, a:visited { color: #0000ee; text-decoration: underline; cursor: pointer }
mark { background-color: yellow; color: black }
legend { padding-left: 2px; padding-right: 2px }
fieldset { margin-left: 2px; margin-right: 2px; padding: .35em .75em .625em; border: 2px groove #c0c0c0 }
)css";

}  // namespace standin
