// The editor commands of the Edit and Tags menus, the parser switch, the
// editor preferences dialog and opening the file named at the caret.
#include <QAction>

#include "EditorFns.h"
#include "EditorPrefsDlg.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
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

void TfrmMain::atnIndentExecute() {
  memMain->BlockIndent();
}

void TfrmMain::atnUnIndentExecute() {
  memMain->BlockUnindent();
}

void TfrmMain::atnShowAllCharsExecute() {
  // A menu entry or tool button has already turned the check mark over
  // before the handler runs; a key or RunAction has not.
  bool checked = atnShowAllChars->isChecked();
  if (checked == showAllCharsMark_) checked = !checked;
  atnShowAllChars->setChecked(checked);
  showAllCharsMark_ = checked;
  memMain->SetShowAllChars(checked);
}

void TfrmMain::atnNextParserExecute() {
  memMain->SetActiveParser(memMain->ActiveParser() == 1 ? 2 : 1);
}

void TfrmMain::atnLeftTagExecute() {
  InsertTemplate(*memMain, QStringLiteral("<|>"));
}

void TfrmMain::atnRightTagExecute() {
  InsertTemplate(*memMain, QStringLiteral("</|>"));
}

void TfrmMain::atnEscapedQuoteExecute() {
  InsertTemplate(*memMain, QStringLiteral("\\\""));
}

void TfrmMain::atnNBSPExecute() {
  InsertTemplate(*memMain, QStringLiteral("&nbsp;"));
}

void TfrmMain::atnEditorPrefsExecute() {
  if (memMain->ActiveParser() == 0) {
    IDEDialogs().Information(QStringLiteral("No active parser"));
    return;
  }
  // Applied to the editor at once; neither saved nor given to the actions'
  // shortcuts.
  TEditorPrefsDialog dialog(memMain->Settings(), this);
  dialog.OnApply = [this](const TEditorSettings& settings) { memMain->ApplySettings(settings); };
  dialog.exec();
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
