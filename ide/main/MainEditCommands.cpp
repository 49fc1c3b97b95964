// The editor commands of the Edit and Tags menus, the parser switch, the
// editor preferences dialog and opening the file named at the caret.
#include <QAction>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

#include "EditorFns.h"
#include "EditorPrefsDlg.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "RecentPlaces.h"
#include "SyntaxMemo.h"

void TfrmMain::atnUndoExecute() { memMain->undo(); }

void TfrmMain::atnRedoExecute() { memMain->redo(); }

void TfrmMain::atnCopyExecute() {
  SelectWordAtCaret(*memMain);
  memMain->copy();
}

void TfrmMain::atnCutExecute() {
  SelectWordAtCaret(*memMain);
  memMain->cut();
}

void TfrmMain::atnPasteExecute() {
  memMain->paste();
  memMain->viewport()->update();
}

void TfrmMain::atnReplaceWordExecute() {
  SelectWordAtCaret(*memMain);
  memMain->paste();
}

void TfrmMain::atnSelectAllExecute() { memMain->selectAll(); }

void TfrmMain::atnIndentExecute() { memMain->BlockIndent(); }

void TfrmMain::atnUnIndentExecute() { memMain->BlockUnindent(); }

void TfrmMain::atnShowAllCharsExecute() {
  // A menu entry or tool button has already turned the check mark over
  // before the handler runs; a key or RunAction has not.
  bool checked = atnShowAllChars->isChecked();
  if (checked == showAllCharsMark_) checked = !checked;
  atnShowAllChars->setChecked(checked);
  showAllCharsMark_ = checked;
  memMain->SetShowAllChars(checked);
}

void TfrmMain::atnNextParserExecute() { memMain->SetActiveParser(memMain->ActiveParser() == 1 ? 2 : 1); }

void TfrmMain::atnLeftTagExecute() { InsertTemplate(*memMain, QStringLiteral("<|>")); }

void TfrmMain::atnRightTagExecute() { InsertTemplate(*memMain, QStringLiteral("</|>")); }

void TfrmMain::atnEscapedQuoteExecute() { InsertTemplate(*memMain, QStringLiteral("\\\"")); }

void TfrmMain::atnNBSPExecute() { InsertTemplate(*memMain, QStringLiteral("&nbsp;")); }

void TfrmMain::atnEditorPrefsExecute() {
  if (memMain->ActiveParser() == 0) {
    IDEDialogs().Information(QStringLiteral("No active parser"));
    return;
  }
  // Applied to the editor at once and kept in the editor profile (a new
  // one beside the settings file when none is set); the actions' shortcuts
  // follow at the next start.
  TEditorPrefsDialog dialog(memMain->Settings(), this);
  dialog.OnApply = [this](const TEditorSettings& settings) {
    memMain->ApplySettings(settings);
    ApplyColorScheme();
    const QString profile = EditorProfile.isEmpty() ? DefaultEditorProfileName() : EditorProfile;
    SaveEditorProfile(profile);
    if (profile != EditorProfile) UseEditorProfile(profile);
  };
  dialog.exec();
}

namespace {

const QString kProfileFilter = QStringLiteral("Kestrin editor profiles (*.kep)|*.kep|All files (*.*)|*.*");
const QString kProfileExt = QStringLiteral("kep");

}  // namespace

QString TfrmMain::DefaultEditorProfileName() const {
  return QFileInfo(settingsFileName_).absolutePath() + QStringLiteral("/Kestrin.kep");
}

void TfrmMain::UseEditorProfile(const QString& fileName) {
  EditorProfile = fileName;
  WriteSetting(QStringLiteral("Preferences"), QStringLiteral("EditorProfile"), fileName);
}

void TfrmMain::SaveEditorProfile(const QString& fileName) {
  QSaveFile file(fileName);
  if (file.open(QIODevice::WriteOnly)) {
    memMain->SaveSettings(file);
    if (file.commit()) return;
  }
  throw std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString());
}

void TfrmMain::atnLoadEditProfileExecute() {
  const QStringList files =
      ChooseFilesToOpen(TDialogFolder::LoadEditorProfile,
                        {QStringLiteral("Load editor profile..."), kProfileFilter, kProfileExt, false});
  if (files.isEmpty()) return;
  LoadEditorProfile(files.first());
  UseEditorProfile(files.first());
}

void TfrmMain::atnSaveEditProfileExecute() {
  // A copy of the settings: the profile in use stays the one that Editor
  // preferences writes to.
  const QString path =
      ChooseFileToSave(TDialogFolder::SaveEditorProfile,
                       {QStringLiteral("Save editor profile..."), kProfileFilter, kProfileExt, false});
  if (path.isEmpty()) return;
  SaveEditorProfile(path);
}

void TfrmMain::atnOpenFileAtCursorExecute() {
  if (!currentFile_) return;
  QString word = WordAtCaret(*memMain).Text;
  if (word.size() > 2 && ((word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"'))) ||
                          (word.startsWith(QLatin1Char('\'')) && word.endsWith(QLatin1Char('\'')))))
    word = word.mid(1, word.size() - 2);
  // The directory part of the file name, with its separator; not normalised.
  const QString fileName = currentFile_->FileName();
  const QString path = fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1) + word;
  OpenFile(path, false);
}
