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
  setStyle(new SpinEditStyle(this));
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  // Only the up and down arrows step; the page keys would step ten at once.
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    event->ignore();
    return;
  }
  QSpinBox::keyPressEvent(event);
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
