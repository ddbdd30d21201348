#pragma once
// Small stand-ins that give Qt widgets the behaviour the window relies on.
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include "app/layout_sizes.h"

namespace glemu {

// A flat speed button. With GroupIndex 0 it is a push button that springs back; with a group
// of its own (AllowAllUp) it is a two-state toggle whose Down state has flipped before its
// click arrives. Setting Down from code raises no click.
class TSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  TSpeedButton(QWidget* parent, const QString& name);

  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool allow) { allow_all_up_ = allow; }
  bool Down() const { return isChecked(); }
  void SetDown(bool down);
  void SetHint(const QString& hint) { setToolTip(hint); }

 private:
  int group_index_ = 0;
  bool allow_all_up_ = true;
};

// A spin edit whose text cannot be typed into: it changes by its buttons and the arrow keys,
// one Increment at a time. valueChanged is its change event, for every change of value,
// also one set from code; values set are clamped to MinValue..MaxValue.
// Held() is true while a mouse button or a step key is held down on it (it may repeat).
class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  TSpinEdit(QWidget* parent, const QString& name);

  int MinValue() const { return minimum(); }
  int MaxValue() const { return maximum(); }
  void SetLimits(int min_value, int max_value) { setRange(min_value, max_value); }
  int Increment() const { return singleStep(); }
  void SetIncrement(int step) { setSingleStep(step); }
  int Value() const { return value(); }
  void SetValue(int new_value) { setValue(new_value); }
  bool Held() const { return mouse_held_ || key_held_; }

 signals:
  void HeldChanged(bool held);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetHeld(bool mouse, bool key);

  bool mouse_held_ = false;
  bool key_held_ = false;
};

class TPanel : public QFrame {
  Q_OBJECT

 public:
  TPanel(QWidget* parent, const QString& name, bool raised);
};

// The splitter between the folder tree and the browser. Dragging reports the wanted tree
// width; the window applies it, so the splitter always stands at the tree's right edge.
class TSplitter : public QWidget {
  Q_OBJECT

 public:
  TSplitter(QWidget* parent, const QString& name);

  int Left() const { return x(); }
  int MinSize() const { return kSplitterMinSize; }

 signals:
  void Dragged(int wanted_left);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int grab_offset_ = 0;
};

// A status bar with one text across its whole width.
class TStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  TStatusBar(QWidget* parent, const QString& name);

  QString SimpleText() const { return label_->text(); }
  void SetSimpleText(const QString& text) { label_->setText(text); }

 private:
  QLabel* label_;
};

}  // namespace glemu
