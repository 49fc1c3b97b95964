// The window's shell: the action list, menus, tool bars, pop-up menus and
// status bar panels as the user meets them.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "MainWindowTestSupport.h"
#include "ProjectManager.h"
#include "ToolWindows.h"

namespace {

using ShellTest = MainWindowTest;

QStringList Names(const QList<QAction*>& actions) {
  QStringList result;
  for (QAction* a : actions) result << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return result;
}

QStringList Captions(const QMenu* menu) {
  QStringList result;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator())
      result << QStringLiteral("-");
    else if (a->menu())
      result << a->text() + QStringLiteral(">");
    else
      result << a->text();
  }
  return result;
}

// The positions are command numbers (48 + position) saved in editor
// profiles: the order must never change.
TEST_F(ShellTest, ActionListOrder) {
  TfrmMain& w = Create();
  const QStringList expected = {
      "atnNew", "atnAbout", "atnOpen", "atnReplaceWord", "atnSave", "atnSaveAll", "atnExit", "atnClose",
      "atnCloseAll", "atnCut", "atnCopy", "atnPaste", "atnSelectAll", "atnPrint", "atnEditorPrefs", "atnUndo",
      "atnRedo", "atnFind", "atnFindAgain", "atnReplace", "atnGotoLine", "atnHelp", "atnScriptHelp",
      "atnSaveAs", "atnNextEditor", "atnPrevEditor", "atnCodeComplete", "atnLoadEditProfile",
      "atnSaveEditProfile", "atnIndent", "atnUnIndent", "atnOpenFileAtCursor", "atnDebugGo", "atnDebugTrace",
      "atnDebugStep", "atnDebugReset", "atnDebugBreakpoint", "atnSynaxCheck", "atnViewProjectManager",
      "atnViewLocalVars", "atnViewBrowser", "atnViewWatches", "atnViewMessages", "atnViewWindowList",
      "atnLeftTag", "atnRightTag", "atnEscapedQuote", "atnViewAutoWatch", "atnEvaluate", "atnAddToProject",
      "atnRemoveFromProject", "atnOpenProject", "atnSaveProjectAs", "atnShowAllChars", "atnNextParser",
      "atnParamComplete", "atnNBSP", "atnISQL", "atnViewBreakpoints", "atnViewCallStack", "atnAddWatch",
      // Added later, at the end: the numbers above stay.
      "atnDebugListen", "atnRunInBrowser", "atnStopServer", "atnViewOutput", "atnProjectOptions",
      "atnDebugStepOut", "atnDebugRunToCursor", "atnNewProject", "atnGotoDefinition", "atnFindUsages",
      "atnFindSymbol", "atnNavigateBack", "atnNavigateForward", "atnViewOutline", "atnViewUsages",
      "atnIndexFolders", "atnDebugPause", "atnFindInFiles", "atnReplaceInFiles", "atnViewFindResults",
      "atnToggleComment", "atnToggleBlockComment", "atnFoldBlock", "atnUnfoldBlock", "atnFoldAll",
      "atnUnfoldAll", "atnRunComposerScript", "atnRunTests", "atnStopTool", "atnNextResult",
      "atnPreviousResult"};
  EXPECT_EQ(Names(w.ActionList), expected);
}

