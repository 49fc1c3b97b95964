// The main window's side of files that other programs change on disk: the
// watcher's and the activation's checks, and the checks before a save. What
// a file remembers of the disk and how it is compared live with the file
// (IDEFile.h, FileIO.h); this part asks the user and shows the outcome.
#include <QApplication>
#include <QFileInfo>

#include <stdexcept>

#include "EditorDocument.h"
#include "EditorTabBar.h"
#include "FileIO.h"
#include "FileWatcher.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "SyntaxMemo.h"
#include "TextCompare.h"
#include "ToolWindows.h"

namespace {

const QString kDeletedMark = QStringLiteral(" (deleted)");

QString Quoted(const TIDEFile* file) { return QStringLiteral("'") + file->FileName() + QStringLiteral("'"); }

// What a name that leads elsewhere now leads to, for the messages.
QString WhereItLeads(const fileio::FileIdentity& now) {
  if (now.IsLink) return QStringLiteral("a symbolic link to '%1'").arg(now.LinkTarget);
  return QStringLiteral("in another folder than the one it was read from");
}

}  // namespace

bool TfrmMain::event(QEvent* event) {
  // Coming back to the IDE is when a user expects it to have noticed what
  // other programs did meanwhile.
  if (event->type() == QEvent::WindowActivate && desktop_) Guard([this] { CheckOpenFiles(); });
  return QMainWindow::event(event);
}

void TfrmMain::AddFileMessage(const QString& text) {
  if (TfrmMessages* messages = toolWindows_->Messages()) messages->AddMessage(text);
}

void TfrmMain::WatchOpenFiles() {
  if (!desktop_ || !fileWatcher_) return;
  QStringList names;
  for (int i = 0; i < desktop_->Modules.Count(); ++i) {
    const TIDEFile* file = desktop_->Modules.Items(i);
    if (file->HasText() && !file->IsNew()) names << file->FileName();
  }
  fileWatcher_->WatchOnly(names);
}

void TfrmMain::CheckOpenFiles(const QStringList& paths) {
  // A modal box runs its own event loop: a question about a file in the
  // middle of another command would pull the editor from under it. The
  // window's activation when the box closes checks again.
  if (checkingFiles_ || QApplication::activeModalWidget() || !desktop_) return;
  checkingFiles_ = true;
  try {
    const QSet<QString> named(paths.begin(), paths.end());
    // A check may ask and reload, but never opens or closes files: the list
    // is walked as it stands.
    for (int i = 0; i < desktop_->Modules.Count(); ++i) {
      TIDEFile* file = desktop_->Modules.Items(i);
      if (named.isEmpty() || named.contains(file->FileName())) CheckOpenFile(file);
    }
  } catch (...) {
    checkingFiles_ = false;
    throw;
  }
  checkingFiles_ = false;
}

void TfrmMain::CheckOpenFile(TIDEFile* file) {
  if (file->IsNew() || !file->HasText()) return;
  fileio::FileIdentity now;
  const fileio::DiskChange change = file->DiskChange(&now);
  if (now == file->LastSeen()) return;  // nothing new since the last look
  file->SetLastSeen(now);
  switch (change) {
    case fileio::DiskChange::None:
      if (file->IsDeletedOnDisk()) MarkDeletedOnDisk(file, false);
      return;
    case fileio::DiskChange::Written:
    case fileio::DiskChange::Replaced:
      if (file->IsTextModified()) {
        AskAboutDiskChange(file, now);
      } else if (file->TextMatchesDisk()) {
        // Touched, or written with the same bytes: nothing to read.
        file->AcceptDisk(now);
        MarkDeletedOnDisk(file, false);
      } else {
        ReloadFile(file);
      }
      return;
    case fileio::DiskChange::Deleted:
      file->AcceptDisk(now);
      MarkDeletedOnDisk(file, true);
      AddFileMessage(Quoted(file) +
                     QStringLiteral(" was deleted on disk; its text stays open here until it is "
                                    "saved or closed"));
      return;
    case fileio::DiskChange::BecameLink:
    case fileio::DiskChange::LinkRetargeted:
    case fileio::DiskChange::FolderReplaced:
      AddFileMessage(Quoted(file) + QStringLiteral(" is now ") + WhereItLeads(now) +
                     QStringLiteral(": the text read before stays, and nothing is read or written through it "
                                    "without asking"));
      return;
    case fileio::DiskChange::NotRegular:
      AddFileMessage(Quoted(file) + QStringLiteral(" is no longer a regular file on disk"));
      return;
  }
}

