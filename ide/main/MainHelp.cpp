// Context help: the PHP manual's page for the word at the caret, shown in the
// browser window; without a local manual, the same page on the PHP web site.
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "BrowserWnd.h"
#include "DockFrmBase.h"
#include "DockPanels.h"
#include "EditorFns.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"

namespace {

const QString kWebManual = QStringLiteral("https://www.php.net/manual/en/");

// The manual's page name (without extension) for word, as the local lookup
// forms it: the control structures have pages of their own, any other word
// is taken for a function, and no word gives the manual's start page.
QString ManualPageName(const QString& word) {
  static const QSet<QString> kControlStructures{
      QStringLiteral("if"),    QStringLiteral("else"),     QStringLiteral("elseif"),
      QStringLiteral("while"), QStringLiteral("for"),      QStringLiteral("foreach"),
      QStringLiteral("break"), QStringLiteral("continue"), QStringLiteral("switch"),
      QStringLiteral("match"), QStringLiteral("declare"),  QStringLiteral("goto")};
  QString name;
  if (word.isEmpty())
    name = QStringLiteral("manual");
  else if (kControlStructures.contains(word.toLower()))
    name = QStringLiteral("control-structures.") + word;
  else
    name = QStringLiteral("function.") + word;
  return name.replace(QLatin1Char('_'), QLatin1Char('-'));
}

}  // namespace

void TfrmMain::atnScriptHelpExecute() {
  const QString word = WordAtCaret(*memMain).Text;
  if (TfrmMessages* messages = ToolWindows().Messages())
    messages->AddMessage(QStringLiteral("Looking for help on topic '") + word + QStringLiteral("'"));
  if (ShowHelpTopic(QStringLiteral("function"), word)) return;
  if (ShowHelpTopic(QStringLiteral("control-structures"), word)) return;
  if (ShowHelpTopic(QString(), QStringLiteral("manual"))) return;
  // No local manual (none is shipped): the web site's page of the same name.
  // The word is whatever stands at the caret ("<?php" too): encoded whole.
  const QString address = kWebManual +
                          QString::fromLatin1(QUrl::toPercentEncoding(ManualPageName(word).toLower())) +
                          QStringLiteral(".php");
  OpenWebPage(address);
  SetPanelText(3, QStringLiteral("Help on topic '") + word + QStringLiteral("' opened in the web browser: ") +
                      address);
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