TEST_F(ShellTest, TextsAndKeysThatAreEasyToGetWrong) {
  TfrmMain& w = Create();
  const struct {
    QAction* action;
    const char* category;
    const char* caption;
    const char* hint;
    QKeySequence key;
  } cases[] = {
      {w.atnAbout, "Help", "About...", "Display the \"about\" box", {}},
      {w.atnEscapedQuote, "Tags", "Escaped quote \\\"", "Insert escaped quote", QKeySequence("Ctrl+'")},
      {w.atnNBSP, "Tags", "Nonbreaking space &&nbsp;", "Insert nonbreaking space tag ",
       QKeySequence("Ctrl+;")},
      {w.atnLeftTag, "Tags", "Start Tag <>", "Insert starting HTML tag", QKeySequence("Ctrl+,")},
      {w.atnRightTag, "Tags", "Closing tag </>", "Insert closing HTML tag", QKeySequence("Ctrl+.")},
      {w.atnEditorPrefs, "Edit", "Editor preferences...", "Configure editior preferences", {}},
      {w.atnPrevEditor, "Navigation", "atnPrevEditor", "", QKeySequence("Ctrl+Shift+Tab")},
      {w.atnCodeComplete, "", "Do code complete", "Execute function code complete",
       QKeySequence("Ctrl+Space")},
      {w.atnOpenFileAtCursor, "Edit", "Open file at cursor", "Open file at cursor",
       QKeySequence("Ctrl+Return")},
      {w.atnViewProjectManager, "View", "Project manager", "View project manager",
       QKeySequence("Ctrl+Alt+P")},
      {w.atnViewWindowList, "View", "Window list", "View the window list", QKeySequence("Ctrl+Alt+0")},
      {w.atnISQL, "View", "Interactive SQL", "View the interacive SQL client window",
       QKeySequence("Ctrl+Alt+I")},
      {w.atnRedo, "Edit", "Redo", "Redo last undo", QKeySequence("Ctrl+Shift+Z")},
      {w.atnExit, "File", "Exit", "Exit Kestrin", QKeySequence("Alt+F4")},
  };
  for (const auto& c : cases) {
    const std::string name = c.action->objectName().toStdString();
    EXPECT_EQ(TfrmMain::ActionCategory(c.action), c.category) << name;
    EXPECT_EQ(c.action->text(), c.caption) << name;
    EXPECT_EQ(c.action->property("Hint").toString(), c.hint) << name;
    EXPECT_EQ(c.action->shortcut(), c.key) << name;
  }
  // The standard editor commands; every other action gets its number later.
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCut), 12);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCopy), 13);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnPaste), 14);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnUndo), 41);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnRedo), 42);
  // The watch list shows the watches window.
  EXPECT_TRUE(w.atnViewWatches->isVisible());
  EXPECT_FALSE(w.atnViewWindowList->isVisible());
}

TEST_F(ShellTest, MenusToolBarsAndPopups) {
  TfrmMain& w = Create();
  QStringList bar;
  for (QAction* a : w.MainMenu->actions()) bar << a->text();
  EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "F&ind", "&View", "&Debugger", "&Run", "Ta&gs", "&Help"}));
  EXPECT_EQ(Captions(w.mnuFile), (QStringList{"New",
                                              "New project...",
                                              "Open",
                                              "Open project...",
                                              "Recent files>",
                                              "Recent projects>",
                                              "-",
                                              "Save",
                                              "Save as...",
                                              "Save project as...",
                                              "Save all",
                                              "Close",
                                              "Close all",
                                              "-",
                                              "Add to project...",
                                              "Remove from project",
                                              "Project options...",
                                              "Index folders...",
                                              "-",
                                              "Print...",
                                              "-",
                                              "Exit"}));
  EXPECT_EQ(Captions(w.mnuEdit),
            (QStringList{"Editor preferences...", "Editor profiles>", "Show all editor chars", "-", "Undo",
                         "Redo", "-", "Cut", "Copy", "Paste", "Autoreplace word", "Select All", "-",
                         "Toggle comment", "Toggle block comment"}));
  EXPECT_EQ(Captions(w.mnuEditorProfiles),
            (QStringList{"Load editor profile...", "Save editor profile...", "-"}));
  EXPECT_EQ(Captions(w.mnuFind),
            (QStringList{"Find...", "Search again", "Replace...", "Goto line...", "-", "Find in files...",
                         "Replace in files...", "Next result", "Previous result", "-", "Go to definition",
                         "Find usages", "Find symbol...", "Back", "Forward"}));
  EXPECT_EQ(
      Names(w.mnuView->actions()),
      (QStringList{"atnViewProjectManager", "atnViewBrowser", "atnViewLocalVars", "atnViewWatches",
                   "atnViewMessages", "atnViewOutput", "atnViewWindowList", "atnViewAutoWatch", "atnISQL",
                   "atnViewBreakpoints", "atnViewCallStack", "atnViewOutline", "atnViewFindResults", "-",
                   "atnFoldBlock", "atnUnfoldBlock", "atnFoldAll", "atnUnfoldAll"}));
  EXPECT_FALSE(w.atnISQL->isVisible());
  // Pause is offered only by an engine that reads commands while the script runs.
  EXPECT_FALSE(w.atnDebugPause->isVisible());
  EXPECT_EQ(Captions(w.mnuDebugger),
            (QStringList{"Run", "Check syntax", "Reset execution", "Step over", "Trace into", "Step out",
                         "Run to cursor", "Pause", "-", "Toggle breakpoint", "Evaluate", "Add watch", "-",
                         "Listen for debug connections", "Run in browser", "Stop web server"}));
  EXPECT_EQ(Names(w.mnuTags->actions()),
            (QStringList{"atnLeftTag", "atnRightTag", "atnEscapedQuote", "atnNBSP"}));
  EXPECT_EQ(Captions(w.mnuHelp), (QStringList{"Help", "PHP script reference", "-", "PHP web site",
                                              "Kestrin web site", "-", "About..."}));
  EXPECT_EQ(Names(w.barEdit->actions()),
            (QStringList{"atnNew", "-", "atnOpen", "atnSave", "atnSaveAll", "-", "atnUndo", "atnRedo",
                         "atnCut", "atnCopy", "atnPaste", "-", "atnFind", "atnReplace"}));
  EXPECT_EQ(Names(w.barDebug->actions()),
            (QStringList{"atnDebugGo", "atnDebugTrace", "atnDebugStep", "atnDebugStepOut", "atnDebugReset",
                         "atnDebugListen"}));
  for (QAction* a : w.barEdit->actions())
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
  EXPECT_EQ(Names(w.pumEditor->actions()),
            (QStringList{"atnClose", "atnOpenFileAtCursor", "-", "atnCut", "atnCopy", "atnPaste",
                         "atnSelectAll", "atnShowAllChars", "-", "atnIndent", "atnUnIndent",
                         "atnToggleComment", "-", "atnScriptHelp", "atnAddWatch"}));
  ASSERT_EQ(w.pumMultiLineEditor->actions().size(), 1);
  EXPECT_EQ(w.pumMultiLineEditor->actions()[0], w.mniEditorMultiline);
  EXPECT_EQ(w.mniEditorMultiline->text(), "Multiline");
}

