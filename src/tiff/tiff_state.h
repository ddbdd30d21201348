#pragma once
// The TIFF layer's process-wide state: the message hook (tiff_ui.h) and the registered
// component (tiff_bitmap_component.h).
namespace glemu {

// Restores the headless hook and the default component, and frees the default one's bitmap.
void ResetTiffState();

}  // namespace glemu
