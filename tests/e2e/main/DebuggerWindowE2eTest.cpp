// The fast path's debugger from the main window, with the real interpreter
// and the real monitor on the example project: the call stack window and a
// caller's locals, step out, run to cursor in another file, and a
// conditional breakpoint set through the properties dialog.
#include <QLineEdit>

#include "BreakpointDlg.h"
#include "CallStackWnd.h"
#include "MainDebugTestSupport.h"

namespace {

class ShopDebuggerTest : public MainDebugTest {
 protected:
  void SetUp() override {
    const QString shop = Path("shop");
    QDir().mkpath(shop);
    for (const char* name : {"index.php", "lib.php", "page.php", "shop.phj"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/") + name, shop + "/" + name));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/shop.dsk.in"), shop + "/shop.dsk"));
    ASSERT_TRUE(QDir::setCurrent(shop));
    StartDebugging({"shop.phj"});
    ASSERT_EQ(TabCaptions(), (QStringList{"index.php", "lib.php", "page.php"}));
    ASSERT_TRUE(window->ToolWindows().CallStack() && window->ToolWindows().LocalVariables());
  }

  // The call stack window's rows: "function|file|line".
  QStringList StackRows() const {
    QStringList rows;
    QTreeWidget* tree = window->ToolWindows().CallStack()->tvwFrames;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree->topLevelItem(i);
      rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
    }
    return rows;
  }

  // A double-click on a row of the call stack window.
  void DoubleClickFrame(int row) {
    ShowToolWindow(window->ToolWindows().CallStack());
    Settle();
    QTreeWidget* tree = window->ToolWindows().CallStack()->tvwFrames;
    // The window may stand docked in a low panel: the row is brought into view.
    tree->scrollToItem(tree->topLevelItem(row));
    Settle();
    const QRect item = tree->visualItemRect(tree->topLevelItem(row));
    // Within the part of the row that shows.
    const QRect rect = item.intersected(tree->viewport()->rect());
    // A view takes a double-click on the row its press went to.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    Settle();
  }

  int StepOut() {
    return Step([&] { QTest::keyClick(window->memMain, Qt::Key_F8, Qt::ShiftModifier); });
  }

  QStringList Locals() const { return Tree(window->ToolWindows().LocalVariables()); }
};

TEST_F(ShopDebuggerTest, TheCallStackACallersLocalsAndStepOutBack) {
  TfrmMain& w = *window;
  EXPECT_EQ(Key(Qt::Key_F9), 4);
  ASSERT_TRUE(debug->IsFastPath());
  EXPECT_EQ(StackRows(), QStringList{"{main}|index.php|4"});
  // To line 12 with run to cursor, then into total() and price_with_tax().
  w.memMain->SetCaretLine(12);
  EXPECT_EQ(Key(Qt::Key_F4), 12);
  EXPECT_EQ(Key(Qt::Key_F7), 37);
  EXPECT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(Key(Qt::Key_F8), 38);
  EXPECT_EQ(Key(Qt::Key_F8), 39);
  EXPECT_EQ(Key(Qt::Key_F7), 6);
  EXPECT_EQ(StackRows(),
            (QStringList{"price_with_tax|lib.php|6", "Cart::total|lib.php|39", "{main}|index.php|12"}));
  EXPECT_TRUE(Locals().contains("net = 1.2")) << Locals().join("\n").toStdString();

  // The caller's frame: its line with the frame mark, its locals and $this.
  DoubleClickFrame(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Locals().contains("name = \"apple\""); }, kWait))
      << Locals().join("\n").toStdString();
  // The function's own variables first, then $this as one row with its class.
  EXPECT_EQ(Locals().first(), "sum = 0");
  EXPECT_TRUE(Locals().contains("this = Object (Cart)")) << Locals().join("\n").toStdString();
  EXPECT_EQ(w.memMain->Document().FrameLine(), 38);
  EXPECT_EQ(w.memMain->Document().ExecutionLine(), 5);

  // Out of price_with_tax(): the next statement of total(), the loop's next
  // pass; out of total(): back in index.php.
  EXPECT_EQ(StepOut(), 39);
  EXPECT_TRUE(Locals().contains("name = \"pear\"")) << Locals().join("\n").toStdString();
  EXPECT_EQ(StackRows().size(), 2);
  EXPECT_EQ(StepOut(), 13);
  EXPECT_EQ(CurrentName(), "index.php");
  EXPECT_EQ(StackRows(), QStringList{"{main}|index.php|13"});

  // Run to cursor in the other file: format_price(), called by line 13.
  w.SelectTab(1);
  ASSERT_EQ(CurrentName(), "lib.php");
  w.memMain->SetCaretLine(12);
  EXPECT_EQ(Key(Qt::Key_F4), 12);
  EXPECT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(StackRows(), (QStringList{"format_price|lib.php|12", "{main}|index.php|13"}));
  w.RunAction(w.atnDebugReset);
  ASSERT_TRUE(WaitEnded());
  EXPECT_TRUE(StackRows().isEmpty());
}

TEST_F(ShopDebuggerTest, AConditionalBreakpointSetThroughTheDialogStopsOnlyWhenTrue) {
  TfrmMain& w = *window;
  w.SelectTab(1);
  ASSERT_EQ(CurrentName(), "lib.php");
  const QString lib = w.CurrentFile()->FileName();
  auto answer = [](const QString& condition) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<TfrmBreakpointProps*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      dialog->edtCondition->setText(condition);
      dialog->accept();
    });
  };
  answer("$name == 'pear'");
  w.EditBreakpoint(lib, 27);
  Settle();
  w.SelectTab(0);  // the project's script runs
  EXPECT_EQ(Key(Qt::Key_F9), 4);
  EXPECT_EQ(Key(Qt::Key_F9), 27);  // the second pass of Cart::add, not the first
  EXPECT_TRUE(Locals().contains("name = \"pear\"")) << Locals().join("\n").toStdString();

  // A condition that does not compile stops there and says so.
  answer("$name ==");
  w.EditBreakpoint(lib, 27);
  Settle();
  EXPECT_EQ(Key(Qt::Key_F9), 27);
  EXPECT_TRUE(Locals().contains("name = \"plum\"")) << Locals().join("\n").toStdString();
  const QStringList failed = Messages().filter("The condition $name == does not compile");
  EXPECT_EQ(failed.size(), 1) << Messages().join("\n").toStdString();
  w.RunAction(w.atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

}  // namespace
