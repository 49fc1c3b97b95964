// TfrmMain's running of scripts beyond the debugger's own commands: the
// Output window fed by the interpreters and the web server, the project's
// run settings and their dialog, listening for debug connections, and Run
// in browser with PHP's built-in web server.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QUrl>

#include <stdexcept>

#include "DebugEngine.h"
#include "DebugPresenter.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "ProjectOptionsDlg.h"
#include "SessionSecret.h"
#include "ToolWindows.h"
#include "WebServer.h"

namespace {

const QString kPreferences = QStringLiteral("Preferences");
const QString kListenKey = QStringLiteral("ListenForDebugConnections");
const QString kListenTokenKey = QStringLiteral("DebugSessionToken");
const QString kSaveBeforeRunKey = QStringLiteral("SaveBeforeRun");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

}  // namespace

void TfrmMain::ConnectRunActions() {
  webServer_ = new TWebServer(this);
  webServer_->setObjectName(QStringLiteral("WebServer"));
  atnDebugListen->setCheckable(true);
  // The tool button shows the glyph that status panel 2 shows while listening.
  if (atnDebugListen->icon().isNull()) atnDebugListen->setIcon(QIcon(DebugStateImage(36)));
  // Nothing is running yet; a successful Run in browser enables it.
  atnStopServer->setEnabled(false);
  webServer_->Output = debugPresenter_->OutputTo(true);
  // Taken before OnFinished is replaced below. Without this copy the presenter would no longer
  // hear that the server has ended.
  auto ended = webServer_->Output.OnFinished;
  // The window frees the server first of all (~TfrmMain): its end finds the
  // action and the presenter.
  webServer_->Output.OnFinished = [this, ended](int exitCode, bool crashed) {
    if (ended) ended(exitCode, crashed);
    atnStopServer->setEnabled(false);
  };
}

// Makes the token on first use and returns the same one afterwards, so monitors that were
// configured with it keep working.
QByteArray TfrmMain::EnsureListenToken() {
  TIniFile ini(settingsFileName_);
  if (!ini.ValueExists(kPreferences, kListenTokenKey)) {
    // The file is closed to others before the token is in it; every later
    // write keeps its permissions.
    QDir().mkpath(QFileInfo(settingsFileName_).absolutePath());
    QFile file(settingsFileName_);
    // Opening for writing empties a file, so this is done only when there is none yet; it gives
    // the permissions something to apply to.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.close();
    // Failing here leaves the token unwritten, so it does not land in a file that others may read.
    if (!file.setPermissions(kOwnerOnly))
      throw std::runtime_error(QStringLiteral("Unable to make %1 private: %2")
                                   .arg(settingsFileName_, file.errorString())
                                   .toStdString());
    ini.WriteString(kPreferences, kListenTokenKey, QString::fromLatin1(SessionSecret::NewToken()));
  }
  const QByteArray token = ini.ReadString(kPreferences, kListenTokenKey, QString()).trimmed().toUtf8();
  // A file that holds the token stays closed to others.
  constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // A file with mode 0644 has the read bits of group and others and is set to 0600; one already at
  // 0600 is left alone.
  if (!token.isEmpty() && (QFile::permissions(settingsFileName_) & others))
    QFile::setPermissions(settingsFileName_, kOwnerOnly);
  return token;
}

void TfrmMain::RestoreListening() {
  if (ReadSetting(kPreferences, kListenKey, QStringLiteral("0")) != QLatin1String("1")) return;
  try {
    ChooseDebugEngine();
    if (debug_) {
      debug_->SessionTokens().SetListenToken(EnsureListenToken());
      debug_->SetListenMode(true);
    }
    atnDebugListen->setChecked(debug_ && debug_->ListenMode());
  } catch (const std::exception& e) {
    // Not a reason to stop the start-up: said where the debugger talks.
    atnDebugListen->setChecked(false);
    if (TfrmMessages* messages = toolWindows_->Messages())
      messages->AddMessage(QStringLiteral("Not listening for debug connections: ") +
                           QString::fromUtf8(e.what()).replace(u'\r', u' '));
  }
  if (StatusPanel(2)) StatusPanel(2)->update();
}

