#include "Application.h"

#include <exception>
#include <memory>

#include "BrowserWnd.h"
#include "DockPanels.h"
#include "FindDlg.h"
#include "IDEDialogs.h"
#include "MainWindow.h"
#include "ReplDlg.h"
#include "Splash.h"
#include "dmDebug.h"

TKestrinApplication::TKestrinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKestrinApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    TfrmMain::ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    TfrmMain::ShowException(QStringLiteral("Unknown error"));
  }
  return false;
}

int RunKestrin(int argc, char** argv) {
  // Widgets need the application object, so the splash follows it.
  TKestrinApplication app(argc, argv);
  ShowStartupSplash();
  app.setApplicationName(QStringLiteral("Kestrin"));
  SetApplicationTitle(QStringLiteral("Kestrin Development Studio"));
  // The main window's close ends the loop even while other top-level tool
  // windows are open.
  app.setQuitOnLastWindowClosed(false);

  auto frmMain = std::make_unique<TfrmMain>();
  frmMain->BrowserWindow = new TfrmBrowserWnd(frmMain.get());
  if (frmMain->DockPanels) frmMain->DockPanels->Adopt(frmMain->BrowserWindow);
  frmMain->FindDialog = new TFindDialog(frmMain.get());
  frmMain->ReplaceDialog = new TReplaceDialog(frmMain.get());
  auto dmdDebug = std::make_unique<TdmdDebug>();
  frmMain->SetDebug(dmdDebug.get());
  QObject::connect(frmMain.get(), &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  frmMain->show();
  const int result = app.exec();
  // The window goes before the debug module it refers to.
  frmMain.reset();
  dmdDebug.reset();
  return result;
}
