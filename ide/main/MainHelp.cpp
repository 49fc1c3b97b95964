// Context help: the PHP manual's page for the word at the caret, shown in the
// browser window.
#include <QFileInfo>

#include "BrowserWnd.h"
#include "DockFrmBase.h"
#include "DockPanels.h"
#include "EditorFns.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"

void TfrmMain::atnScriptHelpExecute() {
  const QString word = WordAtCaret(*memMain).Text;
  if (TfrmMessages* messages = ToolWindows().Messages())
    messages->AddMessage(QStringLiteral("Looking for help on topic '") + word +
                               QStringLiteral("'"));
  if (ShowHelpTopic(QStringLiteral("function"), word)) return;
  if (ShowHelpTopic(QStringLiteral("control-structures"), word)) return;
  ShowHelpTopic(QString(), QStringLiteral("manual"));
}

bool TfrmMain::ShowHelpTopic(const QString& prefix, const QString& word) {
  QString name = prefix.isEmpty() ? word + QStringLiteral(".html")
                                  : prefix + QLatin1Char('.') + word + QStringLiteral(".html");
  // Only the page's name: the docs directory keeps its own underscores.
  name.replace(QLatin1Char('_'), QLatin1Char('-'));
  const QString path = DocsDirectory + name;
  if (!QFileInfo(path).isFile()) return false;
  if (!BrowserWindow) {
    // The process start makes it after the window; made here when it has not.
    BrowserWindow = new TfrmBrowserWnd(this);
    if (DockPanels) DockPanels->Adopt(BrowserWindow);
  }
  if (!BrowserWindow->isVisible()) ShowToolWindow(BrowserWindow);
  BrowserWindow->NavigateTo(path);
  return true;
}
