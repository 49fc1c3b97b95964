// Start-up with a temporary "Kestrin.ini": the project from the command line
// or the last one, the missing last project, the settings and their defaults.
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "DebugPresenter.h"
#include "FunctionDefs.h"
#include "MainWindowTestSupport.h"
#include "Splash.h"
#include "dmDebug.h"

namespace {

using StartupTest = MainWindowTest;

TEST_F(StartupTest, WithoutProjectStartsWithTheEmptyProject) {
  TfrmMain& w = Start();
  EXPECT_TRUE(dialogs.Log.isEmpty());
  EXPECT_TRUE(w.IsFormShown());
  EXPECT_FALSE(w.Desktop()->Project.HasFileName());
  EXPECT_EQ(w.Desktop()->Project.Files().Count(), 0);
  for (QAction* a : {w.atnSaveAll, w.atnSave, w.atnSaveAs, w.atnClose, w.atnCloseAll, w.atnCut, w.atnFind,
                     w.atnPrint, w.atnDebugTrace, w.atnDebugStep, w.atnDebugReset, w.atnISQL})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  // The empty project takes files and a name like any other.
  for (QAction* a : {w.atnNew, w.atnOpen, w.atnOpenProject, w.atnNewProject, w.atnAddToProject,
                     w.atnRemoveFromProject, w.atnSaveProjectAs, w.atnDebugGo, w.atnExit})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_EQ(w.windowTitle(), "Kestrin Development Studio");
  EXPECT_FALSE(w.IsTabsEditorShown());
  EXPECT_TRUE(w.lblMiddleCaption->isVisible());
  EXPECT_EQ(w.lblMiddleCaption->text(), "Pigs are filled with bacon");
  // The design texts of panels 0 and 1 are cleared.
  EXPECT_EQ(w.PanelText(0), "");
  EXPECT_EQ(w.PanelText(1), "");
  EXPECT_EQ(w.DebugPresenter().ErrorLine(), -1);
  EXPECT_EQ(w.SelectedTab(), -1);
  EXPECT_EQ(w.FunctionList->Count(), 2);
  EXPECT_TRUE(w.tmrHideSplash->isActive());
  EXPECT_EQ(w.tmrHideSplash->interval(), 1000);
}

// The splash stands over the screen while the window loads and closes
// right after the window's first paint, without waiting for the hide timer.
TEST_F(StartupTest, SplashClosesAtTheWindowsFirstPaint) {
  const QString a = WriteFile("a.php", "<?php\necho 1;\n");
  const QString project = WriteProject("p.phj", {a});
  WriteFile("p.dsk",
            "[Desktop]\nModuleCount=1\nCurrentModule=0\n[DeskModule0]\nFileName=" + a.toUtf8() + "\n");
  QPointer<TfrmSplash> splash = ShowStartupSplash();
  Create({project});
  window->show();
  // The timer's tick would close it as well: without it only the paint can.
  window->tmrHideSplash->stop();
  ASSERT_TRUE(splash);  // start-up itself leaves it open
  EXPECT_EQ(CurrentName(), "a.php");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(splash);
  EXPECT_FALSE(SplashWindow);
}

TEST_F(StartupTest, StartUpWritesNoSettings) {
  const QByteArray before = ReadFile(Ini());
  Start();
  EXPECT_EQ(ReadFile(Ini()), before);
}

TEST_F(StartupTest, ErrorInFormCreateSkipsItsRemainingSteps) {
  WriteSetting("Paths", "FuncList", Path("none.txt"));
  const QString project = WriteProject("p.phj", {});
  TfrmMain& w = Start({project});
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{"File not found"});
  EXPECT_EQ(w.FunctionList->Count(), 0);
  // What the later steps set keeps its design value...
  EXPECT_EQ(w.PanelText(0), " 292:  77");
  EXPECT_EQ(w.PanelText(1), "Modified");
  EXPECT_TRUE(w.atnDebugStep->isEnabled());
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCut), 0);
  // ...and the start goes on.
  EXPECT_EQ(w.Desktop()->Project.FileName(), project);
  w.RunAction(w.atnNew);
  EXPECT_EQ(CurrentName(), "untitled1.php");
}

