#pragma once
// A refresh that extracted nothing rewrites the page with the same previews: only sizes and
// rows change. Rather than loading the page again (every image fetched anew), the browser
// applies the new page to the document it shows, keeping each image element, from scripts
// in the application's isolated world (the page's own JavaScript stays off). The document is
// then what loading the new page gives, node for node; a script answers false and changes
// nothing when it cannot make it so, and the page is loaded as usual.
//
// A layout of the whole grid costs about 90 us a cell, so the rows in view come first: the
// `first` script applies the page cut after the cells those rows hold and answers 2. Until the
// whole page comes, the document shows the new page's first cells; another `first` coming
// meanwhile replaces them. The whole page then comes in parts that a step can come between:
// its text in slices, then parts that each place a few rows, each answering 3 while there is
// more and true at the end. For a page of no more cells than the rows in view, `first`
// applies it all and answers true.
#include <QString>
#include <string_view>
#include <vector>

namespace glemu {

// An empty script when the page is not valid UTF-8 (the browser's replacement of bad bytes is
// left to the browser). `partial` is false when `script` applies the whole page.
struct FirstPatch {
  QString script;
  bool partial = false;
};
FirstPatch MakeFirstPatch(std::string_view page, int first_cells);

// The whole page's text in slices of about slice_chars characters, one script each, to be run
// in order after the first part; none when the page is not valid UTF-8. Once in place, the
// body is marked with mark (none when 0).
std::vector<QString> MakeWholeParts(std::string_view page, qsizetype slice_chars, int mark);
// The whole page as the cells of the body marked basis_mark, made from the page basis, moved
// into the new page's text without its cells: when page's grid cells are basis's, in order,
// but for their images' widths and heights; when nothing else differs, one script that moves
// the body's rows. The first script answers 4 when the browser's body is not that one as it
// was made (MakeWholeParts' scripts are then to run instead), 3 otherwise. None when the pages
// differ in more.
std::vector<QString> MakeCellParts(std::string_view basis, std::string_view page,
                                   qsizetype slice_chars, int mark, int basis_mark);
// The script that carries on with the whole page once its text is in, placing about cells
// images a part; run again while it answers 3, or 5 when the page has just come into place
// whole (what follows takes old bodies apart).
QString ContinueWholePage(int cells);
// The script to run once a page has loaded, so that its first step finds the work of touching
// every image (and of compiling the scripts) done.
QString WarmUp();
// The script that marks the body of a page just loaded with mark, as a body put in place by
// the whole page's scripts is: its cells can then be moved into the next whole page.
QString MarkLoaded(int mark);

// The script that scrolls the link to the file at path (a cell's link, as the page writer
// writes it) into the middle of the view; it answers true when the page holds that link.
QString RevealLink(std::string_view path);

}  // namespace glemu
