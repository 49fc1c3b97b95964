// Editing values in Local variables and Watches: a double-click on a value
// or F2 opens its editor, Enter hands the text and the row's expression on,
// the value shown stays the debugger's; rows without an expression take
// none; a value read back replaces its line and its elements.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "LocalVars.h"
#include "WatchesWnd.h"

namespace {

// The open editor of a tree, if any (a closed one waits for its deletion).
QLineEdit* Editor(QTreeWidget* tree) {
  for (QLineEdit* editor : tree->viewport()->findChildren<QLineEdit*>())
    if (!editor->isHidden()) return editor;
  return nullptr;
}

// "name = value" per row, children indented.
QStringList Rows(const QTreeWidget* tree) {
  QStringList rows;
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
    rows << QString(2 * depth, QLatin1Char(' ')) + item->text(0) + " = " + item->text(1);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return rows;
}

struct TSet {
  QString Expression, Value;
  friend bool operator==(const TSet&, const TSet&) = default;
};
void PrintTo(const TSet& set, std::ostream* os) {
  *os << set.Expression.toStdString() << " := " << set.Value.toStdString();
}

class ValueEditing : public ::testing::Test {
 protected:
  // Types text into the open editor and confirms it.
  static void Enter(QTreeWidget* tree, const QString& text, Qt::Key key = Qt::Key_Return) {
    QLineEdit* editor = Editor(tree);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    QApplication::processEvents();
  }
  std::vector<TSet> sets;
};

TEST_F(ValueEditing, LocalVariablesByDoubleClickAndF2) {
  TfrmLocalVars w;
  w.OnSetValue = [&](const QString& e, const QString& v) { sets.push_back({e, v}); };
  w.AddThisVariable("$this", "Object");
  w.AddThisVariable("$this->name", "\"cart\"");
  w.AddVariable("$n", "1");
  w.AddVariable("$a", "Array");
  w.AddVariable("$a[\"k\"]", "2");
  w.show();
  QTreeWidget* tree = w.tvwMain;
  tree->topLevelItem(3)->setExpanded(true);
  ASSERT_EQ(Rows(tree),
            (QStringList{"this = Object", "this->name = \"cart\"", "n = 1", "a = (array)", "  \"k\" = 2"}));

  // A double-click on the value of $n, the new value entered.
  QTreeWidgetItem* n = tree->topLevelItem(2);
  emit tree->itemDoubleClicked(n, 1);
  Enter(tree, "41 + 1");
  EXPECT_EQ(sets, (std::vector<TSet>{{"$n", "41 + 1"}}));
  EXPECT_EQ(n->text(1), "1");  // until the debugger's answer comes
  // F2 on an element: its expression is the line's name.
  tree->setCurrentItem(tree->topLevelItem(3)->child(0));
  QTest::keyClick(tree, Qt::Key_F2);
  Enter(tree, "'two'");
  EXPECT_EQ(sets.back(), (TSet{"$a[\"k\"]", "'two'"}));
  // A property of $this; $this itself takes none.
  EXPECT_TRUE(w.EditValue(tree->topLevelItem(1)));
  Enter(tree, "\"bag\"");
  EXPECT_EQ(sets.back(), (TSet{"$this->name", "\"bag\""}));
  EXPECT_FALSE(w.EditValue(tree->topLevelItem(0)));
  // Escape, an unchanged or an empty value sets nothing; a double-click on
  // the name opens no editor.
  const std::size_t before = sets.size();
  ASSERT_TRUE(w.EditValue(n));
  Enter(tree, "5", Qt::Key_Escape);
  ASSERT_TRUE(w.EditValue(n));
  Enter(tree, "1");
  ASSERT_TRUE(w.EditValue(n));
  Enter(tree, "  ");
  emit tree->itemDoubleClicked(n, 0);
  EXPECT_EQ(Editor(tree), nullptr);
  EXPECT_EQ(sets.size(), before);
  // The tree's own triggers open nothing on the names.
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ValueEditing, AValueReadBackReplacesItsLineAndElements) {
  TfrmLocalVars w;
  auto stop = [&w] {
    w.BeginVariables();
    w.AddVariable("$n", "1");
    w.AddVariable("$a", "Array");
    w.AddVariable("$a[0]", "10");
    w.AddVariable("$a[1]", "20");
    w.AddVariable("$z", "\"end\"");
    w.EndVariables();
  };
  stop();
  QTreeWidget* tree = w.tvwMain;
  tree->topLevelItem(1)->setExpanded(true);
  QTreeWidgetItem* first = tree->topLevelItem(0);
  // A scalar: the same item, the new value.
  ASSERT_TRUE(w.ReplaceValue("$n", {{"$n", "42"}}));
  EXPECT_EQ(tree->topLevelItem(0), first);
  EXPECT_EQ(Rows(tree), (QStringList{"n = 42", "a = (array)", "  0 = 10", "  1 = 20", "z = \"end\""}));
  // An array gets other elements and stays expanded; the lines after it stay.
  ASSERT_TRUE(w.ReplaceValue("$a", {{"$a", "Array"}, {"$a[0]", "7"}}));
  EXPECT_EQ(Rows(tree), (QStringList{"n = 42", "a = (array)", "  0 = 7", "z = \"end\""}));
  EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
  // An element; a scalar that becomes an array.
  ASSERT_TRUE(w.ReplaceValue("$a[0]", {{"$a[0]", "8"}}));
  ASSERT_TRUE(w.ReplaceValue("$z", {{"$z", "Array"}, {"$z[0]", "1"}}));
  tree->topLevelItem(2)->setExpanded(true);
  EXPECT_EQ(Rows(tree), (QStringList{"n = 42", "a = (array)", "  0 = 8", "z = (array)", "  0 = 1"}));
  // A name the window does not show, or no lines: nothing changes.
  EXPECT_FALSE(w.ReplaceValue("$q", {{"$q", "1"}}));
  EXPECT_FALSE(w.ReplaceValue("$n", {}));
  // The next stop compares with what is shown now.
  stop();
  EXPECT_EQ(Rows(tree), (QStringList{"n = 1", "a = (array)", "  0 = 10", "  1 = 20", "z = \"end\""}));
}

TEST_F(ValueEditing, WatchesByTheirExpressionAndTheirElementsNames) {
  TfrmWatches w;
  w.OnSetValue = [&](const QString& e, const QString& v) { sets.push_back({e, v}); };
  w.SetExpressions({"$total", "$cart->items"});
  w.ShowValues([](const QString& expression) {
    if (expression == "$total") return TfrmWatches::TWatchLines{{"$total", "3"}};
    return TfrmWatches::TWatchLines{{"$cart->items", "Array"}, {"$cart->items[0]", "\"a\""}};
  });
  w.show();
  QTreeWidget* tree = w.tvwWatches;
  emit tree->itemDoubleClicked(tree->topLevelItem(0), 1);
  Enter(tree, "4");
  ASSERT_TRUE(w.EditValue(tree->topLevelItem(1)->child(0)));
  Enter(tree, "\"b\"");
  EXPECT_EQ(sets, (std::vector<TSet>{{"$total", "4"}, {"$cart->items[0]", "\"b\""}}));
  EXPECT_EQ(w.ValueText(0), "3");
}

}  // namespace
