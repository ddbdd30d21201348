#pragma once
// A refresh that extracted nothing rewrites the page with the same previews: only sizes and
// rows change. Rather than loading the page again (every image fetched anew), the browser
// applies the new page to the document it shows, keeping each image element, with the
// functions of page_patch.js, installed in the application's isolated world of every document
// (the page's own JavaScript stays off). The document is then what loading the new page gives,
// node for node; a function answers kDeclined and changes nothing when it cannot make it so,
// and the page is loaded as usual.
//
// A layout of the whole grid costs about 90 us a cell, so the rows in view come first: the
// page cut after the cells those rows hold, answered with kFirstRows. Until the whole page
// comes, the document shows the new page's first cells; other first rows coming meanwhile
// replace them. The whole page then comes in parts that a step can come between: its text in
// slices, then parts that each place a few rows, each answering kMorePart while there is more
// and kDone at the end. A page of no more cells than the rows in view is applied at once.
#include <QString>
#include <QVariant>
#include <QWebEngineScript>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page_model.h"

namespace glemu {

// The script's answers, as its Answer list names them.
enum class PatchAnswer : int {
  kDeclined = 0,    // nothing changed: the page is to be loaded
  kDone = 1,        // the page is in place and nothing is left to do
  kFirstRows = 2,   // the rows in view are in place; the whole page is to follow
  kMorePart = 3,    // a part of the whole page is done, and more is to come
  kTextWanted = 4,  // the cells cannot be moved: the whole page's text is to come instead
  kInPlace = 5,     // the whole page has just come into place; old bodies are still to go
  kParsing = 6,     // the page's text is still being parsed: ask again
};
// Each answer with the name that page_patch.js gives it.
inline constexpr std::array<std::pair<PatchAnswer, std::string_view>, 7> kPatchAnswerNames{{
    {PatchAnswer::kDeclined, "declined"},
    {PatchAnswer::kDone, "done"},
    {PatchAnswer::kFirstRows, "firstRows"},
    {PatchAnswer::kMorePart, "more"},
    {PatchAnswer::kTextWanted, "textWanted"},
    {PatchAnswer::kInPlace, "inPlace"},
    {PatchAnswer::kParsing, "parsing"},
}};
// What a script answered; a document without the functions, or anything else, declines.
PatchAnswer AnswerOf(const QVariant& answer);

// page_patch.js, to install in the application's world of every document from its creation.
QWebEngineScript PatchScript();

// An empty script when the page is not valid UTF-8 (the browser's replacement of bad bytes is
// left to the browser). `partial` is false when `script` applies the whole page.
struct FirstPatch {
  QString script;
  bool partial = false;
};
// The page's first first_cells cells, or the whole page when it has no more.
FirstPatch MakeFirstPatch(const PageModel& page, std::size_t first_cells);

// The whole page's text in slices of about slice_chars characters, one script each, to be run
// in order after the first part; none when the page is not valid UTF-8. Once in place, the
// body is marked with mark (none when 0).
std::vector<QString> MakeWholeParts(const PageModel& page, qsizetype slice_chars, int mark);
// The whole page as the cells of the body marked basis_mark, made from the page basis, moved
// into the new page's text without its cells, when ChangeBetween finds the same cells; when
// only the sizes changed, one script that moves the body's rows. The first script answers
// kTextWanted when the browser's body is not that one as it was made (MakeWholeParts' scripts
// are then to run instead), kMorePart otherwise. None when the pages differ in more.
std::vector<QString> MakeCellParts(const PageModel& basis, const PageModel& page,
                                   qsizetype slice_chars, int mark, int basis_mark);
// The script that carries on with the whole page once its text is in, placing about cells
// images a part; run again while it answers kMorePart or kInPlace.
QString ContinueWholePage(int cells);
// The script to run once a page has loaded, so that its first step finds the work of touching
// every image (and of compiling the functions) done.
QString WarmUp();
// The script that marks the body of a page just loaded with mark, as a body put in place by
// the whole page's scripts is: its cells can then be moved into the next whole page.
QString MarkLoaded(int mark);

// The script that scrolls the link to the file at path (a cell's link, as the page writer
// writes it) into the middle of the view; it answers true when the page holds that link.
QString RevealLink(std::string_view path);

}  // namespace glemu
