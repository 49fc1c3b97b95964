// The Run menu's project tools: a script of the project's composer.json and
// the project's PHPUnit tests, run in the project's folder with their output
// in the Output window, where file and line references open the file.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "DebugPresenter.h"
#include "EditorFns.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "MainWindow.h"
#include "ProjectTools.h"
#include "SyntaxMemo.h"
#include "ToolProcess.h"
#include "ToolWindows.h"

namespace {

const QString kPaths = QStringLiteral("Paths");
constexpr qint64 kLargestComposerJson = qint64(8) << 20;

bool HoldsProjectFiles(const QDir& dir) {
  for (const char* name : {"composer.json", "phpunit.xml", "phpunit.xml.dist"})
    if (dir.exists(QLatin1String(name))) return true;
  return false;
}

}  // namespace

QString TfrmMain::ToolFolder() const {
  if (desktop_->Project.HasFileName()) return QFileInfo(desktop_->Project.FileName()).absolutePath();
  if (currentFile_ && !currentFile_->IsNew()) {
    // The nearest folder up from the file that has the project's files.
    const QString start = QFileInfo(currentFile_->FileName()).absolutePath();
    for (QDir dir(start);;) {
      if (HoldsProjectFiles(dir)) return dir.absolutePath();
      if (!dir.cdUp()) break;
    }
    return start;
  }
  throw std::runtime_error("Open a project or a saved file first: its folder is where the tools run");
}

void TfrmMain::RunTool(const TToolCommand& command) {
  if (!toolProcess_) {
    toolProcess_ = new TToolProcess(this);
    toolProcess_->setObjectName(QStringLiteral("ToolProcess"));
    toolProcess_->Output = debugPresenter_->OutputTo(false);
    toolProcess_->Environment = {QStringLiteral("COMPOSER_NO_INTERACTION=1")};
    connect(toolProcess_, &TToolProcess::Finished, this, [this] { UpdateToolActions(); });
  }
  if (TfrmOutput* output = toolWindows_->Output()) output->SetReferenceFolder(command.Folder);
  toolProcess_->Start(command);
  UpdateToolActions();
}

bool TfrmMain::IsToolRunning() const { return toolProcess_ && toolProcess_->IsRunning(); }

void TfrmMain::UpdateToolActions() {
  const bool running = IsToolRunning();
  atnRunComposerScript->setEnabled(!running);
  atnRunTests->setEnabled(!running);
  atnStopTool->setEnabled(running);
}

void TfrmMain::atnRunComposerScriptExecute() {
  const QString folder = ToolFolder();
  QFile file(QDir(folder).filePath(QStringLiteral("composer.json")));
  if (!file.exists()) {
    IDEDialogs().Information(QStringLiteral("There is no composer.json in ") + folder);
    return;
  }
  if (file.size() > kLargestComposerJson || !file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()).toStdString());
  QString error;
  const QStringList scripts = ComposerScripts(file.read(kLargestComposerJson), &error);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  if (scripts.isEmpty()) {
    IDEDialogs().Information(QStringLiteral("composer.json has no scripts"));
    return;
  }
  QString script = scripts.first();
  if (!IDEDialogs().PickItem(QStringLiteral("Run composer script"), QStringLiteral("Script:"), scripts,
                             script))
    return;
  RunTool(ComposerScriptCommand(folder, script,
                                ReadSetting(kPaths, QStringLiteral("Composer"), QStringLiteral("composer"))));
}

void TfrmMain::atnRunTestsExecute() {
  RunTool(PhpUnitCommand(ToolFolder(),
                         ReadSetting(kPaths, QStringLiteral("PHPUnit"), QStringLiteral("phpunit"))));
}

void TfrmMain::atnStopToolExecute() {
  if (toolProcess_) toolProcess_->Stop();
}

void TfrmMain::OpenOutputReference(const QString& path, int line) {
  OpenFile(path, true);
  if (!currentFile_ || !IsFileAt(currentFile_, path)) return;
  GotoPosition(*memMain, memMain->Document().LineIndex(line - 1), 0);
  FlushEditorChange();
  memMain->setFocus();
}
