// Main window tests of files that other programs and other users change on
// disk: waiting for the window to notice, and a second local user.
#pragma once

#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include "FileWatcher.h"
#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"

// Handles the window's notices of changes on disk until cond holds: each
// notice is an event of the file watcher, after which the window has run
// its checks. Fails when no notice comes for a long while (a bound, not a
// measure: a notice takes microseconds).
inline bool WaitUntilNoticed(TfrmMain& window, const std::function<bool()>& cond) {
  QSignalSpy spy(&window.FileWatcher(), &TFileWatcher::Changed);
  while (!cond()) {
    if (!spy.wait(20000)) return false;
    QCoreApplication::processEvents();
    window.FlushEditorChange();
  }
  return true;
}

inline QStringList MessageLines(const TfrmMain& window) {
  TfrmMessages* messages = window.ToolWindows().Messages();
  return messages ? messages->Lines() : QStringList();
}

// Another Kestrin: this test program again, in a process of its own,
// running the one disabled test named (a test of SecondInstance, which
// works on the file KESTRIN_CHILD_FILE with the settings KESTRIN_CHILD_INI,
// and the user folders of the test that starts it). Its output is read
// through the QProcess.
inline void StartSecondInstance(QProcess& child, const QString& test, const QString& ini,
                                const QString& file) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KESTRIN_CHILD_INI"), ini);
  env.insert(QStringLiteral("KESTRIN_CHILD_FILE"), file);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SecondInstance.DISABLED_") + test,
               QStringLiteral("--gtest_also_run_disabled_tests")});
}

// In the second instance: its window, on the settings and the file it was
// given, with text typed at the top of the file.
inline std::unique_ptr<TfrmMain> SecondInstanceWindow(const QString& typed) {
  auto window = std::make_unique<TfrmMain>(
      TMainWindowOptions{qEnvironmentVariable("KESTRIN_CHILD_INI"), QStringList()});
  window->show();
  window->OpenFile(qEnvironmentVariable("KESTRIN_CHILD_FILE"), true);
  window->memMain->replaceSelectedText(typed);
  window->FlushEditorChange();
  return window;
}

// Reads the child's output until it holds line (its own line), or the child
// ends or stays silent for a long while (a bound, not a measure).
inline bool WaitForLine(QProcess& child, const QByteArray& line, QByteArray& out) {
  while (!out.contains(line + '\n')) {
    if (!child.waitForReadyRead(60000)) return false;
    out += child.readAllStandardOutput();
  }
  return true;
}

// Another local user for the scope of a test: made with useradd, its
// commands run with runuser, removed again with userdel. Needs root and
// both programs; otherwise SkipReason says why.
class OtherUser {
 public:
  OtherUser() {
    if (::geteuid() != 0) {
      skip_ = QStringLiteral("a second user can only be made by root");
      return;
    }
    name_ = QStringLiteral("kestrin-t%1").arg(::getpid());
    QProcess add;
    add.start(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                          QStringLiteral("/usr/sbin/nologin"), name_});
    if (!add.waitForFinished(60000) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0) {
      skip_ = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(add.readAllStandardError()) +
              add.errorString();
      return;
    }
    made_ = true;
    if (const passwd* pw = ::getpwnam(name_.toLocal8Bit().constData())) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    } else {
      skip_ = QStringLiteral("the new user cannot be found");
    }
  }
  ~OtherUser() {
    if (!made_) return;
    QProcess remove;
    remove.start(QStringLiteral("userdel"), {name_});
    remove.waitForFinished(60000);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  QString SkipReason() const { return skip_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }

  // Runs a command as this user; true when it exits with 0.
  bool Run(const QStringList& command) const {
    QProcess run;
    run.start(QStringLiteral("runuser"),
              QStringList{QStringLiteral("-u"), name_, QStringLiteral("--")} + command);
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
  }

 private:
  QString name_;
  QString skip_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};
