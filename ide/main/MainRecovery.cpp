// The main window's recovery copies: what is copied when, and the offer at
// the next start (the copies themselves: RecoveryStore.h, RecoveryWriter.h).
#include <QStandardPaths>
#include <QTimer>

#include "EditorDocument.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "RecoveryStore.h"
#include "RecoveryWriter.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"

void TfrmMain::StartRecovery() {
  recoveryDataFolder_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  recoveryStore_ = std::make_unique<TRecoveryStore>();
  const QString error = recoveryStore_->Open(recoveryDataFolder_);
  if (!error.isEmpty()) {
    // Editing goes on without copies; the user is told once the messages
    // window exists.
    QTimer::singleShot(0, this, [this, error] {
      AddFileMessage(QStringLiteral("No recovery copies are kept of unsaved changes: ") + error);
    });
    return;
  }
  recoveryWriter_ = std::make_unique<TRecoveryWriter>(*recoveryStore_);
  connect(recoveryWriter_.get(), &TRecoveryWriter::Failed, this, [this](const QString& reason) {
    AddFileMessage(QStringLiteral("A recovery copy could not be written: ") + reason);
  });
}

void TfrmMain::EndRecovery() {
  tmrRecovery->stop();
  if (recoveryWriter_) recoveryWriter_->Finish();
  recoveryWriter_.reset();
  if (recoveryStore_) recoveryStore_->Close();
}

void TfrmMain::NoteEditForRecovery() {
  if (!currentFile_ || !recoveryWriter_) return;
  if (!currentFile_->RecoveryKey()) currentFile_->SetRecoveryKey(nextRecoveryKey_++);
  recoveryEdited_.insert(currentFile_->RecoveryKey());
  // Not restarted by later edits: a copy follows the first unsaved edit
  // within the timer's interval however long the typing goes on.
  if (!tmrRecovery->isActive()) tmrRecovery->start();
}

void TfrmMain::WriteRecoveryCopies() {
  if (!recoveryWriter_ || !desktop_) return;
  for (int i = 0; i < desktop_->Modules.Count() && !recoveryEdited_.isEmpty(); ++i) {
    TIDEFile* file = desktop_->Modules.Items(i);
    if (!recoveryEdited_.remove(file->RecoveryKey())) continue;
    if (!file->Document()) continue;
    // The text as it stands, copied here; the writer's thread does the rest.
    TRecoveryCopy copy{file->FileName(), file->IsNew(),
                       file->Document()->Bytes(0, file->Document()->ByteLength())};
    // Undone back to what is saved, or a new file still empty: nothing to
    // keep.
    if (!file->IsTextModified() || (file->IsNew() && copy.Text.isEmpty()))
      recoveryWriter_->Remove(file->RecoveryKey());
    else
      recoveryWriter_->Queue(file->RecoveryKey(), std::move(copy));
  }
  recoveryEdited_.clear();  // files closed meanwhile
}

void TfrmMain::DropRecoveryCopy(TIDEFile* file) {
  if (!file || !file->RecoveryKey()) return;
  recoveryEdited_.remove(file->RecoveryKey());
  if (recoveryWriter_) recoveryWriter_->Remove(file->RecoveryKey());
}

void TfrmMain::DropAllRecoveryCopies() {
  if (!desktop_) return;
  for (int i = 0; i < desktop_->Modules.Count(); ++i) DropRecoveryCopy(desktop_->Modules.Items(i));
}

void TfrmMain::OfferRecoveryCopies() {
  if (!recoveryStore_) return;
  const QList<TOrphanSession> sessions = recoveryStore_->Orphans(recoveryDataFolder_);
  QStringList names;
  for (const TOrphanSession& session : sessions) {
    for (const TRecoveryCopy& copy : session.Copies) names << copy.FileName;
    for (const QString& damaged : session.Damaged)
      AddFileMessage(QStringLiteral("A recovery copy was damaged and is left out: ") + damaged);
  }
  if (names.isEmpty()) {
    for (const TOrphanSession& session : sessions) recoveryStore_->Discard(session);
    return;
  }
  const TMsgButton answer = IDEDialogs().Confirm(
      QStringLiteral("Kestrin ended without closing last time. Unsaved changes to these files were kept:\r") +
          names.join(QStringLiteral("\r")) + QStringLiteral("\rRestore them?"),
      TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
  if (answer == TMsgButton::Cancel) return;
  for (const TOrphanSession& session : sessions) {
    if (answer == TMsgButton::Yes)
      for (const TRecoveryCopy& copy : session.Copies) RestoreRecoveryCopy(copy);
    // Restored buffers are modified, so this session keeps copies of them.
    recoveryStore_->Discard(session);
  }
}

void TfrmMain::RestoreRecoveryCopy(const TRecoveryCopy& copy) {
  const int tab = copy.IsNew ? -1 : OpenInTab(copy.FileName);
  if (tab >= 0) {
    SelectTab(tab);
  } else {
    NewFileTab();
    if (!copy.IsNew)
      AddFileMessage(QStringLiteral("'") + copy.FileName +
                     QStringLiteral("' is no longer on disk: its recovered text is in ") +
                     currentFile_->ShortName());
  }
  if (!currentFile_) return;
  // One edit over the whole text: undo gives the file as it is on disk.
  TEditorDocument& document = *currentFile_->Document();
  memMain->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  document.Remove(0, document.ByteLength());
  document.Insert(0, copy.Text);
  memMain->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  memMain->SetCaretLine(1);
  FlushEditorChange();
}
