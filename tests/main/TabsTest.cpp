// Editor tabs: opening, switching, closing, Ctrl+Tab, the buffer handed over
// whole, the status bar.
#include <QAction>
#include <QTest>

#include <functional>
#include <stdexcept>

#include "EditorFns.h"
#include "EditorTabBar.h"
#include "MainWindowTestSupport.h"

namespace {

class TabsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    Start();
    for (const char* name : {"a.php", "b.php", "c.php"})
      files << WriteFile(QString::fromLatin1(name), QByteArray("<?php\n// ") + name + "\necho 1;\n");
  }
  void OpenAll() {
    dialogs.OpenAnswers = {files};
    window->RunAction(window->atnOpen);
  }
  QStringList files;
};

TEST_F(TabsTest, OpenThreeSwitchAndClose) {
  TfrmMain& w = *window;
  OpenAll();
  ASSERT_EQ(dialogs.Texts("Open"), QStringList{"Open file..."});
  EXPECT_EQ(dialogs.Log[0].Spec.Filter, "PHP files (*.php)|*.php|All files (*.*)|*.*");
  EXPECT_TRUE(dialogs.Log[0].Spec.MultiSelect);
  EXPECT_EQ(TabCaptions(), (QStringList{"a.php", "b.php", "c.php"}));
  EXPECT_EQ(w.SelectedTab(), 2);  // the last one chosen
  EXPECT_EQ(w.windowTitle(), "Kestrin Development Studio - c.php");
  EXPECT_TRUE(w.IsTabsEditorShown());
  EXPECT_EQ(w.memMain->text(), "<?php\n// c.php\necho 1;\n");
  EXPECT_TRUE(w.atnClose->isEnabled());

  // Opening an open file again selects its tab.
  w.OpenFile(files[0], true);
  EXPECT_EQ(w.TabCount(), 3);
  EXPECT_EQ(CurrentName(), "a.php");
  EXPECT_EQ(w.memMain->text(), "<?php\n// a.php\necho 1;\n");

  // Closing the middle tab selects the one to its right.
  w.SelectTab(1);
  EXPECT_EQ(CurrentName(), "b.php");
  w.RunAction(w.atnClose);
  EXPECT_EQ(TabCaptions(), (QStringList{"a.php", "c.php"}));
  EXPECT_EQ(w.SelectedTab(), 1);
  EXPECT_EQ(CurrentName(), "c.php");
  EXPECT_EQ(w.Desktop()->Modules.Count(), 2);
  // Closing the last tab selects the new last one.
  w.RunAction(w.atnClose);
  EXPECT_EQ(TabCaptions(), QStringList{"a.php"});
  EXPECT_EQ(CurrentName(), "a.php");
  EXPECT_EQ(w.memMain->text(), "<?php\n// a.php\necho 1;\n");
  // Closing the only tab leaves none.
  w.RunAction(w.atnClose);
  EXPECT_EQ(w.TabCount(), 0);
  EXPECT_EQ(w.SelectedTab(), -1);
  EXPECT_EQ(w.CurrentFile(), nullptr);
  EXPECT_FALSE(w.IsTabsEditorShown());
  EXPECT_EQ(w.windowTitle(), "Kestrin Development Studio");
  for (QAction* a : {w.atnClose, w.atnCloseAll, w.atnSaveAs, w.atnSave, w.atnCut, w.atnCopy, w.atnPaste,
                     w.atnSelectAll, w.atnFind, w.atnGotoLine, w.atnPrint, w.atnUndo})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(dialogs.Texts("Confirm").isEmpty());  // nothing was modified
}

TEST_F(TabsTest, ClickingATabSwitchesFiles) {
  TfrmMain& w = *window;
  OpenAll();
  w.tabsEditor->setCurrentIndex(0);  // as a click does
  EXPECT_EQ(w.SelectedTab(), 0);
  EXPECT_EQ(CurrentName(), "a.php");
  EXPECT_EQ(w.windowTitle(), "Kestrin Development Studio - a.php");
}

