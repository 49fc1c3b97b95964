// The Find menu: find, find and replace one occurrence at a time or all at
// once, search again, go to a line.
#include <QAction>
#include <QComboBox>

#include <stdexcept>

#include "EditorDocument.h"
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
  // With a match selected from 10 to 14, the caret goes to 11. A selection that does not match the
  // search text is left as it is.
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
  if (!FindDialog->Execute()) return;
  BeginSearch(*FindDialog);
  FindNext();
}

void TfrmMain::atnReplaceExecute() {
  if (!ReplaceDialog) ReplaceDialog = new TReplaceDialog(this);
  TakeSelectionAsSearchText(*memMain, *ReplaceDialog);
  if (!ReplaceDialog->Execute()) return;
  BeginSearch(*ReplaceDialog);
  if (ReplaceDialog->ReplaceAllChosen())
    ReplaceAll();
  else
    ReplaceNext();
}

void TfrmMain::atnFindAgainExecute() {
  // FindNext clears this flag; ReplaceNext and ReplaceAll set it. After a replace all, searching
  // again therefore goes on with single replacements, using the texts of the replace dialog.
  if (LastSearchWasReplace)
    ReplaceNext();
  else
    FindNext();
}

// A dialog closed with OK: with Scope "Selected text" the selection becomes
// the document's search scope (none without a selection: the whole text),
// and with Origin "Entire scope" the next search starts at the scope's
// start, or its end going backward. Search again goes on from the caret.
void TfrmMain::BeginSearch(const TSearchDialogBase& dialog) {
  TEditorDocument& document = memMain->Document();
  const int start = memMain->SelStart();
  if (dialog.SelectedTextScope() && memMain->SelLength() > 0)
    document.SetSearchScope({start, start + memMain->SelLength()});
  else
    document.ClearSearchScope();
  searchFromOrigin_ = dialog.EntireScope();
}

TFoundText TfrmMain::SearchWith(const TSearchDialogBase& dialog) {
  const TSearchPattern pattern = dialog.Pattern();
  const QString error = PatternError(pattern);
  if (!error.isEmpty()) {
    searchFromOrigin_ = false;
    throw std::runtime_error(error.toStdString());
  }
  const bool backward = !(dialog.SearchOptions() & TSearchDialogBase::soForward);
  TEditorDocument& document = memMain->Document();
  const std::optional<TCharRange> scope =
      dialog.SelectedTextScope() ? document.SearchScope() : std::optional<TCharRange>();
  int start = 0;
  if (searchFromOrigin_) {
    searchFromOrigin_ = false;
    const TCharRange whole = scope.value_or(TCharRange{0, document.CharLength()});
    start = backward ? whole.To : whole.From;
  } else {
    StepOffCurrentMatch(*memMain, dialog);
    start = backward ? memMain->SelStart() : memMain->SelStart() + memMain->SelLength();
  }
  return document.FindPattern(pattern, start, backward, scope);
}

void TfrmMain::FindNext() {
  if (!FindDialog) FindDialog = new TFindDialog(this);
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = false;
  TFoundText found = SearchWith(*FindDialog);
  if (!found.Found()) found = WrappedAround(*FindDialog);
  if (!found.Found()) return;
  GotoPosition(*memMain, found.Offset, found.Length);
  // The status panel follows the jump at once.
  FlushEditorChange();
}

// Nothing more from the caret on: where the text (or its scope) has an
// occurrence before it (after it, going backward) the user may go on from
// the other end; otherwise it is not found. None when not going on.
TFoundText TfrmMain::WrappedAround(const TSearchDialogBase& dialog) {
  const TSearchPattern pattern = dialog.Pattern();
  const bool backward = !(dialog.SearchOptions() & TSearchDialogBase::soForward);
  TEditorDocument& document = memMain->Document();
  const std::optional<TCharRange> scope =
      dialog.SelectedTextScope() ? document.SearchScope() : std::optional<TCharRange>();
  const TCharRange whole = scope.value_or(TCharRange{0, document.CharLength()});
  const TFoundText found = document.FindPattern(pattern, backward ? whole.To : whole.From, backward, scope);
  if (!found.Found()) {
    IDEDialogs().Information(NotFoundText(pattern.Text));
    return {};
  }
  const QString question =
      backward ? QStringLiteral("Continue from the end?") : QStringLiteral("Continue from the beginning?");
  if (IDEDialogs().Confirm(NotFoundText(pattern.Text) + QStringLiteral(".\r") + question,
                           TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
    return {};
  return found;
}

void TfrmMain::ReplaceNext() {
  if (!ReplaceDialog) ReplaceDialog = new TReplaceDialog(this);
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = true;
  const TSearchPattern pattern = ReplaceDialog->Pattern();
  const TFoundText found = SearchWith(*ReplaceDialog);
  if (!found.Found()) {
    IDEDialogs().Information(NotFoundText(pattern.Text));
    return;
  }
  memMain->ensureLineVisible(memMain->Document().LineFromChar(found.Offset));
  memMain->SetSel(found.Offset, found.Offset + found.Length, true);
  const QString replacement = ReplacementFor(pattern, ReplaceDialog->ReplaceText(), found.Match);
  if (ReplaceDialog->PromptOnReplace()) {
    // A regular expression's occurrence and replacement as they stand.
    const QString what = pattern.Regex ? memMain->SelText() : pattern.Text;
    const TMsgButton answer =
        IDEDialogs().Confirm(QStringLiteral("Replace this occurance of '") + what +
                                 QStringLiteral("' with '") + replacement + QStringLiteral("'?"),
                             TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
    if (answer != TMsgButton::Yes) return;
  }
  // The caret then stands after the inserted text: the next search starts there.
  memMain->ReplaceSelection(replacement);
}

// Every occurrence of the scope (the selection's, or the whole text), from
// its start whatever the origin.
void TfrmMain::ReplaceAll() {
  atnFindAgain->setEnabled(true);
  LastSearchWasReplace = true;
  searchFromOrigin_ = false;
  const TSearchPattern pattern = ReplaceDialog->Pattern();
  const QString error = PatternError(pattern);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  const std::optional<TCharRange> scope =
      ReplaceDialog->SelectedTextScope() ? memMain->Document().SearchScope() : std::optional<TCharRange>();
  const int count = memMain->ReplacePattern(pattern, ReplaceDialog->ReplaceText(), scope);
  if (count == 0) {
    IDEDialogs().Information(NotFoundText(pattern.Text));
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
