// The main window's code intelligence actions: they hand over to the
// presenter (CodeIntelPresenter.h).
#include "CodeIntelPresenter.h"
#include "MainWindow.h"

void TfrmMain::atnGotoDefinitionExecute() {
  if (currentFile_) codeIntel_->GotoDefinition();
}

void TfrmMain::atnFindUsagesExecute() {
  if (currentFile_) codeIntel_->FindUsages();
}

void TfrmMain::atnFindSymbolExecute() { codeIntel_->FindSymbol(); }

void TfrmMain::atnNavigateBackExecute() { codeIntel_->NavigateBack(); }

void TfrmMain::atnNavigateForwardExecute() { codeIntel_->NavigateForward(); }

void TfrmMain::atnIndexFoldersExecute() { codeIntel_->EditIndexFolders(); }
