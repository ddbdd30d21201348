/*
 * Shows the window's messages, error lists, questions and choices in modal Qt boxes, keeps the
 * application title, and ends the process without cleanup. The boxes object holds no state, so one
 * shared instance is enough. The title lives in a single static string that getter and setter
 * share.
 */
#include "app/application.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QInputDialog>
#include <QPushButton>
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

  void Errors(QWidget* parent, const QString& caption, const QStringList& lines) override {
    // An empty list also takes this path: value(0) then yields an empty string instead of reading
    // out of range.
    if (lines.size() <= 1) {
      Message(parent, caption, lines.value(0), QMessageBox::Critical);
      return;
    }
    QMessageBox box(QMessageBox::Critical, caption,
                    QCoreApplication::translate("glemu", "%n drawings could not be read.", nullptr,
                                                static_cast<int>(lines.size())),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // With 12 lines the box shows 8 and an ellipsis line, and the details hold all 12 uncut, since
    // mid() copies.
    QStringList first = lines.mid(0, kFirstLines);
    if (lines.size() > kFirstLines) {
      first.append(QStringLiteral("\u2026"));
    }
    // Each line cut, so that a long name cannot widen the box past the screen.
    for (QString& line : first) {
      // 120 characters stay as they are; 121 become 119 plus the ellipsis.
      if (line.size() > kLineChars) {
        line = line.left(kLineChars - 1) + QStringLiteral("\u2026");
      }
    }
    box.setInformativeText(first.join(QLatin1Char('\n')));
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
  }

  bool Ask(QWidget* parent, const QString& caption, const QString& text,
           const QString& action) override {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.exec();
    // Cancel or Escape makes another button the clicked one, so both answer false.
    return box.clickedButton() == yes;
  }

  int Choose(QWidget* parent, const QString& caption, const QString& text,
             const QStringList& items) override {
    bool chosen = false;
    const QString item = QInputDialog::getItem(parent, caption, text, items, 0, false, &chosen);
    // Equal texts in items give the index of the first.
    return chosen ? static_cast<int>(items.indexOf(item)) : -1;
  }

 private:
  static constexpr qsizetype kFirstLines = 8;
  static constexpr qsizetype kLineChars = 120;
};

}  // namespace

QString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const QString& title) { Title() = title; }

Dialogs& MessageBoxDialogs() {
  static MessageBoxes boxes;
  return boxes;
}

// _exit skips stdio flushing, atexit handlers and static destructors, so buffered output must be
// flushed first.
void ExitProgramNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace glemu
