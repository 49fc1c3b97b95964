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
  try {
    document_->LoadFromFile(fileName_, sizeLimit_);
  } catch (...) {
    // The file is shown with an empty text, the editor usable.
    document_->Reset();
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

bool TIDEFile::IsModified() const { return (document_ && document_->IsModified()) || isNew_; }

void TIDEFile::Save() {
  if (fileName_.isEmpty()) throw std::runtime_error("Filename not set");
  if (document_) document_->SaveToFile(fileName_);
  isNew_ = false;
}

void TIDEFile::SaveAs(const QString& path) {
  const QString previous = fileName_;
  fileName_ = path;
  try {
    Save();
  } catch (...) {
    fileName_ = previous;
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
