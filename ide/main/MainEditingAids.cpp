// The editing aids' hookup: the completion list, the editor's key events and
// the check mark of Show all editor chars.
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
}
