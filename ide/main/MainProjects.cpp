// TfrmMain's project commands: New project, Open project, Save project as,
// Close all and the question before a project is left; the recent projects
// and files of the File menu and the start page; the file dialogs that open
// in the folder they showed last.
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <malloc.h>

#include <stdexcept>

#include "DesktopFile.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "MainWindow.h"
#include "RecentPlaces.h"
#include "StartPage.h"
#include "ToolWindows.h"

namespace {

QString AbsolutePath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The text of a recent list's menu entry: its number as the accelerator, and
// the path with its ampersands kept.
QString RecentEntryText(int index, const QString& path) {
  QString shown = path;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(shown) : shown;
}

}  // namespace

// ---- File dialogs that remember their folder ------------------------------------

QString TfrmMain::StartFolder(TDialogFolder dialog) const {
  const QString remembered = recent_->Folder(dialog);
  if (!remembered.isEmpty()) return remembered;
  // Until a folder was chosen, the project's own; without a project, home.
  const QString projectFolder = desktop_ ? desktop_->Project.Folder() : QString();
  return projectFolder.isEmpty() ? QDir::homePath() : projectFolder;
}

QStringList TfrmMain::ChooseFilesToOpen(TDialogFolder dialog, TFileDialogSpec spec) {
  spec.Directory = StartFolder(dialog);
  const QStringList files = IDEDialogs().OpenFiles(spec);
  if (!files.isEmpty()) recent_->ChoseIn(dialog, files.first());
  return files;
}

QString TfrmMain::ChooseFileToSave(TDialogFolder dialog, TFileDialogSpec spec) {
  spec.Directory = StartFolder(dialog);
  const QString path = IDEDialogs().SaveFile(spec);
  if (path.isEmpty()) return path;
  recent_->ChoseIn(dialog, path);
  return AbsolutePath(TIDEDialogs::WithDefaultExt(path, spec.DefaultExt));
}

