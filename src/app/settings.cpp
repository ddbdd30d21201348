// `SaveSettings` and `LoadSettings`: the settings record to and from the live window.
#include "app/Unit1.h"

namespace glemu {

void SaveSettings(TForm1& form) {
  SettingsRecord record;
  record.window_state = form.GetWindowState();
  // The normal-state bounds, whatever the state: no need to restore a window that is ending.
  const QRect bounds = form.NormalBounds();
  record.top = bounds.y();
  record.left = bounds.x();
  record.height = bounds.height();
  record.width = bounds.width();
  record.splitter_left = form.Sp1->Left() == 0 ? 196 : form.Sp1->Left();
  record.columns = form.SpinEdit1->Value();
  record.scale = form.SpinEdit2->Value();
  record.xar = form.SB1->Down();
  record.cmx = form.SB2->Down();
  record.ai = form.SB3->Down();
  record.folders_hidden = form.MB5->Down();
  WriteSettingsFile(SettingsFilePath(), record);
}

void LoadSettings(TForm1& form) {
  const auto record = ReadSettingsFile(SettingsFilePath());
  if (!record) {
    return;
  }
  form.SetBounds(record->left, record->top, record->width, record->height);
  form.SetWindowState(record->window_state);
  // The splitter stands at the tree's right edge, so its stored left edge changes nothing:
  // the tree starts at its designed width, or 0 when the folders are hidden (below).
  // Values differing from the current ones raise the spin edits' change events.
  form.SpinEdit1->SetValue(record->columns);
  form.SpinEdit2->SetValue(record->scale);
  form.SB1->SetDown(record->xar);
  form.SB2->SetDown(record->cmx);
  form.SB3->SetDown(record->ai);
  form.MB5->SetDown(record->folders_hidden);
  if (record->folders_hidden) {
    form.SetTreeWidth(0);
  }
}

}  // namespace glemu
