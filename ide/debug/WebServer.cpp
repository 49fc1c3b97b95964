#include "WebServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <stdexcept>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStartWait = 10000;  // ms until the server must accept connections
constexpr int kStopWait = 5000;    // ms for the server to end after a terminate

[[noreturn]] void Fail(const QString& text) {
  throw std::runtime_error(
      (QStringLiteral("Could not start the web server\r") + text).toUtf8().toStdString());
}

// "host:port" split; false when it is none.
bool SplitAddress(const QString& address, QHostAddress& host, quint16& port) {
  const qsizetype colon = address.lastIndexOf(u':');
  if (colon <= 0) return false;
  QString hostText = address.left(colon);
  if (hostText.startsWith(u'[') && hostText.endsWith(u']')) hostText = hostText.mid(1, hostText.size() - 2);
  if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    hostText = QStringLiteral("127.0.0.1");
  bool ok = false;
  const uint number = address.mid(colon + 1).toUInt(&ok);
  if (!ok || number == 0 || number > 65535 || !host.setAddress(hostText)) return false;
  port = quint16(number);
  return true;
}

QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

}  // namespace

TWebServer::TWebServer(QObject* parent) : QObject(parent) {}

TWebServer::~TWebServer() { Stop(); }

QString TWebServer::MonitorConfig(const QString& documentRoot) {
  // client address, path prefix, IDE host, switch
  const QString root = WithSlash(QDir::cleanPath(documentRoot));
  return QStringLiteral("127.0.0.1,%1,127.0.0.1,Yes\n::1,%1,127.0.0.1,Yes\n").arg(root);
}

QString TWebServer::ConfigFileName() const {
  return configDir_ ? configDir_->filePath(QStringLiteral("vantrel-web.conf")) : QString();
}

void TWebServer::Start(const TWebServerOptions& options) {
  Stop();
  QHostAddress host;
  quint16 port = 0;
  const QString address = options.Address.trimmed();
  if (!SplitAddress(address, host, port))
    Fail(QStringLiteral("\"%1\" is no address of the form host:port (127.0.0.1:8080)").arg(address));
  const QFileInfo root(options.DocumentRoot);
  if (!root.isDir()) Fail(QStringLiteral("The document root \"%1\" is no folder").arg(options.DocumentRoot));
  {
    // The server says a busy port only on its error output after it has
    // started; a trial bind says it before anything runs.
    QTcpServer probe;
    if (!probe.listen(host, port)) {
      if (probe.serverError() == QAbstractSocket::AddressInUseError)
        Fail(QStringLiteral("The address %1 is in use by another program.\rChoose another address in the "
                            "project options.")
                 .arg(address));
      Fail(QStringLiteral("Cannot listen on %1: %2").arg(address, probe.errorString()));
    }
  }

  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrin-web-XXXXXX"));
  if (!dir->isValid()) Fail(QStringLiteral("Cannot make a folder for the monitor's configuration file"));
  QFile config(dir->filePath(QStringLiteral("vantrel-web.conf")));
  // The server names the scripts it runs by their real path.
  const QByteArray configText = MonitorConfig(root.canonicalFilePath()).toUtf8();
  if (!config.open(QIODevice::WriteOnly) || config.write(configText) != configText.size() || !config.flush())
    Fail(QStringLiteral("Cannot write \"%1\": %2").arg(config.fileName(), config.errorString()));
  config.close();

  auto* process = new QProcess(this);
  process->setWorkingDirectory(root.absoluteFilePath());
  process->setProgram(options.InterpreterPath);
  QStringList monitor;
  if (!options.MonitorPath.isEmpty())
    monitor = QStringList{QStringLiteral("-d"), QStringLiteral("morvane_config=") + config.fileName(),
                          // The server mode ignores -z: the monitor comes as an ini setting.
                          QStringLiteral("-d"), QStringLiteral("zend_extension=") + options.MonitorPath};
  process->setArguments(
      IniOptionArguments(options.Launch.IniOptions) + monitor +
      QStringList{QStringLiteral("-S"), address, QStringLiteral("-t"), root.absoluteFilePath()});
  ApplyEnvironment(*process, options.Launch.Environment);
  // A group of its own: with PHP_CLI_SERVER_WORKERS the server forks
  // workers, and stopping it must end them too.
  process->setChildProcessModifier([] { ::setpgid(0, 0); });
  // What the server says before it listens is kept for the error message.
  auto early = std::make_shared<QString>();
  // (peek reads the current channel, which the output's reader switches.)
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, early] {
    if (early->size() >= 4096) return;
    process->setReadChannel(QProcess::StandardError);
    *early += QString::fromUtf8(process->peek(4096));
  });
  WatchProcessOutput(*process, Output);
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
  if (!process->waitForStarted(kStartWait)) {
    const QString error = process->errorString();
    process->disconnect();
    delete process;
    Fail(QStringLiteral("Cannot run \"%1\": %2").arg(options.InterpreterPath, error));
  }
  process_ = process;
  group_ = process->processId();
  configDir_ = std::move(dir);
  address_ = address;
  documentRoot_ = root.absoluteFilePath();

  // Running is not listening yet: wait until it accepts a connection.
  const QDeadlineTimer deadline(kStartWait);
  while (!deadline.hasExpired()) {
    if (!process_ || process_->state() == QProcess::NotRunning) break;
    QTcpSocket trial;
    trial.connectToHost(host, port);
    if (trial.waitForConnected(200)) {
      trial.abort();
      return;
    }
    process_->waitForReadyRead(50);
  }
  QString said;
  if (process_) {
    process_->waitForFinished(200);
    said = early->trimmed();
  }
  Stop();
  Fail(said.isEmpty() ? QStringLiteral("The server did not listen on %1").arg(address) : said);
}

void TWebServer::Stop() {
  if (QProcess* process = process_) {
    process_ = nullptr;
    const pid_t group = pid_t(group_);
    if (process->state() != QProcess::NotRunning) {
      ::kill(-group, SIGTERM);
      if (!process->waitForFinished(kStopWait)) {
        ::kill(-group, SIGKILL);
        process->waitForFinished(kStopWait);
      }
    }
    // Workers that outlived the server.
    if (group > 0) ::kill(-group, SIGKILL);
    process->disconnect(this);
    delete process;
  }
  group_ = 0;
  configDir_.reset();
}

bool TWebServer::IsRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

QString TWebServer::UrlFor(const QString& filePath) const {
  QString path = QStringLiteral("/");
  if (!filePath.isEmpty() && !documentRoot_.isEmpty()) {
    const QString relative = QDir(documentRoot_).relativeFilePath(QFileInfo(filePath).absoluteFilePath());
    if (!relative.startsWith(QLatin1String("..")) && !QFileInfo(relative).isAbsolute()) path += relative;
  }
  QUrl url(QStringLiteral("http://") + address_);
  url.setPath(path);
  return url.toString(QUrl::FullyEncoded);
}
