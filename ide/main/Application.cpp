#include "Application.h"

#include <QFileInfo>
#include <QTextStream>

#include <exception>
#include <memory>

#include "BrowserWnd.h"
#include "CommandLine.h"
#include "DbgpEngine.h"
#include "DockPanels.h"
#include "FindDlg.h"
#include "IDEDialogs.h"
#include "MainWindow.h"
#include "ReplDlg.h"
#include "Splash.h"
#include "TerminationSignals.h"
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
  const QString name = QStringLiteral("Kestrin");
  {
    // --help and --version answer without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine::TAction early = EarlyCommandLineAction(arguments);
    if (early != TCommandLine::TAction::Start) {
      QCoreApplication core(argc, argv);
      core.setApplicationName(name);
      QTextStream(stdout) << (early == TCommandLine::TAction::Help
                                  ? CommandLineHelp(TfrmMain::DefaultSettingsFileName())
                                  : CommandLineVersion());
      return 0;
    }
  }
  // Widgets need the application object, so the splash follows it.
  TKestrinApplication app(argc, argv);
  app.setApplicationName(name);
  // The application object has taken out Qt's own options.
  const TCommandLine commandLine = ParseCommandLine(
      QCoreApplication::arguments().mid(1), [](const QString& path) { return QFileInfo(path).isFile(); });
  if (commandLine.Action == TCommandLine::TAction::Error) {
    QTextStream(stderr) << "kestrin: " << commandLine.Error
                        << "\nTry 'kestrin --help' for more information.\n";
    return 2;
  }
  ShowStartupSplash();
  SetApplicationTitle(QStringLiteral("Kestrin Development Studio"));
  // The main window's close ends the loop even while other top-level tool
  // windows are open.
  app.setQuitOnLastWindowClosed(false);

  // Before the main window: its creation may take a while (the function
  // list), and a signal meanwhile is answered once the loop runs.
  std::unique_ptr<TfrmMain> frmMain;
  TTerminationSignals terminationSignals([&frmMain] {
    if (frmMain) frmMain->close();
  });
  frmMain = std::make_unique<TfrmMain>();
  frmMain->BrowserWindow = new TfrmBrowserWnd(frmMain.get());
  if (frmMain->DockPanels) frmMain->DockPanels->Adopt(frmMain->BrowserWindow);
  frmMain->FindDialog = new TFindDialog(frmMain.get());
  frmMain->ReplaceDialog = new TReplaceDialog(frmMain.get());
  auto dmdDebug = std::make_unique<TdmdDebug>();
  auto xdebug = std::make_unique<TDbgpEngine>();
  frmMain->SetDebugEngines(dmdDebug.get(), xdebug.get());
  QObject::connect(frmMain.get(), &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  frmMain->show();
  const int result = app.exec();
  // The window goes before the debug module it refers to.
  frmMain.reset();
  xdebug.reset();
  dmdDebug.reset();
  return result;
}
