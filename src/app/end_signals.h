#pragma once
// SIGTERM, SIGHUP and SIGINT (a session logging out, kill, Ctrl+C) end the window program as
// closing its window does: the settings are saved and the work folder is removed.
#include <QWidget>

namespace glemu {

// From now on such a signal closes window from the event loop; when it is closed already, the
// event loop ends.
void CloseOnEndSignals(QWidget& window);

}  // namespace glemu
