#pragma once
// A refresh that extracted nothing rewrites the page with the same previews: only sizes and
// rows change. Rather than loading the page again (every image fetched anew), the browser
// applies the new page to the document it shows, keeping each image element, from a script
// in the application's isolated world (the page's own JavaScript stays off). The document is
// then what loading the new page gives, node for node; the script answers false and changes
// nothing when it cannot make it so, and the page is loaded as usual.
#include <QString>
#include <string_view>

namespace glemu {

// The script for the page's bytes; empty when they are not valid UTF-8 (the browser's
// replacement of bad bytes is left to the browser).
QString PagePatchScript(std::string_view page);
// Puts the whole page in place after the script answered 2 (the rows in view first); answers
// false when it cannot, true or null otherwise.
QString PagePatchFinishScript();

}  // namespace glemu
