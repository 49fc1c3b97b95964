// PHP's built-in web server ("php -S") with the debug monitor loaded, for
// debugging pages in a browser. The server reads a configuration file for
// the monitor, written here, that debugs every request from the loopback
// addresses below the document root and sends it to the IDE on 127.0.0.1.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "ScriptProcess.h"

class QProcess;
class QTemporaryDir;

struct TWebServerOptions {
  QString InterpreterPath;
  QString MonitorPath;  // empty: no monitor and no configuration file (Xdebug comes by -d options)
  QString DocumentRoot;
  QString Address;        // "host:port"
  TLaunchOptions Launch;  // -d options and environment; no arguments
};

class TWebServer : public QObject {
  Q_OBJECT

 public:
  explicit TWebServer(QObject* parent = nullptr);
  ~TWebServer() override;

  // The server's command line, output (its access log comes on standard
  // error) and end.
  TProcessOutput Output;

  // Starts the server (stopping one that runs) and returns once it accepts
  // connections. Throws std::runtime_error with a message for the user when
  // the address is malformed, the port is in use, the interpreter cannot be
  // started or the server ends before it listens (its own words included).
  void Start(const TWebServerOptions& options);
  // Ends the server and waits for it; nothing when none runs.
  void Stop();
  bool IsRunning() const;
  // The running server's process id (its workers are its children); 0 when none runs.
  qint64 ProcessId() const { return IsRunning() ? group_ : 0; }
  // Of the running server (or the last one): "host:port" and the folder.
  QString Address() const { return address_; }
  QString DocumentRoot() const { return documentRoot_; }
  QString ConfigFileName() const;
  // The page of a file below the document root ("http://host:port/a/b.php"),
  // or the root page for any other file.
  QString UrlFor(const QString& filePath) const;

  // The monitor's configuration lines for a document root.
  static QString MonitorConfig(const QString& documentRoot);

 private:
  QPointer<QProcess> process_;
  qint64 group_ = 0;  // the server's process group (its own id)
  std::unique_ptr<QTemporaryDir> configDir_;
  QString address_;
  QString documentRoot_;
};
