#include "IDEFile.h"

#include "IDEProject.h"
#include "ModelText.h"

#include <stdexcept>
#include <string>

namespace {

// Ends the editor's batched update however the block is left.
class BatchedUpdate {
 public:
  explicit BatchedUpdate(TSyntaxMemo* editor) : editor_(editor) { editor_->BeginUpdate(); }
  ~BatchedUpdate() { editor_->EndUpdate(); }
  BatchedUpdate(const BatchedUpdate&) = delete;
  BatchedUpdate& operator=(const BatchedUpdate&) = delete;

 private:
  TSyntaxMemo* editor_;
};

}  // namespace

TIDEFile::TIDEFile() = default;

TIDEFile::~TIDEFile() = default;

void TIDEFile::Attach(TSyntaxMemo* editor) {
  if (!editor) throw std::logic_error("Attaching a file to no editor");
  if (editor_) throw std::logic_error("Attaching a file that is already shown");
  editor_ = editor;
  if (!document_) {
    if (isNew_)
      ShowNewFirstTime();
    else
      ShowExistingFirstTime();
    return;
  }
  BatchedUpdate update(editor);
  editor->ShowDocument(document_);  // the editor's fresh document is dropped
  editor->SetTopLine(topLine_);
  editor->SetCaretLine(cursorY_);
  editor->SetCaretColumn(cursorX_);
  editor->SetDocumentName(fileName_);
}

void TIDEFile::ShowNewFirstTime() {
  BatchedUpdate update(editor_);
  editor_->SetDocumentName(fileName_);
  document_ = std::make_shared<TEditorDocument>();
  editor_->ShowDocument(document_);
  isNew_ = true;
}

void TIDEFile::ShowExistingFirstTime() {
  BatchedUpdate update(editor_);
  editor_->SetDocumentName(fileName_);
  document_ = std::make_shared<TEditorDocument>();
  editor_->ShowDocument(document_);
  // Taken before the read: a change made while the file is read is then a
  // change from what was remembered, and the next check sees it.
  disk_ = fileio::Identify(fileName_);
  lastSeen_ = disk_;
  deletedOnDisk_ = false;
  try {
    document_->LoadFromFile(fileName_, sizeLimit_);
    unread_ = false;
  } catch (...) {
    // The file is shown with an empty text, the editor usable: a fresh
    // document, since the one that failed may hold the room made for all
    // of the file.
    document_ = std::make_shared<TEditorDocument>();
    editor_->ShowDocument(document_);
    unread_ = true;
    throw;
  }
  editor_->SetCaretLine(cursorY_);
  editor_->SetCaretColumn(cursorX_);
  editor_->SetTopLine(topLine_);
}

void TIDEFile::Detach(TSyntaxMemo* editor) {
  if (document_ && !editor_) throw std::logic_error("Storing a TextStore while already holding");
  if (!editor || editor != editor_) throw std::logic_error("Detaching a file that the editor does not show");
  {
    BatchedUpdate update(editor);
    topLine_ = editor->TopLine();
    cursorY_ = editor->CaretLine();
    cursorX_ = editor->CaretColumn();
    (void)editor->TakeDocument();
  }
  editor_ = nullptr;
}

// A file never saved counts only once something was typed into it: an
// untouched untitled file is closed without a question.
bool TIDEFile::IsModified() const { return IsTextModified() || deletedOnDisk_; }

bool TIDEFile::IsTextModified() const { return document_ && document_->IsModified(); }

void TIDEFile::Save(bool replaceLink) {
  if (fileName_.isEmpty()) throw std::runtime_error("Filename not set");
  if (!document_) {
    isNew_ = false;
    return;
  }
  // Saving the empty text shown for a file that could not be read (too
  // large, out of memory, a read error) would destroy the file.
  if (unread_ && fileio::Identify(fileName_).Exists)
    throw std::runtime_error(
        QStringLiteral("Not saved: \"%1\" could not be read, so the text shown is not its text. "
                       "Save it under a name of your choice.")
            .arg(fileName_)
            .toStdString());
  fileio::WriteOptions options;
  // A file never read from this name (new, or saved under another name)
  // has nothing a link could be compared with.
  if (!isNew_ && disk_.Exists) options.Expected = &disk_;
  options.ReplaceLink = replaceLink;
  const fileio::FileIdentity written = document_->SaveToFile(fileName_, options);
  disk_ = written;
  lastSeen_ = written;
  deletedOnDisk_ = false;
  isNew_ = false;
}

fileio::DiskChange TIDEFile::DiskChange(fileio::FileIdentity* now) const {
  if (isNew_ || !document_ || fileName_.isEmpty()) return fileio::DiskChange::None;
  const fileio::FileIdentity current = fileio::Identify(fileName_);
  if (now) *now = current;
  return fileio::Compare(disk_, current);
}