TEST_F(StartupTest, ProjectFromTheCommandLineOrTheLastOne) {
  const QString last = WriteProject(QStringLiteral("last.phj"), {Path("l.php")});
  WriteSetting("Defaults", "Project", last);
  const struct {
    const char* argument;
    const char* project;  // expected Name
  } cases[] = {
      {"shop.phj", "shop"},     {"shop.PHJ", "shop"},
      {"shop.Phj", "shop"},     {"notes.txt", "last"},  // not a project: the last one is used
      {"shop.phj.bak", "last"},                         // (and the file opens in a tab)
  };
  WriteProject(QStringLiteral("shop.phj"), {Path("b.php"), Path("a.php")});
  WriteFile(QStringLiteral("notes.txt"), "notes\n");
  WriteFile(QStringLiteral("shop.phj.bak"), "[Project]\n");
  for (const auto& c : cases) {
    QString argument = QString::fromLatin1(c.argument);
    const QString actual = Path(argument);
    if (argument.endsWith(QLatin1String("phj"), Qt::CaseInsensitive) && !QFileInfo::exists(actual))
      QFile::copy(Path("shop.phj"), actual);
    TfrmMain& w = Start({actual});
    EXPECT_EQ(w.Desktop()->Project.Name(), c.project) << c.argument;
    EXPECT_TRUE(w.atnAddToProject->isEnabled()) << c.argument;
    EXPECT_TRUE(w.atnSaveProjectAs->isEnabled()) << c.argument;
    EXPECT_TRUE(w.atnRemoveFromProject->isEnabled()) << c.argument;
    EXPECT_FALSE(w.atnSaveAll->isEnabled()) << c.argument;
    EXPECT_TRUE(dialogs.Log.isEmpty()) << c.argument;
    window.reset();
  }
}

// A project named relative to the working directory is remembered by its
// full path, so a start from elsewhere finds it again.
TEST_F(StartupTest, RelativeProjectOnTheCommandLineIsRememberedInFull) {
  const QString shop = WriteProject(QStringLiteral("shop.phj"), {Path("a.php")});
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  Start({QStringLiteral("shop.phj")});
  EXPECT_EQ(window->Desktop()->Project.FileName(), shop);
  EXPECT_EQ(window->Desktop()->FileName, Path("shop.dsk"));
  window->close();
  window.reset();
  ASSERT_TRUE(QDir::setCurrent(previous));
  EXPECT_EQ(ReadIni("Defaults", "Project"), shop);
  EXPECT_TRUE(QFileInfo(Path("shop.dsk")).isFile());

  Start();
  EXPECT_EQ(window->Desktop()->Project.FileName(), shop);
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

// kestrin project.phj a.php:3 +2 b.php c.php:2:4: the project, then each
// file in a tab at its line and column, the last one shown; a missing file
// is reported and the others still open.
TEST_F(StartupTest, FilesOnTheCommandLineOpenAtTheirLines) {
  const QString text = QStringLiteral("<?php\n$a = 1;\n$bb = 2;\n$ccc = 3;\n");
  for (const char* name : {"a.php", "b.php", "c.php"}) WriteFile(QString::fromLatin1(name), text.toUtf8());
  const QString project = WriteProject(QStringLiteral("p.phj"), {});
  const struct {
    QStringList arguments;
    QStringList tabs;
    const char* current;
    int line;
    int column;
    QStringList errors;
  } cases[] = {
      {{project, Path("a.php:3")}, {"a.php"}, "a.php", 3, 1, {}},
      {{Path("a.php"), "+2", Path("b.php")}, {"a.php", "b.php"}, "b.php", 2, 1, {}},
      {{Path("c.php:2:4")}, {"c.php"}, "c.php", 2, 4, {}},
      {{Path("c.php:3:99")}, {"c.php"}, "c.php", 3, 9, {}},  // past the line's end: at its end
      {{Path("a.php:999")}, {"a.php"}, "a.php", 5, 1, {}},   // past the text: its last line
      {{Path("gone.php"), Path("a.php:2")},
       {"a.php"},
       "a.php",
       2,
       1,
       {QStringLiteral("Can not open file:\r") + Path("gone.php")}},
  };
  for (const auto& c : cases) {
    const std::string label = c.arguments.join(' ').toStdString();
    dialogs.Log.clear();
    TfrmMain& w = Start(c.arguments);
    Settle();
    EXPECT_EQ(TabCaptions(), c.tabs) << label;
    EXPECT_EQ(CurrentName(), c.current) << label;
    EXPECT_EQ(w.memMain->CaretLine(), c.line) << label;
    EXPECT_EQ(w.memMain->CaretColumn(), c.column) << label;
    EXPECT_EQ(dialogs.Texts("Error"), c.errors) << label;
    window.reset();
  }
}

// The desktop's file is shown from its first column when its lines fit the
// window, wherever the caret stands: the editor is laid out at the
// window's final width only after the file came in, and a view scrolled
// sideways while it was narrow comes back to the left edge. A line wider
// than the window still shows the caret.
TEST_F(StartupTest, DesktopFileIsShownFromItsFirstColumnWhenItsLinesFit) {
  const struct {
    int length;  // of line 2
    int column;  // where the caret stands on it
    bool fits;
  } cases[] = {{64, 1, true}, {64, 30, true}, {64, 60, true}, {64, 64, true}, {400, 390, false}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.length) + " characters, caret at " + std::to_string(c.column);
    const QString a =
        WriteFile(QStringLiteral("a.php"), "<?php\n//" + QByteArray(c.length - 2, 'x') + "\necho 1;\n");
    const QString project = WriteProject(QStringLiteral("p.phj"), {a});
    WriteFile(QStringLiteral("p.dsk"), QStringLiteral("[Desktop]\nLeft=0\nTop=0\nWidth=790\nHeight=560\n"
                                                      "ModuleCount=1\n[DeskModule0]\nFileName=a.php\n"
                                                      "CursorX=%1\nCursorY=2\nTopLine=1\n")
                                           .arg(c.column)
                                           .toUtf8());
    TfrmMain& w = Start({project});
    // The window's pending layout, then the editor's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.memMain->width() > 600; })) << label;
    Settle();
    TSyntaxMemo& editor = *w.memMain;
    EXPECT_EQ(editor.CaretColumn(), c.column) << label;
    const long offset = editor.SendScintilla(QsciScintilla::SCI_GETXOFFSET);
    if (c.fits) {
      EXPECT_EQ(offset, 0) << label;
    }
    const long caretX = editor.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0L,
                                             editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    EXPECT_GE(caretX, 0) << label;
    EXPECT_LT(caretX, editor.viewport()->width()) << label;
    window.reset();
  }
}

