// The Find menu: find, find and replace one occurrence at a time or all at
// once, search again, go to a line.
#include <QAction>
#include <QComboBox>

#include "EditorFns.h"
#include "FindDlg.h"
#include "IDEDialogs.h"
#include "MainWindow.h"
#include "ReplDlg.h"
#include "SyntaxMemo.h"

namespace {

QString NotFoundText(const QString& text) {
  return QStringLiteral("Search string '") + text + QStringLiteral("' not found");
}

// A selection that is the current match is collapsed to a caret one
// character after its start, so the search does not stop on it again.
void StepOffCurrentMatch(TSyntaxMemo& editor, const TSearchDialogBase& dialog) {
  if (editor.SelLength() > 0 && dialog.MatchesFindText(editor.SelText()))
    editor.SetSelStart(editor.SelStart() + 1);
}

// The longest selection taken as the search text.
constexpr int kLongestSelectedSearch = 1000;

// A selection within one line is what the user wants to find, as other
// editors take it; one over several lines (a part of the text to search
// in) or a very long one leaves the last search text.
void TakeSelectionAsSearchText(const TSyntaxMemo& editor, TSearchDialogBase& dialog) {
  const int length = editor.SelLength();
  if (length == 0 || length > kLongestSelectedSearch) return;
  const QString text = editor.SelText();
  if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return;
  dialog.cbxFind->setEditText(text);
}

}  // namespace

void TfrmMain::atnFindExecute() {
  if (!FindDialog) FindDialog = new TFindDialog(this);
  TakeSelectionAsSearchText(*memMain, *FindDialog);
  if (FindDialog->Execute()) FindNext();
}

void TfrmMain::atnReplaceExecute() {
  if (!ReplaceDialog) ReplaceDialog = new TReplaceDialog(this);
  TakeSelectionAsSearchText(*memMain, *ReplaceDialog);
  if (!ReplaceDialog->Execute()) return;
  if (ReplaceDialog->ReplaceAllChosen())
    ReplaceAll();
  else
    ReplaceNext();
}

void TfrmMain::atnFindAgainExecute() {
  if (LastSearchWasReplace)
    ReplaceNext();
  else
    FindNext();
}

void TfrmMain::FindNext() {
  if (!FindDialog) FindDialog = new TFindDialog(this);
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = false;
  const int options = FindDialog->SearchOptions();
  const QString text = FindDialog->FindText();
  StepOffCurrentMatch(*memMain, *FindDialog);
  const int pos =
      memMain->FindText(text, !(options & TSearchDialogBase::soForward),
                        options & TSearchDialogBase::soMatchCase, options & TSearchDialogBase::soWholeWord);
  if (pos >= 0) {
    GotoPosition(*memMain, pos, int(text.size()));
    // The status panel follows the jump at once.
    FlushEditorChange();
  } else {
    IDEDialogs().Information(NotFoundText(text));
  }
}

void TfrmMain::ReplaceNext() {
  if (!ReplaceDialog) ReplaceDialog = new TReplaceDialog(this);
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = true;
  const int options = ReplaceDialog->SearchOptions();
  const QString text = ReplaceDialog->FindText();
  const QString replacement = ReplaceDialog->ReplaceText();
  StepOffCurrentMatch(*memMain, *ReplaceDialog);
  const int pos = memMain->FindAndSelect(text, !(options & TSearchDialogBase::soForward),
                                         options & TSearchDialogBase::soMatchCase,
                                         options & TSearchDialogBase::soWholeWord);
  if (pos < 0) {
    IDEDialogs().Information(NotFoundText(text));
    return;
  }
  if (ReplaceDialog->PromptOnReplace()) {
    const TMsgButton answer =
        IDEDialogs().Confirm(QStringLiteral("Replace this occurance of '") + text +
                                 QStringLiteral("' with '") + replacement + QStringLiteral("'?"),
                             TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
    if (answer != TMsgButton::Yes) return;
  }
  // The caret then stands after the inserted text: the next search starts there.
  memMain->ReplaceSelection(replacement);
}

void TfrmMain::ReplaceAll() {
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = true;
  const int options = ReplaceDialog->SearchOptions();
  const QString text = ReplaceDialog->FindText();
  const int count =
      memMain->ReplaceAll(text, ReplaceDialog->ReplaceText(), options & TSearchDialogBase::soMatchCase,
                          options & TSearchDialogBase::soWholeWord);
  if (count == 0) {
    IDEDialogs().Information(NotFoundText(text));
    return;
  }
  SetPanelText(3, count == 1 ? QStringLiteral("Replaced 1 occurrence")
                             : QStringLiteral("Replaced %1 occurrences").arg(count));
}

void TfrmMain::atnGotoLineExecute() {
  QString value;
  if (!IDEDialogs().InputQuery(QStringLiteral("Goto line"), QStringLiteral("Line number:"), value)) return;
  bool ok = false;
  int n = value.trimmed().toInt(&ok);
  if (!ok) n = -1;
  if (n <= 0) return;
  GotoPosition(*memMain, memMain->Document().LineIndex(n - 1), 0);
  FlushEditorChange();
}