TEST_F(ShellTest, StatusBarPanels) {
  TfrmMain& w = Start();
  const int widths[] = {65, 65, 24};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.StatusPanel(i)->width(), widths[i]) << i;
  EXPECT_GE(w.StatusPanel(3)->width(), 50);
  w.SetPanelText(3, "Waiting for debugger to connect...");
  EXPECT_EQ(w.PanelText(3), "Waiting for debugger to connect...");
}

TEST_F(ShellTest, DisabledActionsDoNothing) {
  TfrmMain& w = Start();
  int runs = 0;
  w.SetActionHandler(w.atnHelp, [&] { ++runs; });
  w.atnHelp->trigger();
  w.RunAction(w.atnHelp);
  EXPECT_EQ(runs, 2);
  w.atnHelp->setEnabled(false);
  w.atnHelp->trigger();
  w.RunAction(w.atnHelp);
  EXPECT_EQ(runs, 2);
  // An error raised by a command goes to the error box.
  w.atnHelp->setEnabled(true);
  w.SetActionHandler(w.atnHelp, [] { throw std::runtime_error("Could not launch debugger\rError 2: x"); });
  w.atnHelp->trigger();
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{"Could not launch debugger\rError 2: x"});
  EXPECT_EQ(TIDEDialogs::MessageText("a\rb"), "a\nb");
}

TEST(DialogsTest, FiltersAndDefaultExtension) {
  EXPECT_EQ(TIDEDialogs::QtFilter(TfrmMain::FileFilter), "PHP files (*.php);;All files (*)");
  EXPECT_EQ(TIDEDialogs::QtFilter(TfrmMain::ProjectFilter), "Kestrin project files (*.phj);;All files (*)");
  EXPECT_EQ(TIDEDialogs::WithDefaultExt("/a/b", "php"), "/a/b.php");
  EXPECT_EQ(TIDEDialogs::WithDefaultExt("/a.d/b", "php"), "/a.d/b.php");
  EXPECT_EQ(TIDEDialogs::WithDefaultExt("/a/b.inc", "php"), "/a/b.inc");
}

}  // namespace

