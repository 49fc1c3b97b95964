// The editing aids' hookup: the completion list, the editor's key events and
// the handlers of the completion, search, editor and help actions.
#include <QAction>

#include "MainWindow.h"
#include "SyntaxMemo.h"

void TfrmMain::ConnectEditingAids() {
  CreateCompletionList();

  memMain->OnKeyDown = [this](QKeyEvent& key) {
    bool consumed = false;
    Guard([&] { consumed = memMainKeyDown(key); });
    return consumed;
  };
  memMain->OnKeyPress = [this](QChar ch) {
    bool drop = false;
    Guard([&] { drop = memMainKeyPress(ch); });
    return drop;
  };

  // Show all editor chars carries a check mark.
  atnShowAllChars->setCheckable(true);
  atnShowAllChars->setChecked(false);

  const struct {
    QAction* Action;
    void (TfrmMain::*Handler)();
  } handlers[] = {
      {atnCodeComplete, &TfrmMain::atnCodeCompleteExecute},
      {atnParamComplete, &TfrmMain::atnParamCompleteExecute},
      {atnFind, &TfrmMain::atnFindExecute},
      {atnReplace, &TfrmMain::atnReplaceExecute},
      {atnFindAgain, &TfrmMain::atnFindAgainExecute},
      {atnGotoLine, &TfrmMain::atnGotoLineExecute},
      {atnUndo, &TfrmMain::atnUndoExecute},
      {atnRedo, &TfrmMain::atnRedoExecute},
      {atnCopy, &TfrmMain::atnCopyExecute},
      {atnCut, &TfrmMain::atnCutExecute},
      {atnPaste, &TfrmMain::atnPasteExecute},
      {atnReplaceWord, &TfrmMain::atnReplaceWordExecute},
      {atnSelectAll, &TfrmMain::atnSelectAllExecute},
      {atnIndent, &TfrmMain::atnIndentExecute},
      {atnUnIndent, &TfrmMain::atnUnIndentExecute},
      {atnShowAllChars, &TfrmMain::atnShowAllCharsExecute},
      {atnNextParser, &TfrmMain::atnNextParserExecute},
      {atnLeftTag, &TfrmMain::atnLeftTagExecute},
      {atnRightTag, &TfrmMain::atnRightTagExecute},
      {atnEscapedQuote, &TfrmMain::atnEscapedQuoteExecute},
      {atnNBSP, &TfrmMain::atnNBSPExecute},
      {atnEditorPrefs, &TfrmMain::atnEditorPrefsExecute},
      {atnLoadEditProfile, &TfrmMain::atnLoadEditProfileExecute},
      {atnSaveEditProfile, &TfrmMain::atnSaveEditProfileExecute},
      {atnOpenFileAtCursor, &TfrmMain::atnOpenFileAtCursorExecute},
      {atnScriptHelp, &TfrmMain::atnScriptHelpExecute},
  };
  for (const auto& h : handlers) {
    const auto handler = h.Handler;
    SetActionHandler(h.Action, [this, handler] { (this->*handler)(); });
  }
}
