#pragma once
// Every piece of process-wide state, by the layer that keeps it:
//   platform  work_folder.h     the work folder's path and its descriptor (SetWorkFolderPath)
//   tiff      tiff_ui.h         the hook the TIFF loader shows messages and beeps through
//   tiff      tiff_bitmap_component.h  the registered component, and the default one's bitmap
//   preview   preview_state.h   the preview size, the extraction flags, the preview records
//   preview   preview_budget.h  the refresh's preview budget and the tests' fixed budget
//   page      page_writer.h     the page file a refresh writes and the folder listing its
//                               sections share; the calling thread's refresh observer
// Each layer resets its own; ResetProcessState resets them all, so that tests, fuzz targets and
// benchmarks start from the state a fresh process has.
namespace glemu {

// Closes the page file (with it the listing), removes the calling thread's refresh observer,
// forgets the previews, budget, flags and preview size, restores the headless TIFF hook and the
// default component (its bitmap freed) and unsets the work folder.
void ResetProcessState();

}  // namespace glemu