TEST_F(TabsTest, NextAndPreviousEditorWrap) {
  TfrmMain& w = *window;
  // Window shortcuts need the active window.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // No tab, then one tab: nothing happens.
  QTest::keyClick(w.memMain, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedTab(), -1);
  w.OpenFile(files[0], true);
  QTest::keyClick(w.memMain, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedTab(), 0);
  EXPECT_EQ(w.memMain->text().left(5), "<?php");  // no tab character typed
  w.OpenFile(files[1], true);
  w.OpenFile(files[2], true);
  ASSERT_EQ(w.SelectedTab(), 2);
  // Ctrl+Tab on the last selects the first; Ctrl+Shift+Tab on the first the last.
  QTest::keyClick(w.memMain, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedTab(), 0);
  EXPECT_EQ(CurrentName(), "a.php");
  QTest::keyClick(w.memMain, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.SelectedTab(), 2);
  EXPECT_EQ(CurrentName(), "c.php");
  w.RunAction(w.atnPrevEditor);
  EXPECT_EQ(CurrentName(), "b.php");
  w.RunAction(w.atnNextEditor);
  EXPECT_EQ(CurrentName(), "c.php");
  // With tabs but none selected, Next selects the first and Previous the last.
  w.SelectTab(-1);
  w.RunAction(w.atnNextEditor);
  EXPECT_EQ(w.SelectedTab(), 0);
  w.SelectTab(-1);
  w.RunAction(w.atnPrevEditor);
  EXPECT_EQ(w.SelectedTab(), 2);
}

TEST_F(TabsTest, ModifiedBufferKeepsItsStateAcrossSwitches) {
  TfrmMain& w = *window;
  OpenAll();
  w.SelectTab(0);
  w.memMain->setCursorPosition(2, 0);
  Type(QStringLiteral("$x = 2;\n"));
  ToggleBreakpoint(*w.memMain, 2);
  ToggleBreakpoint(*w.memMain, 4);
  w.memMain->Document().ToggleBookmark(0);
  w.memMain->setCursorPosition(1, 3);
  Settle();
  EXPECT_EQ(w.PanelText(1), "Modified");
  EXPECT_TRUE(w.atnSave->isEnabled());
  EXPECT_TRUE(w.atnUndo->isEnabled());

  w.SelectTab(1);
  EXPECT_EQ(w.memMain->text(), "<?php\n// b.php\necho 1;\n");
  EXPECT_FALSE(w.memMain->isUndoAvailable());
  EXPECT_EQ(w.PanelText(1), "");
  EXPECT_FALSE(w.atnSave->isEnabled());
  EXPECT_TRUE(w.atnSaveAll->isEnabled());  // a parked file is modified
  EXPECT_TRUE(w.Desktop()->Modules.Items(0)->IsModified());
  EXPECT_EQ(BreakpointLinesText(*w.memMain), "");
  EXPECT_FALSE(w.memMain->Document().HasBookmark(0));

  w.SelectTab(0);
  EXPECT_EQ(w.memMain->text(), "<?php\n// a.php\n$x = 2;\necho 1;\n");
  EXPECT_EQ(BreakpointLinesText(*w.memMain), "2 4");
  EXPECT_TRUE(w.memMain->Document().HasBookmark(0));
  EXPECT_EQ(w.memMain->CaretLine(), 2);
  EXPECT_EQ(w.memMain->CaretColumn(), 4);
  EXPECT_EQ(w.PanelText(0), "   2:   4");
  EXPECT_EQ(w.PanelText(1), "Modified");
  EXPECT_TRUE(w.atnSave->isEnabled());
  ASSERT_TRUE(w.memMain->isUndoAvailable());
  w.memMain->undo();
  EXPECT_EQ(w.memMain->text(), "<?php\n// a.php\necho 1;\n");
}

// Each tab marks its file's unsaved changes, as other editors do, the
// shown file's and the parked ones' alike, through typing, switching, undo,
// Save and Save all.
TEST_F(TabsTest, TabsMarkModifiedFiles) {
  TfrmMain& w = *window;
  OpenAll();
  auto marks = [&] {
    QString m;
    for (int i = 0; i < w.TabCount(); ++i)
      m += w.tabsEditor->isTabModified(i) ? QLatin1Char('*') : QLatin1Char('-');
    return m;
  };
  const struct {
    const char* step;
    std::function<void()> act;
    const char* marks;
  } steps[] = {
      {"opened", [] {}, "---"},
      {"typed into c.php", [&] { Type(QStringLiteral("x")); }, "--*"},
      {"switched to a.php", [&] { w.SelectTab(0); }, "--*"},
      {"typed into a.php", [&] { Type(QStringLiteral("y")); }, "*-*"},
      {"undone in a.php",
       [&] {
         w.memMain->undo();
         Settle();
       },
       "--*"},
      {"typed into a.php again", [&] { Type(QStringLiteral("z")); }, "*-*"},
      {"saved a.php",
       [&] {
         w.RunAction(w.atnSave);
         Settle();
       },
       "--*"},
      {"typed into b.php",
       [&] {
         w.SelectTab(1);
         Type(QStringLiteral("w"));
       },
       "-**"},
      {"saved all",
       [&] {
         w.RunAction(w.atnSaveAll);
         Settle();
       },
       "---"},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(marks(), QString::fromLatin1(s.marks)) << s.step;
  }
  EXPECT_EQ(TabCaptions(), QStringList({"a.php", "b.php", "c.php"}));
  EXPECT_EQ(w.tabsEditor->tabCaption(1), "b.php");
  Type(QStringLiteral("v"));
  EXPECT_EQ(w.tabsEditor->tabCaption(1), "b.php*");
}

