/*
 * Unregisters the component first, so the bitmap freed is the default's.
 */
#include "tiff/tiff_state.h"

#include "tiff/tiff_bitmap_component.h"
#include "tiff/tiff_ui.h"

namespace glemu {

void ResetTiffState() {
  SetTiffUi(nullptr);
  SetTiffComponent(nullptr);
  TiffComponent().FreeBitmap();
}

}  // namespace glemu
