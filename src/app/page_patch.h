#pragma once
// A refresh that extracted nothing rewrites the page with the same previews: only sizes and
// rows change. Rather than loading the page again (every image fetched anew), the browser
// applies the new page to the document it shows, keeping each image element, from scripts
// in the application's isolated world (the page's own JavaScript stays off). The document is
// then what loading the new page gives, node for node; a script answers false and changes
// nothing when it cannot make it so, and the page is loaded as usual.
//
// A layout of the whole grid costs about 40 us a cell, so the rows in view come first: `first`
// applies the page cut after the cells those rows hold and answers 2; `whole` then applies
// the whole page and answers true. Until then the document shows the new page's first cells,
// with the body of the page shown before kept hidden after them; another `first` coming
// meanwhile replaces those cells. For a page of no more cells, `first` applies it all,
// answers true, and `whole` is empty.
#include <QString>
#include <string_view>

namespace glemu {

struct PagePatch {
  QString first;
  QString whole;
};

// Empty scripts when the page is not valid UTF-8 (the browser's replacement of bad bytes is
// left to the browser).
PagePatch MakePagePatch(std::string_view page, int first_cells);

// The two halves of MakePagePatch, so that the first part is sent at once and the whole page,
// 2.5 million characters to quote at 10,000 entries, only once the steps pause. `partial` is
// false when `script` applies the whole page (or is empty).
struct FirstPatch {
  QString script;
  bool partial = false;
};
FirstPatch MakeFirstPatch(std::string_view page, int first_cells);
QString MakeWholePatch(std::string_view page);

}  // namespace glemu
