// The project: a named list of source paths kept in a ".phj" INI file.
//
//   [Project]
//   Description=shop
//   FileCount=2
//   [Files]
//   File0=/www/shop/cart.php
//   File1=/www/shop/index.php
//   [Run]          how its scripts run (RunSettings.h)
#pragma once

#include <QString>
#include <QStringList>

#include "RunSettings.h"

#include <memory>
#include <vector>

class TProject;

// One entry of a project. Entries are made by TProjectFileList::Add and
// owned by the list; an open file refers to its entry through a weak link
// (TIDEFile), so freeing an entry clears the links that point to it.
class TProjectFile : public std::enable_shared_from_this<TProjectFile> {
 public:
  explicit TProjectFile(TProject* project = nullptr) : project_(project) {}

  // The file name without directory; always the file-name part of FileName().
  const QString& Name() const { return name_; }
  // The path exactly as it was added or read.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& path);
  // The path to open: a relative FileName is relative to the folder of the
  // project file (to the working directory while the project has no file).
  QString Path() const;

  // The project that holds the entry (not owned).
  TProject* Project() const { return project_; }
  void SetProject(TProject* project) { project_ = project; }

 private:
  QString name_;
  QString fileName_;
  TProject* project_;
};

// The owning list of a project's entries, in the order of adding until
// Sort(). Entries may repeat.
class TProjectFileList {
 public:
  explicit TProjectFileList(TProject* project) : project_(project) {}
  TProjectFileList(const TProjectFileList&) = delete;
  TProjectFileList& operator=(const TProjectFileList&) = delete;

  TProject* Project() const { return project_; }

  int Count() const { return int(items_.size()); }
  // The entry at a 0-based index; std::out_of_range outside the list.
  TProjectFile* Items(int index) const;
  int IndexOf(const TProjectFile* entry) const;

  // A new entry for path, owned by the list and linked to its project; marks
  // the project modified.
  TProjectFile* Add(const QString& path);
  // Remove and free (the project's Modified is not touched: see
  // TProject::RemoveFile).
  void Delete(int index);
  bool Remove(const TProjectFile* entry);
  void Clear();

  // First entry whose Name / FileName equals the text ignoring letter case,
  // by the user's locale; nullptr when none. FindByFileName also takes the
  // entry whose Path() is the absolute path given.
  TProjectFile* FindByName(const QString& name) const;
  TProjectFile* FindByFileName(const QString& path) const;
  // FindByFileName of each path, in (entries + paths) log entries.
  std::vector<TProjectFile*> FindByFileNames(const QStringList& paths) const;

  // Selection sort by Name ignoring letter case (user's locale): for each
  // position the smallest of the rest is exchanged into it, the earliest of
  // equal names winning. Equal names do not always keep their order.
  void Sort();

 private:
  TProject* project_;
  std::vector<std::shared_ptr<TProjectFile>> items_;
};

class TProject {
 public:
  TProject();
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  TProjectFileList& Files() { return files_; }
  const TProjectFileList& Files() const { return files_; }

  // The entries changed since the last load or save.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  // The project file's name without directory and extension; set by Load,
  // cleared by ClearContents; empty for the empty project.
  const QString& Name() const { return name_; }
  // Path of the project file; empty for the empty project.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& path) { fileName_ = path; }
  bool HasFileName() const { return !fileName_.isEmpty(); }

  // Frees every entry and the run settings; not modified; Name empty.
  // FileName stays.
  void ClearContents();
  // How the project's scripts run; setting different values marks the
  // project modified.
  const TRunSettings& RunSettings() const { return run_; }
  void SetRunSettings(const TRunSettings& settings);
  // The folder of the project file, which relative run settings start
  // from; empty for the empty project.
  QString Folder() const;

  // ClearContents and FileName empty: the empty project.
  void Clear();

  // Reads the file named by FileName: an empty FileName gives the empty
  // project. A missing file throws std::runtime_error
  // "Project file \"<path>\" does not exist." and changes nothing. The file
  // is parsed once; of [Files] only the keys File0 .. File<FileCount-1>
  // that exist and are not empty become entries, sorted by Sort().
  void Load();
  void LoadFromFile(const QString& path);

  // Writes Description, File0 .. File<n-1> and FileCount into the file named
  // by FileName, keeping everything else in it (File<k> keys beyond the new
  // count too). The file is replaced atomically: a failed write throws
  // "Unable to write to <path>", leaves the file as it was and the project
  // modified. Without a FileName throws "Project.Save - Filename not set".
  void Save();
  // FileName := path, then Save(); Name does not change. When the write
  // fails, FileName goes back to what it was.
  void SaveToFile(const QString& path);
  // The project becomes the one at path (Save as, New project): Name from
  // the new file name, and relative entries made relative to the new folder
  // (or absolute when they lie outside it), so each still names its file; a
  // bare name with no file behind it (a file never saved) keeps its name.
  // Then Save(). When the write fails, nothing has changed.
  void SaveAs(const QString& path);

  // Frees entry if it is one of Files; marks the project modified in any case.
  void RemoveFile(TProjectFile* entry);

 private:
  TProjectFileList files_;
  TRunSettings run_;
  bool modified_ = false;
  QString name_;
  QString fileName_;
};