TEST_F(TabsTest, StatusBarShowsCaretAndModified) {
  TfrmMain& w = *window;
  QByteArray text = "<?php\n";
  for (int i = 2; i <= 300; ++i) text += QByteArray(100, 'x') + "\n";
  w.OpenFile(WriteFile("long.php", text), true);
  Settle();
  EXPECT_EQ(w.PanelText(0), "   1:   1");
  EXPECT_EQ(w.PanelText(1), "");
  w.memMain->setCursorPosition(291, 76);
  Settle();
  EXPECT_EQ(w.PanelText(0), " 292:  77");
  Type(QStringLiteral("y"));
  EXPECT_EQ(w.PanelText(0), " 292:  78");
  EXPECT_EQ(w.PanelText(1), "Modified");
  w.RunAction(w.atnSave);
  Settle();
  EXPECT_EQ(w.PanelText(1), "");
  EXPECT_FALSE(w.atnSave->isEnabled());
  EXPECT_FALSE(w.atnSaveAll->isEnabled());
}

// With no file left the caret position and "Modified" of the file that went
// would describe nothing: both panels are emptied.
TEST_F(TabsTest, StatusPanelsEmptyWhenNoFileIsLeft) {
  TfrmMain& w = *window;
  struct Case {
    const char* name;
    bool closeAll;
  };
  for (const Case c : {Case{"Close", false}, Case{"Close all", true}}) {
    w.OpenFile(files[0], true);
    w.memMain->setCursorPosition(1, 3);
    Type(QStringLiteral("y"));
    ASSERT_EQ(w.PanelText(0), "   2:   5") << c.name;
    ASSERT_EQ(w.PanelText(1), "Modified") << c.name;
    dialogs.Answers = {TMsgButton::No};  // do not save the file / the project
    w.RunAction(c.closeAll ? w.atnCloseAll : w.atnClose);
    Settle();
    ASSERT_EQ(w.CurrentFile(), nullptr) << c.name;
    EXPECT_EQ(w.PanelText(0), "") << c.name;
    EXPECT_EQ(w.PanelText(1), "") << c.name;
    // The next file shown fills them again.
    w.OpenFile(files[1], true);
    Settle();
    EXPECT_EQ(w.PanelText(0), "   1:   1") << c.name;
    EXPECT_EQ(w.PanelText(1), "") << c.name;
    dialogs.Answers.clear();
    w.RunAction(w.atnClose);
  }
}

TEST_F(TabsTest, MultiLineMenuItem) {
  TfrmMain& w = *window;
  EXPECT_TRUE(w.mniEditorMultiline->isChecked());
  EXPECT_TRUE(w.IsTabsMultiLine());
  w.mniEditorMultiline->trigger();
  EXPECT_FALSE(w.mniEditorMultiline->isChecked());
  EXPECT_FALSE(w.IsTabsMultiLine());
  EXPECT_TRUE(w.tabsEditor->usesScrollButtons());
  w.mniEditorMultiline->trigger();
  EXPECT_TRUE(w.IsTabsMultiLine());
  EXPECT_FALSE(w.tabsEditor->usesScrollButtons());
}

TEST_F(TabsTest, TabWithoutFileIsAnInternalError) {
  TfrmMain& w = *window;
  w.tabsEditor->blockSignals(true);
  w.tabsEditor->addTab(QStringLiteral("stray"));
  w.tabsEditor->blockSignals(false);
  try {
    w.EditorForTab(0);
    FAIL() << "no assertion";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Tab did not hold and editor");
  }
  EXPECT_THROW(w.EditorForTab(5), std::logic_error);
}

}  // namespace

namespace {

// Tabs made while the tab area is hidden (start-up, Open) still get their
// row once it shows: the editor sits below them, not over them.
TEST_F(TabsTest, TabRowIsLaidOutWhenTheTabAreaShows) {
  TfrmMain& w = *window;
  w.Desktop()->AddFile(files[0]);
  w.Desktop()->AddFile(files[1]);
  w.Desktop()->CurrentModule = 1;
  w.ReopenDesktopFiles();
  ASSERT_TRUE(w.IsTabsEditorShown());
  QCoreApplication::processEvents();
  EXPECT_GT(w.tabsEditor->height(), 10);
  EXPECT_GE(w.memMain->y(), w.tabsEditor->y() + w.tabsEditor->height());
}

}  // namespace
