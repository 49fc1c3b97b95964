// What the File menu and the start page offer again: the projects and the
// files opened last, newest first, and the folder each file dialog showed
// last. Everything is kept in the settings file ("Kestrin.ini"):
//
//   [RecentProjects]  Count, Item0 .. Item<Count-1>   newest first
//   [RecentFiles]     Count, Item0 .. Item<Count-1>
//   [LastFolders]     one key per dialog (TDialogFolder), the folder
//
// Contract:
// - A list holds at most kMaxRecent paths, each once (compared exactly, as
//   the tabs compare names); adding a path moves it to the front.
// - Paths are kept absolute and cleaned, so a start from another working
//   directory finds them.
// - Reading a list that another program damaged (a huge Count, holes, empty
//   or overlong items) gives the well-formed items in order, at most
//   kMaxRecent of them; the next write replaces the section whole.
#pragma once

#include <QString>
#include <QStringList>

// The file dialogs whose folder is remembered, each on its own.
enum class TDialogFolder {
  OpenFile,
  SaveFile,
  AddToProject,
  OpenProject,
  SaveProject,
  LoadEditorProfile,
  SaveEditorProfile
};

// The list after path was opened: path first, its older place dropped, cut
// to max entries. An empty path leaves the list as it is.
QStringList WithRecent(const QStringList& list, const QString& path, int max);

class TRecentPlaces {
 public:
  static constexpr int kMaxRecent = 10;

  explicit TRecentPlaces(QString settingsFileName);

  QStringList Projects() const;
  QStringList Files() const;
  void AddProject(const QString& path);
  void AddFile(const QString& path);
  void RemoveProject(const QString& path);
  void RemoveFile(const QString& path);
  void ClearProjects();
  void ClearFiles();

  // The folder a dialog opens in: the one it showed last, when it still
  // exists; otherwise empty (the dialog's own default).
  QString Folder(TDialogFolder dialog) const;
  // Remembers the folder of a path chosen in the dialog.
  void ChoseIn(TDialogFolder dialog, const QString& chosenPath);

 private:
  QStringList Read(const QString& section) const;
  void Write(const QString& section, const QStringList& items);

  QString settingsFileName_;
};
