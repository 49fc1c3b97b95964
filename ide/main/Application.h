// The process start of Kestrin and the application's one error handler.
#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is
// shown in the error box and the event loop goes on.
class TKestrinApplication : public QApplication {
 public:
  TKestrinApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the IDE: splash, application, main window, browser window, find and
// replace dialogs, debug module, message loop. Returns the exit code.
int RunKestrin(int argc, char** argv);