namespace {

// Every action is a command of the editor's key map: keys typed into the
// editor that the map binds to an action run that action.
TEST_F(ShellTest, EditorKeyMapRunsTheWindowsActions) {
  TfrmMain& w = Start();
  EXPECT_EQ(TfrmMain::ActionTag(w.atnNew), 48);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnNextEditor), 48 + 24);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnISQL), 48 + 57);
  EXPECT_EQ(w.memMain->KeyMap().Description(48), "Create a new file");
  EXPECT_EQ(w.memMain->KeyMap().CommandFor(QKeySequence("Ctrl+N")), 48);
  EXPECT_EQ(w.memMain->KeyMap().Description(12), "Cut");
  // The menus show the keys the map holds.
  EXPECT_EQ(w.atnNew->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(w.atnCut->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(w.atnRedo->shortcut(), QKeySequence("Ctrl+Shift+Z"));
  // The initial store's execution mark has glyph 14.
  EXPECT_EQ(w.memMain->ExecutionGlyph(), 14);

  w.memMain->setFocus();
  QTest::keyClick(w.memMain, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(CurrentName(), "untitled1.php");
  QTest::keyClick(w.memMain, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(CurrentName(), "untitled2.php");
  EXPECT_EQ(w.memMain->text(), "");  // no "n" typed
  // A disabled action's key does nothing.
  QTest::keyClick(w.memMain, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

// Alt with a letter is a menu's access key, also while the editor has the
// focus; it types nothing.
TEST_F(ShellTest, AccessKeysOpenMenusFromTheEditor) {
  TfrmMain& w = Start();
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.RunAction(w.atnNew);
  w.memMain->setFocus();
  const struct {
    Qt::Key key;
    const char* menu;
  } cases[] = {{Qt::Key_F, "&File"}, {Qt::Key_D, "&Debugger"}, {Qt::Key_G, "Ta&gs"}};
  for (const auto& c : cases) {
    QTest::keyClick(w.memMain, c.key, Qt::AltModifier);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr) << c.menu;
    EXPECT_EQ(popup->title(), c.menu);
    popup->close();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&w);  // the offscreen platform does not hand it back
    w.memMain->setFocus();
  }
  EXPECT_EQ(w.memMain->text(), "");
}

TEST_F(ShellTest, EditorProfileAtStartUp) {
  const QString profile = WriteFile(
      "profile.kep", "[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth=4\n[Keys]\n48=Ctrl+Alt+N\n");
  WriteSetting("Preferences", "EditorProfile", profile);
  TfrmMain& w = Start();
  EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Texts("Error").value(0).toStdString();
  EXPECT_EQ(w.EditorProfile, profile);
  EXPECT_EQ(w.memMain->tabWidth(), 4);
  EXPECT_EQ(w.atnNew->shortcut(), QKeySequence("Ctrl+Alt+N"));
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCut), 12);
}

TEST_F(ShellTest, MissingEditorProfile) {
  const QString profile = Path("none.kep");
  WriteSetting("Preferences", "EditorProfile", profile);
  TfrmMain& w = Start();
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{"Cannot open file " + profile});
  // The steps after it were not carried out.
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCut), 0);
  EXPECT_EQ(w.PanelText(0), "");  // cleared before the preferences
}

}  // namespace

namespace {

// X turns Ctrl+Alt+F1 .. F12 into console switches, so no default key uses
// them; the project manager's key reaches the window.
TEST_F(ShellTest, DefaultKeysReachTheWindowOnLinux) {
  TfrmMain& w = Start();
  for (QAction* action : w.ActionList)
    for (int f = Qt::Key_F1; f <= Qt::Key_F12; ++f)
      EXPECT_NE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(f)))
          << action->objectName().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(window->ToolWindows().ProjectManager());
  window->ToolWindows().ProjectManager()->hide();
  w.activateWindow();
  w.memMain->setFocus();
  QTest::keyClick(w.memMain, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->ToolWindows().ProjectManager()->isVisible());
}

}  // namespace
