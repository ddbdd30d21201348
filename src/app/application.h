#pragma once
// What the application object offers the window: its title and its message boxes.
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace glemu {

// The application title: the caption of the default error box.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Modal message boxes, behind an interface so that tests can record them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Message(QWidget* parent, const QString& caption, const QString& text,
                       QMessageBox::Icon icon) = 0;
  // The lines of a refresh's drawing errors: one line as it is; more as their count, the first
  // of them and the whole list to scroll, in a box that fits the screen. Without a box of its
  // own, all the lines as one message.
  virtual void Errors(QWidget* parent, const QString& caption, const QStringList& lines) {
    Message(parent, caption, lines.join(QLatin1Char('\n')), QMessageBox::Critical);
  }
  // A question with a button that says what it does and a Cancel button: true for the first.
  // By default the text is shown as a message and the answer is Cancel.
  virtual bool Ask(QWidget* parent, const QString& caption, const QString& text,
                   const QString& action) {
    (void)action;
    Message(parent, caption, text, QMessageBox::Question);
    return false;
  }
  // One of items, by its index; -1 when none is chosen (and by default).
  virtual int Choose(QWidget* parent, const QString& caption, const QString& text,
                     const QStringList& items) {
    (void)parent;
    (void)caption;
    (void)text;
    (void)items;
    return -1;
  }
};

// Qt's modal QMessageBox with a single OK button.
Dialogs& MessageBoxDialogs();

// Ends the process at once with the code, without unwinding.
[[noreturn]] void ExitProgramNow(int code);

}  // namespace glemu
