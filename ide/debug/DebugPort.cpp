#include "DebugPort.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcDebugPort, "kestrin.debug.port", QtWarningMsg)

namespace {

constexpr int kStartWait = 10000;  // ms for the interpreter's exec

int ErrnoOfServerError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::SocketResourceError: return EMFILE;
    case QAbstractSocket::UnsupportedSocketOperationError: return EAFNOSUPPORT;
    default: return 0;
  }
}

// QProcess reports a failed start as "<call>: <system text>"; the system text
// is the one of the errno the child got, so it gives the number back.
int ErrnoOfSystemText(const QString& text) {
  for (int n = 1; n < 256; ++n) {
    if (qt_error_string(n) == text) return n;
  }
  return 0;
}

}  // namespace

namespace debugport {

QHostAddress ListenHostAddress(const QString& setting) {
  const QString text = setting.trimmed();
  if (text.isEmpty() || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return QHostAddress(QHostAddress::LocalHost);
  QHostAddress address(text);
  if (address.isNull()) {
    qCWarning(lcDebugPort, "ListenAddress \"%s\" is no address; listening on 127.0.0.1",
              qUtf8Printable(text));
    return QHostAddress(QHostAddress::LocalHost);
  }
  return address;
}

void ThrowLaunchError(int number, const QString& text) {
  throw std::runtime_error(
      QStringLiteral("Could not launch debugger\rError %1: %2").arg(number).arg(text).toUtf8().toStdString());
}

void Listen(QTcpServer& server, const QString& addressSetting, quint16 port,
            const std::function<void(const QString&)>& notice) {
  if (server.isListening()) return;
  const QHostAddress address = ListenHostAddress(addressSetting);
  if (!server.listen(address, port)) {
    const int number = ErrnoOfServerError(server.serverError());
    ThrowLaunchError(number, number != 0 ? qt_error_string(number) : server.errorString());
  }
  if (!address.isLoopback() && notice)
    notice(QStringLiteral("Warning: the debugger listens on %1 port %2 (DebugListenAddress): "
                          "programs on other hosts can connect to it")
               .arg(address.toString())
               .arg(server.serverPort()));
}

QProcess* NewInterpreter(QObject* parent, const QString& interpreter, const QStringList& arguments,
                         const TLaunchOptions& options, const TProcessOutput& output) {
  auto* process = new QProcess(parent);
  QString program = interpreter;
  if (program.contains(QLatin1Char('/'))) {
    // The child changes into the directory before it runs the program, so a
    // relative path is made absolute first.
    const QFileInfo info(program);
    program = info.absoluteFilePath();
    process->setWorkingDirectory(info.absolutePath());
  }
  if (!options.WorkingDirectory.isEmpty()) process->setWorkingDirectory(options.WorkingDirectory);
  process->setProgram(program);
  process->setArguments(arguments);
  // Hidden: no terminal; its output is read as it comes (never filling a
  // pipe) and passed on.
  WatchProcessOutput(*process, output);
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  return process;
}

void StartInterpreter(QProcess* process) {
  process->start();
  if (process->waitForStarted(kStartWait)) return;
  int number = 0;
  QString text;
  if (process->program().isEmpty()) {
    number = ENOENT;
  } else if (process->error() == QProcess::Timedout) {
    number = ETIMEDOUT;
  } else {
    const QString message = process->errorString();
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    text = colon >= 0 ? message.mid(colon + 2) : message;
    number = ErrnoOfSystemText(text);
  }
  if (number != 0) text = qt_error_string(number);
  process->disconnect();
  delete process;
  ThrowLaunchError(number, text);
}

void WatchSession(QTcpSocket* connection, QObject* context, const std::function<void()>& read,
                  const std::function<void()>& ended) {
  QObject::connect(connection, &QTcpSocket::readyRead, context, read, Qt::QueuedConnection);
  QObject::connect(connection, &QTcpSocket::disconnected, context, ended);
  QObject::connect(connection, &QTcpSocket::errorOccurred, context,
                   [ended](QAbstractSocket::SocketError) { ended(); });
  if (connection->bytesAvailable() > 0) QMetaObject::invokeMethod(context, read, Qt::QueuedConnection);
  if (connection->state() != QAbstractSocket::ConnectedState) ended();
}

}  // namespace debugport