void TfrmMain::atnDebugListenExecute() {
  if (atnDebugListen->isChecked()) ChooseDebugEngine();
  SetListening(atnDebugListen->isChecked());
  ShowListenLine();
}

void TfrmMain::ShowListenLine() {
  // Where the user needs the secret: for the configuration files of the
  // monitors that will connect.
  if (!debug_ || !debug_->ListenMode()) return;
  // An engine whose debuggers prove nothing says how they connect.
  const QString notice = debug_->ListeningNotice();
  if (!notice.isEmpty()) {
    if (TfrmMessages* messages = toolWindows_->Messages()) messages->AddMessage(notice);
    return;
  }
  const QByteArray token = EnsureListenToken();
  if (token.isEmpty()) return;
  if (TfrmMessages* messages = toolWindows_->Messages())
    messages->AddMessage(QStringLiteral("Listening for debug connections. A web server's monitor proves this "
                                        "IDE with the fifth field of its configuration line: "
                                        "client,path prefix,IDE host,Yes,%1")
                             .arg(QString::fromLatin1(token)));
}

void TfrmMain::SetListening(bool on) {
  // Its destructor runs on each way out, including the early return and an exception from the
  // token or the debugger, so the mark falls back to the true state.
  struct Sync {
    TfrmMain* w;
    ~Sync() {
      w->atnDebugListen->setChecked(w->debug_ && w->debug_->ListenMode());
      if (QWidget* panel = w->StatusPanel(2)) panel->update();
    }
  } sync{this};
  if (!debug_) return;
  if (on) debug_->SessionTokens().SetListenToken(EnsureListenToken());
  debug_->SetListenMode(on);
  // Written last: when switching throws, the old setting stays and RestoreListening follows it at
  // the next start.
  WriteSetting(kPreferences, kListenKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- Saving before a run -----------------------------------------------------------

bool TfrmMain::SaveFilesForRun() {
  FlushEditorChange();
  QList<TIDEFile*> modified;
  QStringList names;
  for (int i = 0; i < desktop_->Modules.Count(); ++i) {
    TIDEFile* file = desktop_->Modules.Items(i);
    if (!file->IsModified()) continue;
    modified << file;
    names << file->ShortName();
  }
  if (modified.isEmpty()) return true;
  if (ReadSetting(kPreferences, kSaveBeforeRunKey, QStringLiteral("1")) == QLatin1String("0") &&
      IDEDialogs().Confirm(QStringLiteral("The interpreter runs the files as they are on disk. Save the "
                                          "modified files first?\rModified files: ") +
                               names.join(QStringLiteral(", ")),
                           TMsgButton::Yes | TMsgButton::Cancel) != TMsgButton::Yes)
    return false;
  for (TIDEFile* file : modified) {
    if (!IsOpenFile(file)) continue;
    SaveFile(file);
    // A new file whose save dialog was cancelled is nowhere to be run from.
    if (file->IsNew()) return false;
  }
  UpdateEditorActions();
  UpdateProjectActions();
  return true;
}

// ---- Run settings ------------------------------------------------------------------

QString TfrmMain::MainScriptToRun(bool& missing) const {
  // Tells two empty results apart. With no main script set it stays false and the caller may
  // choose another script; with one set that does not exist it becomes true, and the user has
  // already been told.
  missing = false;
  if (!desktop_) return {};
  const TProject& project = desktop_->Project;
  if (project.RunSettings().MainScript.trimmed().isEmpty()) return {};
  const QString script = project.RunSettings().ScriptFor(project.Folder(), QString());
  if (!QFileInfo(script).isFile()) {
    missing = true;
    IDEDialogs().Information(
        QStringLiteral("The project's main script \"%1\" does not exist.\rSet another one in the "
                       "project options.")
            .arg(script));
  }
  return script;
}

// The script serves only to work out the working directory; the rest comes from the project.
// Without a desktop the options keep their defaults.
TLaunchOptions TfrmMain::LaunchOptionsFor(const QString& script) const {
  TLaunchOptions options;
  if (!desktop_) return options;
  const TProject& project = desktop_->Project;
  const TRunSettings& run = project.RunSettings();
  options.Arguments = run.ArgumentList();
  options.WorkingDirectory = run.WorkingDirectoryFor(project.Folder(), script);
  options.IniOptions = run.IniOptions;
  options.Environment = run.Environment;
  return options;
}

void TfrmMain::atnProjectOptionsExecute() {
  TProject& project = desktop_->Project;
  // The dialog works on a copy, so cancelling leaves the project's settings as they were.
  TRunSettings settings = project.RunSettings();
  if (!TfrmProjectOptions::Edit(this, project.Name(), settings)) return;
  project.SetRunSettings(settings);
  UpdateProjectActions();
}

// ---- Run in browser ------------------------------------------------------------------

void TfrmMain::atnRunInBrowserExecute() {
  if (!debug_ || !desktop_) return;
  const TProject& project = desktop_->Project;
  const TRunSettings& run = project.RunSettings();
  TWebServerOptions options;
  ChooseDebugEngine();
  options.InterpreterPath = debug_->InterpreterPath;
  options.DocumentRoot = run.DocumentRootFor(project.Folder());
  options.Address = run.ServerAddressOrDefault();
  options.Launch.IniOptions = run.IniOptions;
  options.Launch.Environment = run.Environment;
  // Listening turned on here says the configuration line as the Listen
  // action does.
  const bool wasListening = debug_->ListenMode();
  SetListening(true);
  if (!wasListening) ShowListenLine();
  // With the port it listens on now.
  debug_->PrepareWebServer(options);
  // A server started for the other engine loads the other debugger.
  const bool same = webServer_->IsRunning() && webServer_->Address() == options.Address &&
                    webServer_->DocumentRoot() == QFileInfo(options.DocumentRoot).absoluteFilePath() &&
                    webServerEngine_ == debug_;
  if (!same) {
    SetDebugStatus(QStringLiteral("Starting the web server..."));
    // The server's monitor proves itself with a token of its own, given in
    // its environment only. A server without the monitor (a DBGp engine's:
    // its debugger comes by -d options) gets none: a DBGp debugger proves
    // nothing, and Vantrel seeing a token would speak the line protocol.
    if (!options.MonitorPath.isEmpty())
      options.Launch.Environment << SessionSecret::EnvironmentEntry(
          debug_->SessionTokens().Issue(webServer_));
    try {
      webServer_->Start(options);
      debug_->SessionTokens().Started(webServer_, webServer_->ProcessId());
      webServerEngine_ = debug_;
    } catch (...) {
      debug_->SessionTokens().Revoke(webServer_);
      SetDebugStatus(QString());
      throw;
    }
    SetDebugStatus(QStringLiteral("Web server at http://") + options.Address);
    if (TfrmMessages* messages = toolWindows_->Messages())
      messages->AddMessage(QStringLiteral("Web server started at http://%1, document root %2")
                               .arg(options.Address, webServer_->DocumentRoot()));
  }
  atnStopServer->setEnabled(true);
  const QString page =
      webServer_->UrlFor(currentFile_ && !currentFile_->IsNew() ? currentFile_->FileName() : QString());
  // The page's address stays in view: the browser may not come, or come
  // behind the IDE.
  SetDebugStatus(QStringLiteral("Web server: ") + page);
  if (!QDesktopServices::openUrl(QUrl(page)))
    if (TfrmMessages* messages = toolWindows_->Messages())
      messages->AddMessageAndShow(QStringLiteral("No web browser could be opened: open %1 in one").arg(page));
}

void TfrmMain::StopWebServer() {
  if (!webServer_ || !webServer_->IsRunning()) return;
  webServer_->Stop();
  if (debug_) debug_->SessionTokens().Revoke(webServer_);
  atnStopServer->setEnabled(false);
  SetDebugStatus(QString());
  if (TfrmMessages* messages = toolWindows_->Messages())
    messages->AddMessage(QStringLiteral("Web server stopped"));
}