QString TfrmMain::ChooseProjectFile(const QString& title) {
  const QString path =
      ChooseFileToSave(TDialogFolder::SaveProject, {title, ProjectFilter, QStringLiteral("phj"), false});
  if (path.isEmpty()) return path;
  // The dialog asks nothing about a file that exists: another project must
  // not be lost to a name chosen in passing.
  if (QFileInfo::exists(path) && path != AbsolutePath(desktop_->Project.FileName()) &&
      IDEDialogs().Confirm(QStringLiteral("\"%1\" already exists.\rReplace it?").arg(path),
                           TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
    return QString();
  return path;
}

// ---- Leaving and making projects -----------------------------------------------------

bool TfrmMain::QuerySaveProject() {
  FlushEditorChange();
  if (!atnSaveAll->isEnabled()) return true;
  // The files whose edits No would discard are named on a second line.
  QStringList modified;
  for (int i = 0; i < desktop_->Modules.Count(); ++i)
    if (desktop_->Modules.Items(i)->IsModified()) modified << desktop_->Modules.Items(i)->ShortName();
  QString question = desktop_->Project.HasFileName() ? QStringLiteral("Save changes to project '") +
                                                           desktop_->Project.Name() + QStringLiteral("'?")
                                                     : QStringLiteral("Save changes to the unnamed project?");
  if (!modified.isEmpty())
    question += QStringLiteral("\rModified files: ") + modified.join(QStringLiteral(", "));
  const TMsgButton answer =
      IDEDialogs().Confirm(question, TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
  if (answer == TMsgButton::Cancel) return false;
  // A save dialog cancelled on the way stops whatever asked.
  if (answer == TMsgButton::Yes) return SaveAllFiles(true);
  return true;
}

void TfrmMain::LeaveProject() {
  StopWebServer();
  // The project left keeps its open files, breakpoints, watches and layout
  // for its next opening. A desktop that cannot be written is said, and the
  // switch goes on: the files themselves were saved or given up already.
  Guard([this] { SaveDesktop(); });
  ClearTabs();
  DropAllRecoveryCopies();
  desktop_->Modules.Clear();
  WatchOpenFiles();
  desktop_->Breakpoints.Clear();
  if (TfrmWatches* watches = toolWindows_->Watches()) watches->SetExpressions({});
  // The documents' memory goes back to the system, not only to the heap.
  malloc_trim(0);
}

void TfrmMain::CloseAllFiles() {
  if (!QueryAbortDebugging() || !QuerySaveProject()) return;
  LeaveProject();
  desktop_->Project.Clear();
  // From now on the empty project's desktop, not the closed project's.
  desktop_->MoveTo(DesktopFileNameFor(QString()));
  RefreshProjectManager();
  UpdateEditorActions();
  UpdateProjectActions();
}

void TfrmMain::atnNewProjectExecute() {
  if (!QueryAbortDebugging() || !QuerySaveProject()) return;
  const QString path = ChooseProjectFile(QStringLiteral("New project..."));
  if (path.isEmpty()) return;
  LeaveProject();
  desktop_->Project.Clear();
  desktop_->Project.SaveAs(path);
  // The layout stays as it is; it is written beside the new project.
  desktop_->MoveTo(DesktopFileNameFor(path));
  recent_->AddProject(path);
  RefreshRecent();
  RefreshProjectManager();
  UpdateEditorActions();
  UpdateProjectActions();
  ShowToolWindow(toolWindows_->ProjectManager());
}

void TfrmMain::atnOpenProjectExecute() {
  if (!QueryAbortDebugging() || !QuerySaveProject()) return;
  const QStringList files =
      ChooseFilesToOpen(TDialogFolder::OpenProject,
                        {QStringLiteral("Open project..."), ProjectFilter, QStringLiteral("phj"), true});
  if (files.isEmpty()) return;
  OpenProject(files.first());
}

void TfrmMain::OpenProject(const QString& path) {
  // A missing project file is said before anything of the open project is
  // touched.
  if (!path.isEmpty() && !QFileInfo(path).isFile())
    throw std::runtime_error(
        (QStringLiteral("Project file \"") + path + QStringLiteral("\" does not exist.")).toStdString());
  LeaveProject();
  desktop_->Project.LoadFromFile(path);
  RefreshProjectManager();
  const bool hadDesktop = QFileInfo::exists(DesktopFileNameFor(path));
  LoadDesktopForProject();
  UpdateProjectActions();
  // The project's engine is the one in use from its opening (an automatic
  // choice waits for the first run).
  ChooseDebugEngine(false);
  if (!path.isEmpty()) {
    recent_->AddProject(path);
    RefreshRecent();
  }
  // A project seen for the first time shows its files.
  if (!path.isEmpty() && !hadDesktop) ShowToolWindow(toolWindows_->ProjectManager());
}

bool TfrmMain::SaveProjectAs(const QString& path) {
  if (path.isEmpty()) return false;
  desktop_->Project.SaveAs(path);
  desktop_->MoveTo(DesktopFileNameFor(path));
  recent_->AddProject(path);
  RefreshRecent();
  RefreshProjectManager();
  UpdateProjectActions();
  return true;
}

void TfrmMain::atnSaveProjectAsExecute() {
  SaveProjectAs(ChooseProjectFile(QStringLiteral("Save project ") + desktop_->Project.Name() +
                                  QStringLiteral(" as...")));
}

// ---- Recent projects and files ------------------------------------------------------

void TfrmMain::CreateRecentMenus() {
  mnuRecentProjects = new QMenu(QStringLiteral("Recent projects"), this);
  mnuRecentProjects->setObjectName(QStringLiteral("mnuRecentProjects"));
  mnuRecentFiles = new QMenu(QStringLiteral("Recent files"), this);
  mnuRecentFiles->setObjectName(QStringLiteral("mnuRecentFiles"));
  StartPage->AddCommands({{atnNewProject, QStringLiteral("New project...")},
                          {atnOpenProject, QStringLiteral("Open project...")},
                          {atnOpen, QStringLiteral("Open file...")}});
  connect(StartPage, &TStartPage::ProjectChosen, this,
          [this](const QString& path) { Guard([&] { OpenRecentProject(path); }); });
  connect(StartPage, &TStartPage::FileChosen, this,
          [this](const QString& path) { Guard([&] { OpenRecentFile(path); }); });
}

void TfrmMain::RefreshRecent() {
  const QStringList projects = recent_->Projects();
  const QStringList files = recent_->Files();
  auto fill = [this](QMenu* menu, const QStringList& paths, void (TfrmMain::*open)(const QString&),
                     void (TRecentPlaces::*clear)()) {
    menu->clear();
    for (int i = 0; i < paths.size(); ++i) {
      const QString path = paths[i];
      QAction* entry = menu->addAction(RecentEntryText(i, path));
      entry->setData(path);
      connect(entry, &QAction::triggered, this, [this, open, path] { Guard([&] { (this->*open)(path); }); });
    }
    menu->addSeparator();
    QAction* clearList = menu->addAction(QStringLiteral("Clear list"));
    clearList->setEnabled(!paths.isEmpty());
    connect(clearList, &QAction::triggered, this, [this, clear] {
      ((*recent_).*clear)();
      RefreshRecent();
    });
    menu->setEnabled(!paths.isEmpty());
  };
  fill(mnuRecentProjects, projects, &TfrmMain::OpenRecentProject, &TRecentPlaces::ClearProjects);
  fill(mnuRecentFiles, files, &TfrmMain::OpenRecentFile, &TRecentPlaces::ClearFiles);
  StartPage->SetRecent(projects, files);
}

namespace {

// A recent entry whose file is gone is said and taken off its list.
bool StillThere(TfrmMain& window, const QString& path, const char* what,
                void (TRecentPlaces::*remove)(const QString&)) {
  if (QFileInfo(path).isFile()) return true;
  (window.RecentPlaces().*remove)(path);
  window.RefreshRecent();
  IDEDialogs().Information(QStringLiteral("The %1 \"%2\" no longer exists.\rIt is taken off the list.")
                               .arg(QLatin1String(what), path));
  return false;
}

}  // namespace

void TfrmMain::OpenRecentProject(const QString& path) {
  if (!StillThere(*this, path, "project", &TRecentPlaces::RemoveProject)) return;
  if (!QueryAbortDebugging() || !QuerySaveProject()) return;
  OpenProject(path);
}

void TfrmMain::OpenRecentFile(const QString& path) {
  if (StillThere(*this, path, "file", &TRecentPlaces::RemoveFile)) OpenFile(path, true);
}

void TfrmMain::RememberRecentFile(const QString& path) {
  recent_->AddFile(path);
  RefreshRecent();
}
