// A project tool run from the Run menu (a composer script, the PHPUnit
// tests): one program at a time in its own process group, its output
// reported as the interpreters' is (ScriptProcess.h).
//
// Contract:
// - Start finds the program (a name on PATH, or a path), starts it in the
//   command's folder with no standard input, and reports its start and
//   output to Output; it throws std::runtime_error "Could not start
//   <program>: <reason>" when it cannot (nothing runs then).
// - Stop ends the program and whatever it started (its process group): a
//   SIGTERM, then a SIGKILL after kStopGrace ms if the group is still
//   there. Finished comes once per run, whatever ended it, except for a
//   tool still running when this object is deleted: that one is killed and
//   reports nothing.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

#include "ProjectTools.h"
#include "ScriptProcess.h"

class QProcess;
class QTimer;

class TToolProcess : public QObject {
  Q_OBJECT

 public:
  static constexpr int kStopGrace = 3000;

  explicit TToolProcess(QObject* parent = nullptr);
  ~TToolProcess() override;

  TProcessOutput Output;
  // Added to the IDE's environment ("NAME=value").
  QStringList Environment;

  void Start(const TToolCommand& command);
  void Stop();
  bool IsRunning() const;

 signals:
  void Finished(int exitCode, bool crashed);

 private:
  void Signal(int signal);

  std::unique_ptr<QProcess> process_;
  QTimer* killTimer_ = nullptr;
};