bool TIDEFile::TextMatchesDisk() const {
  if (!document_) return false;
  const fileio::ReadResult file = fileio::ReadRegularFile(fileName_, sizeLimit_);
  return file.Ok() && file.Bytes == document_->Bytes(0, document_->ByteLength());
}

void TIDEFile::Reload() {
  if (!editor_) {
    document_.reset();
    deletedOnDisk_ = false;
    return;
  }
  const int column = editor_->CaretColumn();
  const int line = editor_->CaretLine();
  const int top = editor_->TopLine();
  const fileio::FileIdentity now = fileio::Identify(fileName_);
  BatchedUpdate update(editor_);
  try {
    document_->LoadFromFile(fileName_, sizeLimit_);
  } catch (...) {
    // Stopped part of the way, the read took the old text with it.
    if (document_->ByteLength() == 0) unread_ = true;
    throw;
  }
  unread_ = false;
  disk_ = now;
  lastSeen_ = now;
  deletedOnDisk_ = false;
  editor_->SetCaretLine(line);
  editor_->SetCaretColumn(column);
  editor_->SetTopLine(top);
}

void TIDEFile::SaveAs(const QString& path) {
  const QString previous = fileName_;
  const fileio::FileIdentity previousDisk = disk_;
  fileName_ = path;
  // Another name: what stands there is what the user chose to write over,
  // and a link there is written through only in a folder that no other
  // user can write.
  disk_ = fileio::FileIdentity();
  const bool unread = unread_;
  unread_ = false;
  try {
    Save(true);
  } catch (...) {
    fileName_ = previous;
    disk_ = previousDisk;
    unread_ = unread;
    throw;
  }
  if (editor_) editor_->SetDocumentName(fileName_);
}

QString TIDEFile::ShortName() const { return model::FileNamePart(fileName_); }

QString TIDEFile::DisplayName() const { return model::WithoutExtension(ShortName()); }

void TIDEFile::RefreshPosition() const {
  if (!editor_) return;
  cursorX_ = editor_->CaretColumn();
  cursorY_ = editor_->CaretLine();
  topLine_ = editor_->TopLine();
}

int TIDEFile::CursorX() const {
  RefreshPosition();
  return cursorX_;
}

int TIDEFile::CursorY() const {
  RefreshPosition();
  return cursorY_;
}

int TIDEFile::TopLine() const {
  RefreshPosition();
  return topLine_;
}

TProjectFile* TIDEFile::ProjectFile() const {
  if (projectFileTracked_ && projectFileLink_.expired()) return nullptr;
  return projectFile_;
}

void TIDEFile::SetProjectFile(TProjectFile* entry) {
  projectFile_ = entry;
  projectFileLink_ = entry ? entry->weak_from_this() : std::weak_ptr<TProjectFile>();
  projectFileTracked_ = !projectFileLink_.expired();
}

// --- TIDEFileList

TIDEFile* TIDEFileList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index].get();
}

int TIDEFileList::IndexOf(const TIDEFile* file) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == file) return i;
  return -1;
}

TIDEFile* TIDEFileList::Add(std::unique_ptr<TIDEFile> file) {
  file->id_ = TFileId{++lastId_};
  file->SetSizeLimit(sizeLimit_);
  items_.push_back(std::move(file));
  return items_.back().get();
}

void TIDEFileList::Delete(int index) {
  Items(index);  // bounds check
  items_.erase(items_.begin() + index);
}

bool TIDEFileList::Remove(const TIDEFile* file) {
  const int index = IndexOf(file);
  if (index < 0) return false;
  Delete(index);
  return true;
}

void TIDEFileList::Clear() { items_.clear(); }

bool TIDEFileList::AnyModified() const {
  for (const auto& file : items_)
    if (file->IsModified()) return true;
  return false;
}

TIDEFile* TIDEFileList::FindByFileName(const QString& path) const {
  for (const auto& file : items_)
    if (file->FileName() == path) return file.get();
  return nullptr;
}

TIDEFile* TIDEFileList::FindByDisplayName(const QString& name) const {
  for (const auto& file : items_)
    if (model::SameTextLocale(file->DisplayName(), name)) return file.get();
  return nullptr;
}

TIDEFile* TIDEFileList::FindByProjectFile(const TProjectFile* entry) const {
  if (!entry) return nullptr;
  for (const auto& file : items_)
    if (file->ProjectFile() == entry) return file.get();
  return nullptr;
}

TIDEFile* TIDEFileList::Find(TFileId id) const {
  if (!id) return nullptr;
  for (const auto& file : items_)
    if (file->Id() == id) return file.get();
  return nullptr;
}
