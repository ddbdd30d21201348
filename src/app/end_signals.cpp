/*
 * Turns end signals into work for the event loop, since closing a widget inside a signal handler
 * is not allowed. The handler writes a byte to a pipe, and a notifier owned by the window wakes on
 * its read end. If no pipe can be made, the signals keep their previous action.
 */
#include "app/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace glemu {
namespace {

// The handler only writes the signal's number here; the event loop reads it.
int signal_pipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  const int saved = errno;
  // The handler may interrupt code that is about to read errno, so write must not change it.
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnEndSignals(QWidget& window) {
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window,
                   [target = QPointer<QWidget>(&window)] {
                     unsigned char byte = 0;
                     // Emptying the non-blocking pipe turns several quick signals into one close.
                     while (::read(signal_pipe[0], &byte, 1) == 1) {
                     }
                     if (target && target->isVisible()) {
                       target->close();
                     } else {
                       QCoreApplication::exit(0);
                     }
                   });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace glemu
