/*
 * Runs the page, preview, TIFF and work folder resets in that order, keeping no state itself.
 */
#include "page/process_state.h"

#include "page/page_writer.h"
#include "platform/work_folder.h"
#include "preview/preview_state.h"
#include "tiff/tiff_state.h"

namespace glemu {

void ResetProcessState() {
  ClosePageFile();
  SetRefreshObserver(nullptr);
  ResetPreviewState();
  ResetTiffState();
  SetWorkFolderPath("");
}

}  // namespace glemu
