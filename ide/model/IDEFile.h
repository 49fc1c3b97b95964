// Open files. The IDE has one editor control for all of them: an open file
// has its document (EditorDocument.h) from its first showing on, and is
// either shown in that editor or parked. A switch hands the document over
// whole, text, undo history and markers together, and copies nothing; caret
// and first visible line, which are the editor's, are kept beside it.
#pragma once

#include "FileId.h"
#include "SyntaxMemo.h"

#include <QString>

#include <memory>
#include <vector>

class TProjectFile;

class TIDEFile {
 public:
  TIDEFile();
  // A file freed while shown leaves its document in the editor until the
  // editor shows another.
  ~TIDEFile();
  TIDEFile(const TIDEFile&) = delete;
  TIDEFile& operator=(const TIDEFile&) = delete;

  // Its identity in the list of open files; empty before it joins one.
  TFileId Id() const { return id_; }

  // The editor that shows the file now; nullptr while parked or never shown.
  TSyntaxMemo* Editor() const { return editor_; }
  // The file's document, shown or parked; nullptr before the first showing.
  TEditorDocument* Document() const { return document_.get(); }

  // Shows the file in editor: the parked document goes into the editor with
  // caret and first visible line; a file never shown is loaded from disk
  // (std::runtime_error "File '<path>' cannot be opened for reading" when it
  // cannot be read: the editor then shows it with an empty text and stays
  // usable) or, when IsNew, starts empty. std::logic_error when the file is
  // already shown.
  void Attach(TSyntaxMemo* editor);
  // Parks the file: keeps the editor's caret and first visible line and
  // leaves the editor a fresh empty document. std::logic_error "Storing a
  // TextStore while already holding" when the file is parked already;
  // std::logic_error when editor is not the one that shows the file.
  void Detach(TSyntaxMemo* editor);

  // The document modified (a new file too: never typed into, it is not
  // modified), or the file deleted on disk.
  bool IsModified() const;

  // Writes the document to FileName atomically with the line ends it has
  // (nothing when never shown); then IsNew is cleared and Disk() is the
  // file written. "Filename not set" without a name. A failed write throws,
  // keeps the buffer modified, IsNew as it was and the old file whole. A
  // symbolic link at the name is written through only when it leads to the
  // file the text was read from (FileIO.h); any other link is replaced by
  // the file when replaceLink is set, and refused otherwise. A file that
  // could not be read (IsUnread) is not written over while it exists: the
  // text shown is not its text (std::runtime_error, the file left whole).
  void Save(bool replaceLink = false);
  // FileName := path, then Save(). When the write fails, FileName goes back
  // to what it was. The path is the user's choice, so it is written even
  // over an unread file.
  void SaveAs(const QString& path);
  // Reading the file failed (at the first showing, or a reload that lost
  // the text): the text shown is not the file's. Cleared by a save under a
  // chosen name and by a reload that reads it.
  bool IsUnread() const { return unread_; }

  // The file name without directory, and the same without its extension.
  QString ShortName() const;
  QString DisplayName() const;

  bool InProject() const { return ProjectFile() != nullptr; }
  bool IsShown() const { return editor_ != nullptr; }

