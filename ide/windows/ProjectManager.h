// The project manager: a two-level tree of the current project (the
// project node, then one node per entry) with an optional status bar, and a
// pop-up menu whose commands are the main window's file and project
// commands (TProjectCommands).
#pragma once

#include <QHash>
#include <memory>

#include "DockFrmBase.h"

class QAction;
class QMenu;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TIDEDesktop;
class TIDEFile;
class TProjectFile;

// The main window's file and project commands that the project manager
// calls. The main window implements them (they may throw; the project
// manager lets errors through to the application's error handler).
struct TProjectCommands {
  virtual ~TProjectCommands() = default;
  // Opens path in an editor tab and selects it; failIfMissing: a file that
  // cannot be opened raises "Can not open file:\r<path>".
  virtual void OpenFile(const QString& path, bool failIfMissing) = 0;
  // Saves an open file (the save-as dialog for a new one); file may be null.
  virtual void SaveFile(TIDEFile* file) = 0;
  virtual void SaveFileAs(TIDEFile* file) = 0;
  // all false: the modified open files that have project entries, then the
  // project file when it is modified (named first when it has no file).
  // False when a save dialog was cancelled.
  virtual bool SaveAllFiles(bool all) = 0;
  virtual void AddFilesToProject() = 0;
  // entry may be null (nothing happens).
  virtual void RemoveFromProject(TProjectFile* entry) = 0;
};

class TfrmProjectManager : public TDockableFormBase {
  Q_OBJECT

 public:
  explicit TfrmProjectManager(QWidget* parent = nullptr);

  // The desktop whose project is shown and whose open files the commands
  // act on; the commands object (the main window). Neither is owned.
  void SetDesktop(TIDEDesktop* desktop) { m_desktop = desktop; }
  TIDEDesktop* Desktop() const { return m_desktop; }
  void SetCommands(TProjectCommands* commands) { m_commands = commands; }

  // Rebuilds the tree: the project node, its entries in list order,
  // expanded. Focus and selection are lost.
  void RefreshTree();

  static bool IsProjectNode(const QTreeWidgetItem* node);
  static bool IsFileNode(const QTreeWidgetItem* node);
  // The entry of a node (none for the project node or an entry freed since
  // the last rebuild).
  TProjectFile* NodeProjectFile(const QTreeWidgetItem* node) const;
  TProjectFile* FocusedProjectFile() const;
  QTreeWidgetItem* ProjectNode() const;

  // Column 0: the file-name part of the node's source text (the project's
  // FileName or the entry's FileName); other columns its directory part,
  // up to and including the last "/".
  QString tvwProjectGetText(const QTreeWidgetItem* node, int column) const;
  // Image index of a node in a column: its level in column 0, none (-1)
  // elsewhere.
  static int tvwProjectGetImageIndex(const QTreeWidgetItem* node, int column);

  void tvwProjectClick();
  void tvwProjectDblClick();
  // Shows, hides, enables and disables the pop-up's entries for the
  // focused node.
  void UpdatePopupItems();

  void mniSourceSaveClick();
  void mniSourceSaveAsClick();
  void mniProjectSaveClick();
  void mniProjectAddFileClick();
  void mniSourceRemoveClick();
  void mniStatusBarClick();
  void mniDockableClick();

  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  QStatusBar* StatusBar = nullptr;
  QTreeWidget* tvwProject = nullptr;
  QMenu* pumSourceFile = nullptr;
  QAction* mniSourceOpen = nullptr;
  QAction* mniProjectAddFile = nullptr;
  QAction* mniSourceRemove = nullptr;
  QAction* mniSourceSave = nullptr;
  QAction* mniProjectSave = nullptr;
  QAction* mniSourceSaveAs = nullptr;
  QAction* mniTopSep = nullptr;
  QAction* mniStatusBar = nullptr;
  QAction* N2 = nullptr;
  QAction* mniDockable = nullptr;

 private:
  TIDEFile* OpenFileOf(const TProjectFile* entry) const;
  void pumSourceFilePopup(const QPoint& pos);

  TIDEDesktop* m_desktop = nullptr;
  TProjectCommands* m_commands = nullptr;
  QHash<const QTreeWidgetItem*, std::weak_ptr<TProjectFile>> m_entries;
};
