#pragma once
// `TTiffBitmapCmponent`: the non-visual component that owns one `TTIFFBitMap` for its life.
// The spelling `Cmponent` is deliberate: it is the component's established name, kept like
// every class and routine name of the program.
#include <memory>

#include "tiff/tiff_bitmap.h"

namespace glemu {

class TTiffBitmapCmponent {
 public:
  TTiffBitmapCmponent() { CreateBitmap(); }
  virtual ~TTiffBitmapCmponent() { FreeBitmap(); }
  TTiffBitmapCmponent(const TTiffBitmapCmponent&) = delete;
  TTiffBitmapCmponent& operator=(const TTiffBitmapCmponent&) = delete;

  // Makes the bitmap when there is none.
  void CreateBitmap();
  // Destroys the bitmap when there is one.
  void FreeBitmap();

  std::unique_ptr<TTIFFBitMap> Bitmap;
};

// The component the XAR extractor loads TIFF previews through: the window registers its own
// `TBC1`; null restores a process-wide default instance. The caller keeps ownership.
TTiffBitmapCmponent& TiffComponent();
void SetTiffComponent(TTiffBitmapCmponent* component);

}  // namespace glemu
