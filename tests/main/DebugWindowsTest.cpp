// The breakpoints, watches and call stack windows from the main window:
// breakpoints following the editor's lines, the properties dialog, the
// breakpoints window's commands, and breakpoints and watches through a close
// and a start of the project.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "BreakpointDlg.h"
#include "DebugPresenter.h"
#include "MainWindowTestSupport.h"
#include "ToolWindows.h"

namespace {

class DebugWindowsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    a = WriteFile("a.php", "<?php\n$i = 1;\n$j = 2;\n$k = 3;\n$l = 4;\necho $i;\n");
    lib = WriteFile("lib.php", "<?php\nfunction f() {\n  return 1;\n}\n");
    phj = WriteProject("p.phj", {a, lib});
    WriteFile("p.dsk",
              QStringLiteral("[Desktop]\nModuleCount=2\nCurrentModule=0\n[DeskModule0]\nFileName=%1\n"
                             "[DeskModule1]\nFileName=%2\n")
                  .arg(a, lib)
                  .toUtf8());
  }
  void Restart() {
    window->close();
    window.reset();
    Start({phj});
    Settle();
  }
  // The editor's breakpoints as "line" or "line off" (1-based).
  QStringList EditorBreakpoints() const {
    QStringList result;
    for (const TBreakpoint& bp : window->memMain->Document().Breakpoints())
      result << QString::number(bp.Line + 1) + (bp.Enabled ? "" : " off");
    return result;
  }
  QStringList WindowRows() const {
    QStringList rows;
    for (int i = 0; i < window->ToolWindows().Breakpoints()->RowCount(); ++i) {
      const QTreeWidgetItem* item = window->ToolWindows().Breakpoints()->tvwBreakpoints->topLevelItem(i);
      rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3),
                          item->checkState(0) == Qt::Checked ? "on" : "off"}
                  .join('|');
    }
    return rows;
  }
  void ToggleAt(int line) {
    window->memMain->SetCaretLine(line);
    window->RunAction(window->atnDebugBreakpoint);
  }
  // Answers the next properties dialog with a condition.
  void AnswerProperties(const QString& condition, bool enabled) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<TfrmBreakpointProps*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      dialog->edtCondition->setText(condition);
      dialog->chkEnabled->setChecked(enabled);
      dialog->accept();
    });
  }

  QString a, lib, phj;
};

TEST_F(DebugWindowsTest, BreakpointsFollowTheLinesAndTheWindowListsAndRemoves) {
  Start({phj});
  Settle();
  ASSERT_EQ(CurrentName(), "a.php");
  ToggleAt(3);
  ToggleAt(5);
  // A line typed above both moves them down; deleting line 6 (was 5) drops one.
  window->memMain->SetCaretLine(1);
  window->memMain->SetCaretColumn(1);
  Type("// top\n");
  TBreakpointList& list = window->Desktop()->Breakpoints;
  EXPECT_EQ(list.EnabledLines(a), "4 6");
  ASSERT_TRUE(window->ToolWindows().Breakpoints());
  EXPECT_EQ(WindowRows(), QStringList({"a.php|4|||on", "a.php|6|||on"}));

  // The properties dialog from the window: a condition, disabled.
  window->ToolWindows().Breakpoints()->tvwBreakpoints->setCurrentItem(
      window->ToolWindows().Breakpoints()->tvwBreakpoints->topLevelItem(1));
  AnswerProperties("$l == 4", false);
  window->ToolWindows().Breakpoints()->EditSelected();
  EXPECT_EQ(WindowRows(), QStringList({"a.php|4|||on", "a.php|6|$l == 4||off"}));
  EXPECT_EQ(EditorBreakpoints(), QStringList({"4", "6 off"}));
  // The monitor of the original protocol gets the enabled lines only.
  QString sent;
  window->DebugPresenter().DebugGetBreakpoints(a, sent);
  EXPECT_EQ(sent, "4");

  // The check box enables it again; Delete removes the first row.
  window->ToolWindows().Breakpoints()->tvwBreakpoints->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(EditorBreakpoints(), QStringList({"4", "6"}));
  window->ToolWindows().Breakpoints()->tvwBreakpoints->setCurrentItem(
      window->ToolWindows().Breakpoints()->tvwBreakpoints->topLevelItem(0));
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(window->ToolWindows().Breakpoints()->tvwBreakpoints, &del);
  EXPECT_EQ(WindowRows(), QStringList({"a.php|6|$l == 4||on"}));
  EXPECT_EQ(EditorBreakpoints(), QStringList({"6"}));

  // A file not shown yet: the dialog sets its breakpoint in the list alone;
  // double-click goes there and its marker appears.
  AnswerProperties("", true);
  window->EditBreakpoint(lib, 3);
  EXPECT_EQ(list.EnabledLines(lib), "3");
  window->ToolWindows().Breakpoints()->tvwBreakpoints->setCurrentItem(
      window->ToolWindows().Breakpoints()->tvwBreakpoints->topLevelItem(1));
  window->ToolWindows().Breakpoints()->GotoSelected();
  EXPECT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(window->memMain->CaretLine(), 3);
  EXPECT_EQ(EditorBreakpoints(), QStringList({"3"}));
}

