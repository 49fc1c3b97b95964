// What every debug engine does the same way to reach its debugger: the
// listener's address and the errors of opening it, the interpreter started
// for a script, the watch of a session's connection.
//
// Errors are the launch error the windows show: std::runtime_error
// "Could not launch debugger\rError %d: %s" with the errno of the failure
// (EADDRINUSE for a busy port, ENOENT for a missing interpreter).
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>

#include "ScriptProcess.h"

class QObject;
class QProcess;
class QTcpServer;
class QTcpSocket;

namespace debugport {

// The listen address of a setting: empty, "localhost" or no address
// (logged) is 127.0.0.1.
QHostAddress ListenHostAddress(const QString& setting);

[[noreturn]] void ThrowLaunchError(int number, const QString& text);

// Opens the server on the setting's address and the port (0: any free
// one), unless it listens already; throws the launch error. The warning for
// an address that other hosts can reach is given to `notice`.
void Listen(QTcpServer& server, const QString& addressSetting, quint16 port,
            const std::function<void(const QString&)>& notice);

// An interpreter for a script, not started: its program made absolute (the
// child changes its directory first), started in the options' working
// directory or else in the program's own, its output watched for `output`
// (which must outlive it), deleted when it ends.
QProcess* NewInterpreter(QObject* parent, const QString& interpreter, const QStringList& arguments,
                         const TLaunchOptions& options, const TProcessOutput& output);
// Starts it and waits for its exec; throws the launch error (the process
// is deleted then).
void StartInterpreter(QProcess* process);

}  // namespace debugport

namespace debugport {

// Watches a session's connection: `read` for what comes (a queued call,
// outside the socket's signal, so that a handler that waits still gets its
// readyRead; at once queued too when bytes wait already), `ended` when it
// closes or fails, also when it is closed already (a held one may have
// closed while it waited). The line protocol's engine has its own, which
// also serves the lines it read while the connection was held.
void WatchSession(QTcpSocket* connection, QObject* context, const std::function<void()>& read,
                  const std::function<void()>& ended);

}  // namespace debugport
