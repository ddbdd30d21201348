// The spin edit steps one Increment at a time, and repeats a held button first after 400 ms, then
// every 100 ms.
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "app/controls.h"
#include "app_test_support.h"

using glemu::TSpinEdit;

namespace {

// Asks the style where the up button lies in a spin box of this size, and returns its centre in
// the widget's own coordinates, which the mouse calls of QTest expect.
QPoint UpButton(TSpinEdit* spin) {
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.subControls = QStyle::SC_All;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = true;
  return spin->style()
      ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin)
      .center();
}

}  // namespace

class SpinEditTest : public QObject {
  Q_OBJECT

 private slots:
  // All rows start at 100 with an increment of 10. A plain QSpinBox takes ten steps for Page Up
  // and Page Down, and for the arrows with Ctrl; here Ctrl changes nothing and the Page keys do
  // not step.
  void keysStepOneIncrement_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 110;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 90;
    QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 110;
    QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 90;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << 100;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 100;
  }

  void keysStepOneIncrement() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    QWidget window;
    auto* spin = new TSpinEdit(&window, QStringLiteral("SpinEdit2"));
    // The limits come before the value, since a QSpinBox starts with the range 0 to 99, which has
    // no room for 100. A tenfold step would show as 200, or as 50 at the lower limit.
    spin->SetLimits(50, 300);
    spin->SetIncrement(10);
    spin->SetValue(100);
    // The spy is attached after the setup, so it counts only what the key causes.
    QSignalSpy changes(spin, &QSpinBox::valueChanged);
    QTest::keyClick(spin, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spin->Value(), expected);
    // One step must signal exactly once, and a Page key not at all.
    QCOMPARE(changes.size(), expected == 100 ? 0 : 1);
  }

  void wheelWithCtrlStepsOnce() {
    QWidget window;
    auto* spin = new TSpinEdit(&window, QStringLiteral("SpinEdit1"));
    spin->SetLimits(1, 1000);
    spin->SetValue(4);
    // An angle of 120 is one wheel notch. With Ctrl a plain QSpinBox would go ten steps, from 4 to
    // 14.
    QWheelEvent wheel(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &wheel);
    QCOMPARE(spin->Value(), 5);
  }

  // Held while its button or a step key is down, whatever repeats in between; a key whose
  // release goes elsewhere (the focus moved) is let go too.
  void heldWhileAButtonOrStepKeyIsDown() {
    QWidget window;
    auto* spin = new TSpinEdit(&window, QStringLiteral("SpinEdit2"));
    spin->SetLimits(50, 300);
    spin->SetIncrement(10);
    spin->SetValue(100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Records both directions: one signal when a hold begins and one when it ends.
    QSignalSpy held(spin, &TSpinEdit::HeldChanged);

    QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, UpButton(spin));
    QVERIFY(spin->Held());
    // The press itself steps at once, before the first repeat is due.
    QCOMPARE(spin->Value(), 110);
    QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, UpButton(spin));
    QVERIFY(!spin->Held());
    QCOMPARE(held.size(), 2);

    QTest::keyPress(spin, Qt::Key_Up);
    // The last argument marks an automatic repeat. Some platforms send a release and a press for
    // each repeat, and such a release must not end the hold.
    QTest::simulateEvent(spin, true, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(spin, false, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QVERIFY(spin->Held());
    QTest::keyRelease(spin, Qt::Key_Up);
    QVERIFY(!spin->Held());

    // Page Up is not a step key, so it starts no hold and adds no signal.
    QTest::keyPress(spin, Qt::Key_PageUp);
    QVERIFY(!spin->Held());

    spin->setFocus();
    QTest::keyPress(spin, Qt::Key_Down);
    QVERIFY(spin->Held());
    // No key release follows; losing the focus alone has to end the hold.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(spin, &out);
    QVERIFY(!spin->Held());
    // Three holds with two signals each: the mouse button, Up and Down.
    QCOMPARE(held.size(), 6);
    QCOMPARE(held.last().at(0).toBool(), false);
  }

  // A held spin button repeats first after 400 ms, then every 100 ms.
  void heldButtonRepeatPace() {
    QWidget window;
    auto* spin = new TSpinEdit(&window, QStringLiteral("SpinEdit1"));
    // The spin's own style is asked, with the spin as the widget, so a pace set for this control
    // alone is seen as well.
    QCOMPARE(spin->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, spin),
             400);
    QCOMPARE(spin->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, spin), 100);
  }
};

GLEMU_APP_TEST_MAIN(SpinEditTest, QApplication)
#include "spin_edit_test.moc"
