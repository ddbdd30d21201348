#include "app/controls.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace glemu {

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
  lineEdit()->setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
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
    grab_offset_ = static_cast<int>(event->position().x());
  }
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) != 0) {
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
  addWidget(label_, 1);
}

}  // namespace glemu
