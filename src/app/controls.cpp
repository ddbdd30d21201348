/*
 * Adapts stock Qt widgets for the window: flat buttons, a spin box that steps but takes no typing,
 * panels, a drag handle and a status line. The spin box's key, mouse, focus and hide handlers feed
 * mouse and key state into SetHeld, which signals when Held() changes. The splitter does not move
 * itself; it emits the position wanted and leaves the layout to the receiver.
 */
#include "app/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>

namespace glemu {
namespace {

class SpinEditStyle final : public QProxyStyle {
 public:
  // QWidget::setStyle takes no ownership, so the parent set here is what deletes the style along
  // with its spin box.
  explicit SpinEditStyle(QObject* owner) { setParent(owner); }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    switch (hint) {
      case SH_SpinBox_StepModifier:
        return Qt::NoModifier;  // Ctrl does not make a key or wheel step ten Increments
      case SH_SpinBox_ClickAutoRepeatThreshold:
        return 400;  // a held spin button repeats first after 400 ms,
      case SH_SpinBox_ClickAutoRepeatRate:
        return 100;  // then every 100 ms
      default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

bool IsStepKey(int key) { return key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

TSpeedButton::TSpeedButton(QWidget* parent, const QString& name) : QToolButton(parent) {
  setObjectName(name);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TSpeedButton::SetGroupIndex(int index) {
  group_index_ = index;
  setCheckable(index != 0);
}

// Does nothing while the group index is 0, so SetGroupIndex with another value has to come first.
void TSpeedButton::SetDown(bool down) {
  if (isCheckable()) {
    setChecked(down);
  }
}

TSpinEdit::TSpinEdit(QWidget* parent, const QString& name) : QSpinBox(parent) {
  setObjectName(name);
  setFocusPolicy(Qt::ClickFocus);
  setKeyboardTracking(false);
  setAccelerated(false);
  // Only the inner editor is read-only; setReadOnly on the spin box itself would stop the stepping
  // too.
  lineEdit()->setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setStyle(new SpinEditStyle(this));
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  // Only the up and down arrows step; the page keys would step ten at once.
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    event->ignore();
    return;
  }
  // Auto-repeat sends further presses and releases while the key stays down; skipping them keeps
  // one hold from looking like many. The flag is set before the base class steps the value.
  if (IsStepKey(event->key()) && !event->isAutoRepeat()) {
    SetHeld(mouse_held_, true);
  }
  QSpinBox::keyPressEvent(event);
}

void TSpinEdit::keyReleaseEvent(QKeyEvent* event) {
  if (IsStepKey(event->key()) && !event->isAutoRepeat()) {
    SetHeld(mouse_held_, false);
  }
  QSpinBox::keyReleaseEvent(event);
}

void TSpinEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    SetHeld(true, key_held_);
  }
  QSpinBox::mousePressEvent(event);
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    SetHeld(false, key_held_);
  }
  QSpinBox::mouseReleaseEvent(event);
}

// A release that goes elsewhere never comes here.
void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  // The mouse flag stays, because Qt delivers the release to the widget that took the press.
  SetHeld(mouse_held_, false);
  QSpinBox::focusOutEvent(event);
}

void TSpinEdit::hideEvent(QHideEvent* event) {
  SetHeld(false, false);
  QSpinBox::hideEvent(event);
}

// Both flags are stored before the signal, so a slot that calls Held() sees the new state. A call
// that leaves Held() as it was emits nothing, as when hiding follows a release.
void TSpinEdit::SetHeld(bool mouse, bool key) {
  const bool was = Held();
  mouse_held_ = mouse;
  key_held_ = key;
  if (Held() != was) {
    emit HeldChanged(Held());
  }
}

TPanel::TPanel(QWidget* parent, const QString& name, bool raised) : QFrame(parent) {
  setObjectName(name);
  if (raised) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

TSplitter::TSplitter(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setCursor(Qt::SplitHCursor);
  setFixedWidth(3);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Remembers where inside the handle it was gripped, so that it does not jump to the pointer on
    // the first move.
    grab_offset_ = static_cast<int>(event->position().x());
  }
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) != 0) {
    // Pressed at x 2 with the handle at 150, a move to local x 12 is 162 in the parent, and 160 is
    // emitted as the new left edge. The value is not clamped here.
    const QPoint in_parent = mapToParent(event->position().toPoint());
    emit Dragged(in_parent.x() - grab_offset_);
  }
}

void TSplitter::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
}

TStatusBar::TStatusBar(QWidget* parent, const QString& name)
    : QStatusBar(parent), label_(new QLabel(this)) {
  setObjectName(name);
  setSizeGripEnabled(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setTextFormat(Qt::PlainText);  // a folder's name is never markup
  // Stretch 1 gives the label the spare width of the bar.
  addWidget(label_, 1);
}

}  // namespace glemu