  // 1-based caret column, caret line and first visible line. While shown the
  // getters first take the editor's live values; the setters set the fields
  // only (the desktop sets them on files not shown yet).
  int CursorX() const;
  int CursorY() const;
  int TopLine() const;
  void SetCursorX(int x) { cursorX_ = x; }
  void SetCursorY(int y) { cursorY_ = y; }
  void SetTopLine(int line) { topLine_ = line; }

  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& path) { fileName_ = path; }

  // ---- The file on disk. Other programs may change it while it is open:
  // the file remembers what its name led to when the text was read or
  // written, and the checks compare the disk with that.
  //
  // The text has been read (the file has its document).
  bool HasText() const { return document_ != nullptr; }
  // What the name led to when the text was last read or written; nothing
  // (Exists false, no folder) before the first reading.
  const fileio::FileIdentity& Disk() const { return disk_; }
  // The text now stands for the file at the name as it is (the user kept
  // their version over a change on disk): a save writes over it.
  void AcceptDisk(const fileio::FileIdentity& now) { disk_ = now; }
  // How the file at the name now differs from Disk(); None for a file never
  // read or never saved. `now` receives what the name leads to.
  fileio::DiskChange DiskChange(fileio::FileIdentity* now = nullptr) const;
  // The disk as last checked for changes (the checks act only on news).
  const fileio::FileIdentity& LastSeen() const { return lastSeen_; }
  void SetLastSeen(const fileio::FileIdentity& seen) { lastSeen_ = seen; }
  // The document edited since it was read or saved (IsModified without the
  // deletion on disk).
  bool IsTextModified() const;
  // Deleted on disk while open: the text is then nowhere else, so the file
  // counts as modified until it is saved again.
  bool IsDeletedOnDisk() const { return deletedOnDisk_; }
  void SetDeletedOnDisk(bool deleted) { deletedOnDisk_ = deleted; }
  // The text equals the file's bytes on disk now (false before the first
  // showing, or when the file cannot be read).
  bool TextMatchesDisk() const;
  // Reads the file anew. Shown: into the document, caret and first visible
  // line kept (markers go with the old text); throws like the first showing
  // and then keeps the old text, unless the read stopped part of the way
  // (the text is then empty and the file IsUnread). Parked: the document is dropped, and the
  // next showing reads the disk at the remembered caret and first visible
  // line. The file is then not modified and not marked deleted.
  void Reload();

  // The key of the file's recovery copy (RecoveryStore.h); 0 until the
  // window gives it one.
  int RecoveryKey() const { return recoveryKey_; }
  void SetRecoveryKey(int key) { recoveryKey_ = key; }

  // The most bytes the first showing reads from disk (no limit unless set);
  // a larger file fails to load as an unreadable one does.
  void SetSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }

  // Never saved (an untitled file made by New).
  bool IsNew() const { return isNew_; }
  void SetIsNew(bool isNew) { isNew_ = isNew; }

  // The entry of the current project that stands for this file (not owned).
  // The link clears itself when the project frees the entry.
  TProjectFile* ProjectFile() const;
  void SetProjectFile(TProjectFile* entry);

 private:
  friend class TIDEFileList;  // gives the identity

  void RefreshPosition() const;
  void ShowNewFirstTime();
  void ShowExistingFirstTime();

  TFileId id_;
  TSyntaxMemo* editor_ = nullptr;
  std::shared_ptr<TEditorDocument> document_;
  mutable int cursorX_ = 1;
  mutable int cursorY_ = 1;
  mutable int topLine_ = 1;
  QString fileName_;
  bool isNew_ = false;
  qint64 sizeLimit_ = fileio::kNoLimit;
  fileio::FileIdentity disk_;
  fileio::FileIdentity lastSeen_;
  bool deletedOnDisk_ = false;
  bool unread_ = false;
  int recoveryKey_ = 0;
  TProjectFile* projectFile_ = nullptr;
  std::weak_ptr<TProjectFile> projectFileLink_;  // set when the entry is list-owned
  bool projectFileTracked_ = false;
};

// The owning list of open files: deleting a member or clearing the list
// frees the members.
class TIDEFileList {
 public:
  TIDEFileList() = default;
  TIDEFileList(const TIDEFileList&) = delete;
  TIDEFileList& operator=(const TIDEFileList&) = delete;

  int Count() const { return int(items_.size()); }
  // The member at a 0-based position; std::out_of_range outside the list.
  TIDEFile* Items(int index) const;
  int IndexOf(const TIDEFile* file) const;

  // Appends file (taking ownership), gives it a new identity and the list's
  // size limit, and returns it.
  TIDEFile* Add(std::unique_ptr<TIDEFile> file);
  // The largest file the files added from now on read (bytes).
  void SetSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }
  qint64 SizeLimit() const { return sizeLimit_; }
  void Delete(int index);
  bool Remove(const TIDEFile* file);
  void Clear();

  bool AnyModified() const;
  // FileName equal to path exactly, letter case included.
  TIDEFile* FindByFileName(const QString& path) const;
  // DisplayName() equal to name ignoring letter case (user's locale).
  TIDEFile* FindByDisplayName(const QString& name) const;
  // ProjectFile() is that very entry; nullptr for a null entry.
  TIDEFile* FindByProjectFile(const TProjectFile* entry) const;
  // The member of that identity; nullptr for one no longer in the list.
  TIDEFile* Find(TFileId id) const;

 private:
  std::vector<std::unique_ptr<TIDEFile>> items_;
  std::uint64_t lastId_ = 0;
  qint64 sizeLimit_ = fileio::kNoLimit;
};
