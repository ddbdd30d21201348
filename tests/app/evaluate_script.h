#pragma once
// Runs a script in the window's browser, in the application's isolated world (the page's own
// JavaScript stays off), and waits for its value.
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEngineScript>

#include "app/main_window.h"

namespace glemu::test {

// The script's value, or "no answer" after 10 s.
inline QVariant Evaluate(TForm1& form, const QString& script) {
  QVariant result;
  bool done = false;
  form.WB1->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                  [&](const QVariant& value) {
                                    result = value;
                                    done = true;
                                  });
  for (int waited = 0; !done && waited < 10000; waited += 5) {
    QTest::qWait(5);
  }
  return done ? result : QVariant(QStringLiteral("no answer"));
}

}  // namespace glemu::test
