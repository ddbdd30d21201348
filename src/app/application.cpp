#include "app/application.h"

#include <unistd.h>

#include <cstdio>

namespace glemu {
namespace {

QString& Title() {
  static QString title;
  return title;
}

class MessageBoxes final : public Dialogs {
 public:
  void Message(QWidget* parent, const QString& caption, const QString& text,
               QMessageBox::Icon icon) override {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // names and drawings' error texts are never markup
    box.exec();
  }
};

}  // namespace

QString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const QString& title) { Title() = title; }

Dialogs& MessageBoxDialogs() {
  static MessageBoxes boxes;
  return boxes;
}

void ExitProgramNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace glemu
