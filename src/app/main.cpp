// The program block: the application, an empty title, the main window, the event loop.
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/end_signals.h"
#include "app/main_window.h"
#include "app/version.h"

namespace {

constexpr char kUsage[] =
    "Usage: glemu [FOLDER | FILE]\n"
    "Shows the thumbnails of the drawings in FOLDER (default: the current directory), or in\n"
    "the folder of FILE with FILE's thumbnail in view.\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "Qt's own options, such as -platform NAME, are read as well.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object is made, which needs a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--") {
      break;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("glemu (Glemu) %s\n", glemu::GetVersionString("FileVersion").c_str());
      return 0;
    }
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  glemu::SetApplicationTitle(QString());
  glemu::FormServices services;
  // Qt has taken its own options out of argv; the rest pass as bytes, after a "--" that ends
  // the options.
  int first = std::min(argc, 1);
  if (first < argc && std::string_view(argv[first]) == "--") {
    ++first;
  }
  services.arguments.assign(argv + first, argv + argc);
  glemu::TForm1 form(std::move(services));
  glemu::CloseOnEndSignals(form);
  form.ShowFirstTime();
  return QApplication::exec();
}
