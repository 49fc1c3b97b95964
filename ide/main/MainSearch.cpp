// The Find menu: find, find and replace one occurrence at a time or all at
// once, search again, go to a line.
#include <QAction>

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

}  // namespace

void TfrmMain::atnFindExecute() {
  if (!FindDialog) FindDialog = new TFindDialog(this);
  if (FindDialog->Execute()) FindNext();
}

void TfrmMain::atnReplaceExecute() {
  if (!ReplaceDialog) ReplaceDialog = new TReplaceDialog(this);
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
  const bool backward = !(options & TSearchDialogBase::soForward);
  const bool matchCase = options & TSearchDialogBase::soMatchCase;
  const bool wholeWord = options & TSearchDialogBase::soWholeWord;
  int pos = memMain->FindText(text, backward, matchCase, wholeWord);
  if (pos < 0) pos = WrappedAround(text, backward, matchCase, wholeWord);
  if (pos < 0) return;
  GotoPosition(*memMain, pos, int(text.size()));
  // The status panel follows the jump at once.
  FlushEditorChange();
}

// Nothing more from the caret on: where the text has an occurrence before
// it (after it, going backward) the user may go on from the other end;
// otherwise it is not found. -1 when not going on.
int TfrmMain::WrappedAround(const QString& text, bool backward, bool matchCase, bool wholeWord) {
  TEditorDocument& document = memMain->Document();
  const int pos = document.Find(text, backward ? document.CharLength() : 0, backward, matchCase, wholeWord);
  if (pos < 0) {
    IDEDialogs().Information(NotFoundText(text));
    return -1;
  }
  const QString question =
      backward ? QStringLiteral("Continue from the end?") : QStringLiteral("Continue from the beginning?");
  if (IDEDialogs().Confirm(NotFoundText(text) + QStringLiteral(".\r") + question,
                           TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
    return -1;
  return pos;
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
