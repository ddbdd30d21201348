// `SaveSettings` and `LoadSettings`: the settings record to and from the live window.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/main_window.h"

namespace glemu {
namespace {

// The stored bounds brought onto the screen that holds their top-left corner (else the
// primary one): no larger than its available area and wholly inside it. A stale or hostile
// file must not make a window of 40,000 pixels or put it off every screen.
QRect BoundsOnScreen(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                     QSize minimum) {
  QScreen* screen = nullptr;
  if (left >= INT32_MIN / 2 && left <= INT32_MAX / 2 && top >= INT32_MIN / 2 &&
      top <= INT32_MAX / 2) {
    screen = QGuiApplication::screenAt(QPoint(static_cast<int>(left), static_cast<int>(top)));
  }
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    return {};
  }
  const QRect area = screen->availableGeometry();
  const std::int64_t w =
      std::clamp<std::int64_t>(width, std::min(minimum.width(), area.width()), area.width());
  const std::int64_t h =
      std::clamp<std::int64_t>(height, std::min(minimum.height(), area.height()), area.height());
  const std::int64_t x = std::clamp<std::int64_t>(left, area.x(), area.x() + area.width() - w);
  const std::int64_t y = std::clamp<std::int64_t>(top, area.y(), area.y() + area.height() - h);
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

void SaveSettings(TForm1& form) {
  SettingsRecord record;
  record.window_state = form.GetWindowState();
  // The normal-state bounds, whatever the state: no need to restore a window that is ending.
  const QRect bounds = form.NormalBounds();
  record.top = bounds.y();
  record.left = bounds.x();
  record.height = bounds.height();
  record.width = bounds.width();
  record.splitter_left = form.Sp1->Left() == 0 ? kTreeWidth : form.Sp1->Left();
  record.columns = form.SpinEdit1->Value();
  record.scale = form.SpinEdit2->Value();
  record.xar = form.SB1->Down();
  record.cmx = form.SB2->Down();
  record.ai = form.SB3->Down();
  record.cdr = form.SB4->Down();
  record.hidden_folders_shown = form.ShellTreeView1->ShowsHidden();
  record.folders_hidden = form.MB5->Down();
  WriteSettingsFile(SettingsFilePath(), record);
}

void LoadSettings(TForm1& form) {
  const auto record = ReadSettingsFile(SettingsFilePath());
  if (!record) {
    return;
  }
  const QRect bounds = BoundsOnScreen(record->left, record->top, record->width, record->height,
                                      form.minimumSizeHint().expandedTo(QSize(1, 1)));
  if (bounds.isValid()) {
    form.SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
  }
  form.SetWindowState(record->window_state);
  // The splitter stands at the tree's right edge, so its stored left edge changes nothing:
  // the tree starts at its default width, or 0 when the folders are hidden (below).
  // Values differing from the current ones raise the spin edits' change events.
  form.SpinEdit1->SetValue(record->columns);
  form.SpinEdit2->SetValue(record->scale);
  form.SB1->SetDown(record->xar);
  form.SB2->SetDown(record->cmx);
  form.SB3->SetDown(record->ai);
  form.SB4->SetDown(record->cdr);
  form.ShellTreeView1->SetShowHidden(record->hidden_folders_shown);
  form.MB5->SetDown(record->folders_hidden);
  if (record->folders_hidden) {
    form.SetTreeWidth(0);
  }
}

}  // namespace glemu