TEST_F(DebugWindowsTest, BreakpointsAndWatchesSurviveClosingAndReopening) {
  Start({phj});
  Settle();
  ToggleAt(2);
  ToggleAt(6);
  AnswerProperties("$i > 0", true);
  window->EditBreakpoint(a, 2);
  // Add watch takes the word at the caret, then the selection.
  window->memMain->SetCaretLine(4);
  window->memMain->SetCaretColumn(2);
  window->RunAction(window->atnAddWatch);
  window->memMain->SetSel(window->memMain->Document().LineIndex(1),
                          window->memMain->Document().LineIndex(1) + 6, false);
  window->RunAction(window->atnAddWatch);
  ASSERT_TRUE(window->ToolWindows().Watches());
  EXPECT_EQ(window->ToolWindows().Watches()->Expressions(), QStringList({"$k", "$i = 1"}));
  dialogs.InputAnswers.push_back(QString("count($argv)"));
  QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(window->ToolWindows().Watches()->tvwWatches, &insert);
  EXPECT_EQ(window->ToolWindows().Watches()->Expressions(), QStringList({"$k", "$i = 1", "count($argv)"}));

  Restart();
  EXPECT_EQ(CurrentName(), "a.php");
  EXPECT_EQ(EditorBreakpoints(), QStringList({"2", "6"}));
  const TIDEBreakpoint* bp = window->Desktop()->Breakpoints.Find(a, 2);
  ASSERT_TRUE(bp);
  EXPECT_EQ(bp->Condition, "$i > 0");
  EXPECT_EQ(window->ToolWindows().Watches()->Expressions(), QStringList({"$k", "$i = 1", "count($argv)"}));
  EXPECT_EQ(window->ToolWindows().Breakpoints()->RowCount(), 2);

  // The file loses lines on disk: the breakpoint of line 6 goes, with a message.
  window->close();
  window.reset();
  WriteFile("a.php", "<?php\n$i = 1;\n");
  Start({phj});
  Settle();
  EXPECT_EQ(EditorBreakpoints(), QStringList({"2"}));
  ASSERT_TRUE(window->ToolWindows().Messages());
  EXPECT_TRUE(window->ToolWindows().Messages()->Lines().contains(
      "Breakpoint on line 6 of " + a + " removed: the file has no such line any more"))
      << window->ToolWindows().Messages()->Lines().join('\n').toStdString();
}

TEST_F(DebugWindowsTest, CallStackFramesOpenTheirFileWithTheFrameMark) {
  Start({phj});
  Settle();
  ASSERT_TRUE(window->ToolWindows().CallStack());
  window->DebugPresenter().ShowCallStack({{"f", lib, 3}, {"{main}", a, 6}}, 2);
  QTreeWidget* tree = window->ToolWindows().CallStack()->tvwFrames;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "f");
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "lib.php");
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "3");
  EXPECT_EQ(tree->topLevelItem(2)->text(0), "(2 more frames not shown)");

  window->memMain->Document().SetExecutionLine(1);
  window->ToolWindows().CallStack()->ActivateFrame(1);
  EXPECT_EQ(CurrentName(), "a.php");
  EXPECT_EQ(window->memMain->CaretLine(), 6);
  EXPECT_EQ(window->memMain->Document().FrameLine(), 5);
  EXPECT_EQ(window->memMain->Document().ExecutionLine(), 1);  // the execution mark stays
  // The innermost frame has no frame mark; the outer one's mark goes.
  window->ToolWindows().CallStack()->ActivateFrame(0);
  EXPECT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(window->memMain->Document().FrameLine(), -1);
  EXPECT_EQ(window->DebugPresenter().FrameFile(), TFileId{});
  window->DebugPresenter().DebugSessionEnded();  // the end of a session
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// The error line, the execution mark and the frame mark of a file that is
// closed go with it: files opened afterwards (the allocator may put one
// where the closed one was) get none of them.
TEST_F(DebugWindowsTest, FilesOpenedAfterAClosedOneGetNoneOfItsMarks) {
  Start({phj});
  Settle();
  ASSERT_EQ(CurrentName(), "a.php");
  const TFileId closed = window->CurrentFile()->Id();
  TDebugPresenter& presenter = window->DebugPresenter();
  presenter.ShowExecutionLine(3);
  presenter.ShowFrame(1, {"f", a, 5});
  Settle();
  presenter.DebugError(1, 2, "boom");
  ASSERT_EQ(presenter.ErrorLine(), 2);
  ASSERT_EQ(presenter.ErrorFile(), closed);
  ASSERT_EQ(presenter.ExecutionFile(), closed);
  ASSERT_EQ(presenter.FrameFile(), closed);
  window->RunAction(window->atnClose);
  ASSERT_EQ(CurrentName(), "lib.php");
  const QColor red(255, 0, 0);
  QList<TIDEFile*> opened;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    window->RunAction(window->atnNew);
    opened << window->CurrentFile();
    EXPECT_NE(opened.last()->Id(), closed);
    EXPECT_EQ(presenter.ErrorFile(), TFileId{});
    EXPECT_EQ(presenter.ExecutionFile(), TFileId{});
    EXPECT_EQ(presenter.FrameFile(), TFileId{});
    EXPECT_EQ(window->memMain->Document().ExecutionLine(), -1);
    EXPECT_EQ(window->memMain->Document().FrameLine(), -1);
  }
  // Marks of their own, where the closed file had its marks.
  for (TIDEFile* file : opened) {
    window->SelectTab(window->TabOfFile(file));
    Type("<?php\n$x = 1;\n$y = 2;\n");
    window->memMain->Document().SetFrameLine(0);
    window->memMain->Document().SetLineColors(1, red, red);
  }
  // Taking the closed file's marks away takes none of theirs.
  presenter.ClearFrameMark();
  presenter.ClearErrorLine();
  EXPECT_EQ(presenter.ErrorLine(), -1);
  for (TIDEFile* file : opened) {
    window->SelectTab(window->TabOfFile(file));
    EXPECT_EQ(window->memMain->Document().FrameLine(), 0) << CurrentName().toStdString();
    EXPECT_EQ(window->memMain->Document().LineBackColor(1), red) << CurrentName().toStdString();
  }
}

}  // namespace