void TfrmMain::AskAboutDiskChange(TIDEFile* file, const fileio::FileIdentity& now) {
  // The question is about the file the user sees.
  if (!file->IsShown() && TabOfFile(file) >= 0) SelectTab(TabOfFile(file));
  const QStringList choices{QStringLiteral("Reload"), QStringLiteral("Keep mine"), QStringLiteral("Compare")};
  for (;;) {
    const int answer = IDEDialogs().Choose(
        QStringLiteral("The file ") + Quoted(file) +
            QStringLiteral(
                " was changed on disk by another program.\rReload it (your changes are lost), keep "
                "your version, or compare the two?"),
        choices, 1);
    if (answer == 0) {
      ReloadFile(file);
      return;
    }
    if (answer != 2) break;
    CompareWithDisk(file);
  }
  // Kept: the text now stands for the file as it is, and a save writes over
  // it without asking again.
  file->AcceptDisk(now);
  MarkDeletedOnDisk(file, false);
}

void TfrmMain::CompareWithDisk(TIDEFile* file) {
  const fileio::ReadResult disk = fileio::ReadRegularFile(file->FileName(), fileio::kNoLimit);
  if (!disk.Ok()) {
    IDEDialogs().Error(QStringLiteral("Cannot compare with ") + Quoted(file) + QStringLiteral(": ") +
                       disk.Error);
    return;
  }
  if (!file->Document()) return;
  const QByteArray mine = file->Document()->Bytes(0, file->Document()->ByteLength());
  const textcompare::Result result =
      textcompare::UnifiedDiff(disk.Bytes, file->FileName() + QStringLiteral(" (on disk)"), mine,
                               file->FileName() + QStringLiteral(" (yours)"));
  if (!result.Ok()) {
    IDEDialogs().Error(QStringLiteral("Cannot compare with ") + Quoted(file) + QStringLiteral(": ") +
                       result.Error);
    return;
  }
  IDEDialogs().ShowText(
      QStringLiteral("Compare ") + file->ShortName(),
      result.Diff.isEmpty() ? QStringLiteral("The two versions are the same.\n") : result.Diff);
}

bool TfrmMain::ReloadFile(TIDEFile* file) {
  try {
    file->Reload();
  } catch (const std::exception& e) {
    AddFileMessage(QString::fromUtf8(e.what()));
    return false;
  }
  if (file->IsShown()) {
    // The markers went with the old text.
    PlaceBreakpoints(file);
    ScheduleEditorChange(TMemoChange::TextChanged);
  }
  MarkDeletedOnDisk(file, false);
  DropRecoveryCopy(file);
  AddFileMessage(Quoted(file) + QStringLiteral(" was changed on disk and has been read again"));
  return true;
}

void TfrmMain::MarkDeletedOnDisk(TIDEFile* file, bool deleted) {
  file->SetDeletedOnDisk(deleted);
  const int tab = TabOfFile(file);
  if (tab >= 0) {
    QString caption = tabsEditor->tabText(tab);
    if (caption.endsWith(kDeletedMark)) caption.chop(kDeletedMark.size());
    tabsEditor->setTabText(tab, deleted ? caption + kDeletedMark : caption);
  }
  if (file == currentFile_) {
    atnSave->setEnabled(file->IsModified());
    atnSaveAll->setEnabled(desktop_->AnyModified());
  }
}

bool TfrmMain::SaveCheckedFile(TIDEFile* file) {
  fileio::FileIdentity now;
  bool replaceLink = false;
  switch (file->DiskChange(&now)) {
    case fileio::DiskChange::None:
    case fileio::DiskChange::NotRegular:  // the write says why not
      break;
    case fileio::DiskChange::Written:
    case fileio::DiskChange::Replaced:
      if (IDEDialogs().Confirm(
              QStringLiteral("The file ") + Quoted(file) +
                  QStringLiteral(" was changed on disk by another program since it was read.\r"
                                 "Save your version over it?"),
              TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
        return false;
      break;
    case fileio::DiskChange::Deleted:
      if (IDEDialogs().Confirm(QStringLiteral("The file ") + Quoted(file) +
                                   QStringLiteral(" was deleted on disk since it was read.\rSave it again?"),
                               TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
        return false;
      break;
    case fileio::DiskChange::BecameLink:
    case fileio::DiskChange::LinkRetargeted:
      if (IDEDialogs().Confirm(
              Quoted(file) + QStringLiteral(" is now ") + WhereItLeads(now) +
                  QStringLiteral(", not the file that was read.\rReplace the link by the file? "
                                 "The file it leads to is left as it is."),
              TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
        return false;
      replaceLink = true;
      break;
    case fileio::DiskChange::FolderReplaced:
      throw std::runtime_error((QStringLiteral("Not saved: ") + Quoted(file) + QStringLiteral(" is now ") +
                                WhereItLeads(now) + QStringLiteral(". Save it under a name of your choice."))
                                   .toStdString());
  }
  file->Save(replaceLink);
  MarkDeletedOnDisk(file, false);
  DropRecoveryCopy(file);
  return true;
}