TEST_F(StartupTest, MissingLastProjectIsReportedAndTheRestIsSkipped) {
  const QString missing = Path("gone/old.phj");
  WriteSetting("Defaults", "Project", missing);
  TfrmMain& w = Create();
  // A module that the reopening step would put into a tab.
  const QString file = WriteFile("a.php", "<?php\n");
  w.Desktop()->AddFile(file);
  w.show();
  ASSERT_EQ(dialogs.Texts("Error"),
            QStringList{QStringLiteral("Project file \"%1\" does not exist.").arg(missing)});
  EXPECT_EQ(w.TabCount(), 0);  // the desktop's files were not reopened
  EXPECT_EQ(w.Desktop()->Project.FileName(), missing);
  // The window stays usable.
  w.RunAction(w.atnNew);
  EXPECT_EQ(CurrentName(), "untitled1.php");
  // The missing name is written back as the last project.
  dialogs.Answers = {TMsgButton::No};  // do not save the changes
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ReadIni("Defaults", "Project"), missing);
}

TEST_F(StartupTest, CloseWritesTheProjectAsTheLastOne) {
  const QString project = WriteProject(QStringLiteral("p.phj"), {});
  {
    TfrmMain& w = Start({project});
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadIni("Defaults", "Project"), project);
  }
  // The next start without an argument opens it again.
  TfrmMain& w = Start();
  EXPECT_EQ(w.Desktop()->Project.FileName(), project);
  // Close all gives the empty project, which is then written as empty.
  w.OpenFile(WriteFile("a.php", "<?php\n"), true);
  w.RunAction(w.atnCloseAll);
  EXPECT_EQ(w.TabCount(), 0);
  EXPECT_FALSE(w.Desktop()->Project.HasFileName());
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ReadIni("Defaults", "Project"), "");
}

TEST_F(StartupTest, SettingsAndTheirDefaults) {
  WriteSetting("Paths", "PHPDocs", "/docs/php/");
  WriteSetting("Preferences", "EditorProfile", "");
  WriteSetting("Paths", "PHP_CGI", "/opt/php/bin/php");
  TdmdDebug debug;
  TfrmMain& w = Create();
  w.SetDebug(&debug);
  w.show();
  EXPECT_EQ(w.DocsDirectory, "/docs/php/");
  EXPECT_EQ(w.EditorProfile, "");
  EXPECT_EQ(debug.InterpreterPath, "/opt/php/bin/php");
  EXPECT_EQ(debug.MonitorPath, QCoreApplication::applicationDirPath() + "/vantrel.so");
  EXPECT_EQ(w.ReadSetting("paths", "php_cgi", "x"), "/opt/php/bin/php");  // names ignore case
  EXPECT_EQ(w.ReadSetting("Paths", "Nothing", "fallback"), "fallback");
  w.WriteSetting("Defaults", "Project", "/p/q.phj");
  EXPECT_EQ(ReadIni("Defaults", "Project"), "/p/q.phj");
  EXPECT_EQ(ReadIni("Paths", "PHPDocs"), "/docs/php/");  // other keys kept
}

TEST_F(StartupTest, DefaultsForMissingKeys) {
  TdmdDebug debug;
  TfrmMain& w = Create();
  w.SetDebug(&debug);
  w.show();
  EXPECT_EQ(w.DocsDirectory, QCoreApplication::applicationDirPath() + "/phpDocs/");
  EXPECT_EQ(debug.InterpreterPath, "php");
  EXPECT_EQ(w.SettingsFileName(), Ini());
  EXPECT_TRUE(TfrmMain::DefaultSettingsFileName().endsWith("/Kestrin.ini"));
}

}  // namespace
