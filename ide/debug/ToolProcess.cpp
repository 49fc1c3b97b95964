#include "ToolProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

#include <unistd.h>
#include <csignal>

TToolProcess::TToolProcess(QObject* parent) : QObject(parent) {
  killTimer_ = new QTimer(this);
  killTimer_->setSingleShot(true);
  killTimer_->setInterval(kStopGrace);
  connect(killTimer_, &QTimer::timeout, this, [this] { Signal(SIGKILL); });
}

// A tool still running when its owner goes is ended without a report: the
// windows the report would reach may be going too.
TToolProcess::~TToolProcess() {
  if (!IsRunning()) return;
  QObject::disconnect(process_.get(), nullptr, nullptr, nullptr);
  Signal(SIGKILL);
  process_->waitForFinished(kStopGrace);
}

bool TToolProcess::IsRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

void TToolProcess::Start(const TToolCommand& command) {
  if (IsRunning()) throw std::runtime_error("A tool is running already");
  const QString program = command.Program.contains(QLatin1Char('/'))
                              ? command.Program
                              : QStandardPaths::findExecutable(command.Program);
  if (program.isEmpty() || !QFileInfo(program).isExecutable())
    throw std::runtime_error(
        QStringLiteral("Could not start %1: no such program").arg(command.Program).toStdString());
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setArguments(command.Arguments);
  process_->setWorkingDirectory(command.Folder);
  ApplyEnvironment(*process_, Environment);
  // A group of its own, so that Stop reaches what the tool starts (a
  // composer script's shell and its php).
  process_->setChildProcessModifier([] { setpgid(0, 0); });
  WatchProcessOutput(*process_, Output);
  connect(process_.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
    killTimer_->stop();
    emit Finished(exitCode, status == QProcess::CrashExit);
  });
  process_->start();
  if (!process_->waitForStarted()) {
    const QString reason = process_->errorString();
    process_.reset();
    throw std::runtime_error(QStringLiteral("Could not start %1: %2").arg(program, reason).toStdString());
  }
}

void TToolProcess::Stop() {
  if (!IsRunning()) return;
  Signal(SIGTERM);
  killTimer_->start();
}

void TToolProcess::Signal(int signal) {
  if (!IsRunning()) return;
  const qint64 pid = process_->processId();
  if (pid > 0) ::kill(-pid_t(pid), signal);
}
