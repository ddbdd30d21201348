// The program block: the application, an empty title, the main window, the event loop.
#include <QApplication>
#include <string>
#include <vector>

#include "app/end_signals.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  glemu::SetApplicationTitle(QString());
  glemu::FormServices services;
  // Qt has taken its own options out of argv; the rest pass as bytes.
  services.arguments.assign(argv + std::min(argc, 1), argv + argc);
  glemu::TForm1 form(std::move(services));
  glemu::CloseOnEndSignals(form);
  form.ShowFirstTime();
  return QApplication::exec();
}
