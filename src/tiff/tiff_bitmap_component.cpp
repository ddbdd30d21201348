/*
 * Resolves the current component on each call: the registered one, or a default built on first
 * use.
 */
#include "tiff/tiff_bitmap_component.h"

namespace glemu {
namespace {

TTiffBitmapCmponent* registered = nullptr;

TTiffBitmapCmponent& DefaultComponent() {
  static TTiffBitmapCmponent component;
  return component;
}

}  // namespace

void TTiffBitmapCmponent::CreateBitmap() {
  if (!Bitmap) {
    Bitmap = std::make_unique<TTIFFBitMap>();
  }
}

// Leaves Bitmap null, so CreateBitmap must run before its next use.
void TTiffBitmapCmponent::FreeBitmap() { Bitmap.reset(); }

TTiffBitmapCmponent& TiffComponent() {
  return registered != nullptr ? *registered : DefaultComponent();
}

void SetTiffComponent(TTiffBitmapCmponent* component) { registered = component; }

}  // namespace glemu
