#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BrowserWnd.h"
#include "Evaluate.h"
#include "IDEDesktop.h"
#include "IniFile.h"
#include "LocalVars.h"
#include "MessagesDlg.h"
#include "ProjectManager.h"
#include "RichHintWnd.h"
#include "Splash.h"
#include "SyntaxMemo.h"
#include "WindowsTestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Messages

TEST(Messages, KeepsTheLast101Lines) {
  TfrmMessages w;
  w.hide();
  for (int i = 1; i <= 150; ++i) w.AddMessage(QStringLiteral("message %1").arg(i));
  const QStringList lines = w.Lines();
  ASSERT_EQ(lines.size(), 101);
  EXPECT_EQ(lines.first(), "message 50");
  EXPECT_EQ(lines.last(), "message 150");
  EXPECT_TRUE(w.isHidden());  // AddMessage leaves it hidden
  EXPECT_EQ(w.lstMessages->currentRow(), -1);

  w.AddMessageAndShow(QString());  // an empty text is a line too
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Lines().size(), 101);
  EXPECT_EQ(w.Lines().first(), "message 51");
  EXPECT_EQ(w.Lines().last(), "");

  w.AddMessage("two\nlines stay one");
  EXPECT_EQ(w.Lines().last(), "two\nlines stay one");
  w.mniClearMessages->trigger();
  EXPECT_TRUE(w.Lines().isEmpty());
  w.ClearMessages();
  EXPECT_TRUE(w.Lines().isEmpty());
}

TEST(Messages, PopupEntries) {
  TfrmMessages w;
  const QList<QAction*> entries = w.pumMessages->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->text(), "Copy");
  EXPECT_EQ(entries[1]->text(), "Clear messages");
  EXPECT_EQ(entries[2]->text(), "Dockable");
  EXPECT_TRUE(entries[2]->isChecked());
  w.SetDockable(false);
  EXPECT_FALSE(entries[2]->isChecked());
  entries[2]->trigger();  // toggles, as the project manager's entry does
  EXPECT_TRUE(w.Dockable());
}

// ---------------------------------------------------------------------------
// Variables

// The tree as text: one line per node, two blanks of indent per level.
QString Dump(QTreeWidget* tree) {
  QString out;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
    out += QString(depth * 2, ' ') + node->text(0) + " = " + node->text(1) + "\n";
    // Elements get their items when their array is first expanded.
    const bool expanded = node->isExpanded();
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    node->setExpanded(expanded);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return out;
}

TEST(Variables, AddVariableNesting) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> lines;
    const char* tree;
  } cases[] = {
      {"arrays open and close by prefix",
       {{"$a", "Array"},
        {"$a[0]", "1"},
        {"$a[\"k\"]", "x"},
        {"$m", "Array"},
        {"$m[0]", "Array"},
        {"$m[0][1]", "5"},
        {"$m[2]", "7"},
        {"$c", "3"}},
       "a = (array)\n"
       "  0 = 1\n"
       "  \"k\" = x\n"
       "m = (array)\n"
       "  0 = (array)\n"
       "    1 = 5\n"
       "  2 = 7\n"
       "c = 3\n"},
      {"empty array", {{"$a", "Array"}, {"$b", "1"}}, "a = (array)\nb = 1\n"},
      {"a string holding Array", {{"$s", "Array"}, {"$t", "array"}}, "s = (array)\nt = array\n"},
      {"object members are siblings",
       {{"$o", "Object"}, {"$o->p", "1"}, {"$o->q", "Array"}, {"$o->q[0]", "z"}},
       "o = Object\no->p = 1\no->q = (array)\n  0 = z\n"},
      {"names without $",
       {{"GLOBALS", "Array"}, {"GLOBALS[x]", "1"}, {"x", "2"}},
       "GLOBALS = (array)\n  x = 1\nx = 2\n"},
      {"prefix ignores letter case", {{"$A", "Array"}, {"$a[0]", "1"}}, "A = (array)\n  0 = 1\n"},
      {"member of an element object",
       {{"$a", "Array"}, {"$a[0]", "Object"}, {"$a[0]->p", "1"}},
       "a = (array)\n  0 = Object\n  0->p = 1\n"},
      {"string key with a bracket",
       {{"$a", "Array"}, {"$a[\"x]y\"]->p", "1"}},
       "a = (array)\n  \"x]y\"->p = 1\n"},
      {"an empty name is ignored", {{"", "1"}, {"$a", "2"}}, "a = 2\n"},
      {"the line of members left out goes under the array it cuts",
       {{"$a", "Array"}, {"$a[0]", "Array"}, {"$a[0][0]", "1"}, {"...", "(more left out)"}, {"$b", "2"}},
       "a = (array)\n  0 = (array)\n    0 = 1\n    ... = (more left out)\nb = 2\n"},
      {"outside any array it stands on its own",
       {{"$o", "Object"}, {"...", "(more)"}},
       "o = Object\n... = (more)\n"},
  };
  for (const auto& c : cases) {
    TfrmLocalVars w;
    for (const auto& [name, value] : c.lines) w.AddVariable(name, value);
    EXPECT_EQ(Dump(w.tvwMain), c.tree) << c.what;
    for (QTreeWidgetItem* item : w.tvwMain->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
      EXPECT_FALSE(item->isExpanded()) << c.what;
  }
}

TEST(Variables, ClearVariablesClosesEveryArray) {
  TfrmLocalVars w;
  w.AddVariable("$a", "Array");
  w.AddVariable("$a[0]", "Array");
  EXPECT_EQ(w.ArrayPrefix(), QStringList({"$a[", "$a[0]["}));
  w.ClearVariables();
  EXPECT_TRUE(w.ArrayPrefix().isEmpty());
  EXPECT_EQ(w.tvwMain->topLevelItemCount(), 0);
  w.AddVariable("$a[0][1]", "5");
  EXPECT_EQ(Dump(w.tvwMain), "a[0][1] = 5\n");
}

TEST(Variables, RepeatedNamesOnceAndThisAtTheTop) {
  TfrmLocalVars w;
  const std::pair<const char*, const char*> lines[] = {
      {"$u", "Object"},      {"$u->tags", "Array"}, {"$u->tags[0]", "a"}, {"$u->id", "7"}, {"$n", "1"},
      {"$u->tags", "Array"}, {"$u->tags[0]", "a"},  {"$u->id", "7"},      {"$n", "1"},     {"$U", "2"}};
  for (const auto& [name, value] : lines) w.AddVariable(name, value);
  w.AddThisVariable("$this", "Object");
  w.AddThisVariable("$this->items", "Array");
  w.AddThisVariable("$this->items[0]", "5");
  w.AddThisVariable("$this->name", "\"x\"");
  EXPECT_EQ(Dump(w.tvwMain),
            "this = Object\n"
            "this->items = (array)\n"
            "  0 = 5\n"
            "this->name = \"x\"\n"
            "u = Object\n"
            "u->tags = (array)\n"
            "  0 = a\n"
            "u->id = 7\n"
            "n = 1\n"
            "U = 2\n");
  // Outside any object the $this line has no value and shows nothing.
  w.ClearVariables();
  w.AddThisVariable("$this", "");
  w.AddVariable("$n", "1");
  EXPECT_EQ(Dump(w.tvwMain), "n = 1\n");
}

TEST(Variables, ElementsGetItemsWhenExpandedAndStayExpandedAcrossStops) {
  TfrmLocalVars w;
  auto stop = [&w](int elements) {
    w.ClearVariables();
    w.AddVariable("$a", "Array");
    for (int i = 0; i < elements; ++i) w.AddVariable(QStringLiteral("$a[%1]").arg(i), QString::number(i));
    w.AddVariable("$m", "Array");
    w.AddVariable("$m[0]", "Array");
    w.AddVariable("$m[0][1]", "x");
  };
  stop(100000);
  QTreeWidgetItem* a = w.tvwMain->topLevelItem(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->childCount(), 0);  // not made yet
  EXPECT_EQ(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  a->setExpanded(true);
  EXPECT_EQ(a->childCount(), 100000);
  EXPECT_EQ(a->child(99999)->text(1), "99999");
  QTreeWidgetItem* m = w.tvwMain->topLevelItem(1);
  m->setExpanded(true);
  m->child(0)->setExpanded(true);
  // The next stop: the same arrays open again, with the new elements.
  stop(3);
  a = w.tvwMain->topLevelItem(0);
  m = w.tvwMain->topLevelItem(1);
  EXPECT_TRUE(a->isExpanded());
  EXPECT_EQ(a->childCount(), 3);
  EXPECT_TRUE(m->isExpanded());
  ASSERT_EQ(m->childCount(), 1);
  EXPECT_TRUE(m->child(0)->isExpanded());
  EXPECT_EQ(m->child(0)->child(0)->text(0), "1");
  // Collapsed arrays stay collapsed at the next stop.
  a->setExpanded(false);
  stop(3);
  EXPECT_FALSE(w.tvwMain->topLevelItem(0)->isExpanded());
  EXPECT_EQ(w.tvwMain->topLevelItem(0)->childCount(), 0);
}

// A report that replaces the lines shown (BeginVariables ... EndVariables)
// must leave the tree a window fed only that report shows, with the same
// arrays open afterwards, while the lines that came again keep their items.
struct TReportLine {
  const char* name;
  const char* value;
  bool isThis = false;
};
using TReport = std::vector<TReportLine>;

void Feed(TfrmLocalVars& w, const TReport& report) {
  for (const auto& line : report) {
    if (line.isThis)
      w.AddThisVariable(line.name, line.value);
    else
      w.AddVariable(line.name, line.value);
  }
}

void Replace(TfrmLocalVars& w, const TReport& report) {
  w.BeginVariables();
  Feed(w, report);
  w.EndVariables();
}

void ExpectSameAsFresh(TfrmLocalVars& reused, const TReport& report, const std::string& what) {
  TfrmLocalVars fresh;
  Feed(fresh, report);
  EXPECT_EQ(Dump(reused.tvwMain), Dump(fresh.tvwMain)) << what;
  EXPECT_EQ(reused.ArrayPrefix(), fresh.ArrayPrefix()) << what;
  // The lines after the report go where they go in the fresh window.
  for (const char* next : {"$m[0][9]", "$m[5]", "$u[3]", "$this->items[4]", "$z"}) {
    reused.AddVariable(next, "after");
    fresh.AddVariable(next, "after");
  }
  EXPECT_EQ(Dump(reused.tvwMain), Dump(fresh.tvwMain)) << what << " (lines after the report)";
}

TEST(Variables, AReportReplacesTheLinesShownAsAFreshWindowWouldShowIt) {
  const TReport nested = {
      {"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "x"}, {"$m[2]", "7"}, {"$i", "1"}};
  const TReport repeated = {{"$u", "Array"}, {"$u[0]", "a"}, {"$n", "1"}, {"$u", "Array"},
                            {"$u[0]", "a"},  {"$u[1]", "b"}, {"$k", "1"}};
  const TReport withThis = {{"$x", "1"},
                            {"$this", "Object", true},
                            {"$this->items", "Array", true},
                            {"$this->items[0]", "5", true},
                            {"$y", "2"}};
  const struct {
    const char* what;
    TReport first, second;
  } cases[] = {
      {"the same report", nested, nested},
      {"a value changes at the end",
       nested,
       {{"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "x"}, {"$m[2]", "7"}, {"$i", "2"}}},
      {"an element's value changes",
       nested,
       {{"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "y"}, {"$m[2]", "8"}, {"$i", "1"}}},
      {"an element comes in a nested array",
       nested,
       {{"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "x"}, {"$m[0][2]", "y"}, {"$m[2]", "7"}}},
      {"an array ends earlier", nested, {{"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "x"}}},
      {"a scalar becomes an array",
       nested,
       {{"$m", "Array"}, {"$m[0]", "Array"}, {"$m[0][1]", "x"}, {"$m[2]", "Array"}, {"$m[2][0]", "1"}}},
      {"an array becomes a scalar", nested, {{"$m", "Array"}, {"$m[0]", "3"}, {"$m[2]", "7"}}},
      {"another first line", nested, {{"$a", "1"}, {"$m", "Array"}}},
      {"an empty report", nested, {}},
      {"into an empty window", {}, nested},
      {"repeated lines, then another line",
       repeated,
       {{"$u", "Array"},
        {"$u[0]", "a"},
        {"$n", "1"},
        {"$u", "Array"},
        {"$u[0]", "a"},
        {"$k", "2"},
        {"$q", "3"}}},
      {"a dropped element after the dropped lines kept",
       repeated,
       {{"$u", "Array"}, {"$u[0]", "a"}, {"$n", "1"}, {"$u", "Array"}, {"$u[0]", "a"}, {"$u[2]", "c"}}},
      {"the repeated name is no array any more",
       repeated,
       {{"$u", "Array"}, {"$u[0]", "a"}, {"$n", "1"}, {"$u", "3"}, {"$u[0]", "a"}}},
      {"an element's name after a repeated scalar",
       {{"$u", "Array"}, {"$u[0]", "a"}, {"$u", "3"}, {"$k", "1"}},
       {{"$u", "Array"}, {"$u[0]", "a"}, {"$u", "3"}, {"$u[7]", "z"}}},
      {"a $this member comes",
       withThis,
       {{"$x", "1"},
        {"$this", "Object", true},
        {"$this->items", "Array", true},
        {"$this->items[0]", "5", true},
        {"$this->name", "n", true},
        {"$y", "2"}}},
      {"the $this lines go", withThis, {{"$x", "1"}, {"$z", "3"}}},
      {"a $this element changes",
       withThis,
       {{"$x", "1"},
        {"$this", "Object", true},
        {"$this->items", "Array", true},
        {"$this->items[0]", "6", true},
        {"$y", "2"}}},
  };
  for (const auto& c : cases) {
    for (const bool expanded : {false, true}) {
      const std::string what = std::string(c.what) + (expanded ? " (arrays expanded)" : "");
      TfrmLocalVars w;
      Replace(w, c.first);
      if (expanded)
        for (QTreeWidgetItem* item : w.tvwMain->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
          item->setExpanded(true);
      Replace(w, c.second);
      ExpectSameAsFresh(w, c.second, what);
    }
  }
}

TEST(Variables, LinesThatComeAgainKeepTheirItemsAndExpansion) {
  TfrmLocalVars w;
  auto stop = [&w](const char* last) {
    Replace(w, {{"$a", "Array"}, {"$a[0]", "1"}, {"$a[1]", "2"}, {"$b", "x"}, {"$i", last}});
  };
  stop("1");
  QTreeWidgetItem* a = w.tvwMain->topLevelItem(0);
  QTreeWidgetItem* b = w.tvwMain->topLevelItem(1);
  QTreeWidgetItem* i = w.tvwMain->topLevelItem(2);
  a->setExpanded(true);
  QTreeWidgetItem* element = a->child(1);
  stop("2");
  EXPECT_EQ(w.tvwMain->topLevelItem(0), a);
  EXPECT_EQ(w.tvwMain->topLevelItem(1), b);
  EXPECT_EQ(w.tvwMain->topLevelItem(2), i);
  EXPECT_EQ(a->child(1), element);
  EXPECT_TRUE(a->isExpanded());
  EXPECT_EQ(i->text(1), "2");
  // An element that changes keeps its item too; one that goes takes its item along.
  Replace(w, {{"$a", "Array"}, {"$a[0]", "9"}});
  ASSERT_EQ(w.tvwMain->topLevelItem(0), a);
  EXPECT_EQ(a->childCount(), 1);
  EXPECT_EQ(a->child(0)->text(1), "9");
  EXPECT_EQ(w.tvwMain->topLevelItemCount(), 1);
}

// Reports made at random from a few names, arrays two deep, repeated names
// and $this lines, each replacing the one before.
TEST(Variables, RandomReportsReplacingEachOtherShowWhatAFreshWindowShows) {
  std::mt19937 random(4711);
  std::vector<std::string> texts;  // keeps the names alive
  auto report = [&] {
    TReport lines;
    texts.clear();
    texts.reserve(64);
    const int count = int(random() % 12);
    for (int n = 0; n < count; ++n) {
      const bool isThis = random() % 4 == 0;
      std::string name = isThis ? "$this->" : "$";
      name += char('a' + random() % 3);
      const bool array = random() % 3 == 0;
      texts.push_back(name);
      lines.push_back({nullptr, array ? "Array" : (random() % 2 ? "1" : "2"), isThis});
      if (array) {
        const int elements = int(random() % 3);
        for (int e = 0; e < elements; ++e) {
          const std::string element = name + "[" + std::to_string(e) + "]";
          const bool inner = random() % 4 == 0;
          texts.push_back(element);
          lines.push_back({nullptr, inner ? "Array" : "e", isThis});
          if (inner) {
            texts.push_back(element + "[0]");
            lines.push_back({nullptr, "f", isThis});
          }
        }
      }
    }
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].name = texts[k].c_str();
    return lines;
  };
  TfrmLocalVars w;
  for (int round = 0; round < 300; ++round) {
    const TReport lines = report();
    Replace(w, lines);
    if (round % 3 == 0)
      for (QTreeWidgetItem* item : w.tvwMain->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
        item->setExpanded(true);
    TfrmLocalVars fresh;
    Feed(fresh, lines);
    ASSERT_EQ(Dump(w.tvwMain), Dump(fresh.tvwMain)) << "round " << round;
  }
}

TEST(Variables, ColumnsAndLayout) {
  QTemporaryDir dir;
  const QString path = dir.filePath("v.dsk");
  TfrmLocalVars w;
  w.setObjectName("LocalVariables");
  w.setWindowTitle("Local variables");
  EXPECT_EQ(w.tvwMain->headerItem()->text(0), "Name");
  EXPECT_EQ(w.tvwMain->headerItem()->text(1), "Value");
  EXPECT_EQ(w.tvwMain->header()->sectionSize(0), 97);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[LocalVariables]\nColumn0Width=140\nColumn1Width=-5\nVisible=1\nDockable=0\n");
  }
  {
    TIniFile ini(path, TIniFile::Buffered);
    w.LoadLayout(ini);
  }
  EXPECT_EQ(w.toolTip(), "Local variables");
  EXPECT_EQ(w.tvwMain->header()->sectionSize(0), 140);
  EXPECT_FALSE(w.Dockable());
  EXPECT_FALSE(w.mniDockable->isChecked());
  {
    TIniFile ini(path, TIniFile::Buffered);
    ini.Clear();
    w.SaveLayout(ini);
    ini.Flush();
    EXPECT_EQ(ini.ReadInteger("LocalVariables", "Column0Width", 0), 140);
    EXPECT_TRUE(ini.ValueExists("LocalVariables", "Column1Width"));
    EXPECT_FALSE(ini.ReadBool("LocalVariables", "Dockable", true));
  }
  // A huge width is cut; the window stays usable.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[LocalVariables]\nColumn0Width=2000000000\n");
  }
  TIniFile ini(path, TIniFile::Buffered);
  w.LoadLayout(ini);
  EXPECT_LE(w.tvwMain->header()->sectionSize(0), 10000);
}

// The Name column widens and narrows with the window, keeping its share.
TEST(Variables, TheNameColumnKeepsItsShareWhenTheWindowIsResized) {
  TfrmLocalVars w;
  w.show();
  w.tvwMain->resize(300, 200);  // a visible widget gets its resize at once
  w.tvwMain->header()->resizeSection(0, 100);
  for (const auto& [width, name] : {std::pair{600, 200}, std::pair{150, 50}, std::pair{300, 100}}) {
    SCOPED_TRACE(width);
    w.tvwMain->resize(width, 200);
    EXPECT_EQ(w.tvwMain->header()->sectionSize(0), name);
  }
}

// ---------------------------------------------------------------------------
// Hints

TEST(Hints, CalcHintRect) {
  TRichHintWnd hint;
  const QFontMetrics fm(hint.font());
  const QRect one = hint.CalcHintRect(300, "a & b");
  EXPECT_EQ(one.topLeft(), QPoint(0, 0));
  EXPECT_EQ(one.width(), fm.boundingRect(QRect(0, 0, 300, 0), Qt::TextWordWrap, "a & b").width() + 6);
  EXPECT_EQ(one.height(), fm.height() + 2);
  // The ampersand is shown, not taken as an access key marker.
  EXPECT_GT(hint.CalcHintRect(300, "a&b").width(), hint.CalcHintRect(300, "ab").width());

  const QString longText = "strlen(string str) int returns the length of the given string in bytes";
  const QRect wrapped = hint.CalcHintRect(120, longText);
  EXPECT_LE(wrapped.width(), 120 + 6);
  EXPECT_GE(wrapped.height(), 2 * fm.height() + 2);

  hint.ActivateHint(QRect(QPoint(40, 40), one.size()), "a & b");
  EXPECT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.text(), "a & b");
  hint.ReleaseHint();
  EXPECT_FALSE(hint.isVisible());
}

TEST(Hints, HoverEvaluatesOncePerNewWord) {
  THoverHint hover;
  QStringList asked;
  auto evaluate = [&](const QString& e) {
    asked << e;
    return e == "$a" ? QString("5") : QString();
  };
  const struct {
    bool connected;
    int tokenClass;
    const char* word;
    bool cancel, set;
    const char* hint;
    int asks;  // evaluations so far
  } moves[] = {
      {false, 10, "$a", false, false, "", 0},  // no monitor: nothing
      {true, 10, "$a", true, true, "$a = 5", 1},
      {true, 10, "$a", false, false, "", 1},     // same word: nothing more
      {true, 11, " ", true, false, "", 1},       // not a variable: cancel only
      {true, 10, "$a", false, false, "", 1},     // still the remembered word
      {true, 10, "$b", true, true, "$b = ", 2},  // no answer: empty value
      {true, 255, "", true, false, "", 2},
  };
  for (const auto& m : moves) {
    const THoverHint::TResult r = hover.MouseMove(m.connected, m.tokenClass, m.word, evaluate);
    EXPECT_EQ(r.CancelHint, m.cancel) << m.word;
    EXPECT_EQ(r.SetHint, m.set) << m.word;
    if (m.set) {
      EXPECT_EQ(r.HintText, m.hint);
    }
    EXPECT_EQ(asked.size(), m.asks) << m.word;
  }
  hover.Reset();
  EXPECT_TRUE(hover.MouseMove(true, 10, "$b", evaluate).SetHint);
}

// ---------------------------------------------------------------------------
// Evaluate dialog

TEST(Evaluate, EnterEvaluatesEscapeCloses) {
  int calls = 0;
  TfrmEvaluate dialog(nullptr, [&](const QString& e) {
    ++calls;
    return "value of " + e;
  });
  EXPECT_EQ(dialog.windowTitle(), "Evaluate");
  EXPECT_EQ(dialog.btnEvaluate->text(), "E&valuate");
  EXPECT_EQ(dialog.Label1->text(), "&Expression:");
  EXPECT_EQ(dialog.Label2->text(), "R&esult:");
  dialog.show();
  QTest::keyClicks(dialog.cbxExpression->lineEdit(), "$x");
  QTest::keyClick(dialog.cbxExpression->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.memResult->toPlainText(), "value of $x");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.cbxExpression->count(), 0);  // no history
  QTest::keyClick(dialog.cbxExpression->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The user types into whichever widget holds the focus, not into the line
// edit the filter watches: Enter must evaluate from there as well.
TEST(Evaluate, EnterInTheFocusedBoxEvaluates) {
  int calls = 0;
  TfrmEvaluate dialog(nullptr, [&](const QString& e) {
    ++calls;
    return "value of " + e;
  });
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClicks(focused, "$y");
  QTest::keyClick(focused, Qt::Key_Return);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.memResult->toPlainText(), "value of $y");
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(calls, 1);
}

TEST(Evaluate, TextLabelsToggle) {
  TfrmEvaluate dialog(nullptr, nullptr);
  EXPECT_TRUE(dialog.mniLabels->isChecked());
  EXPECT_EQ(dialog.mniLabels->text(), "Text Labels");
  dialog.mniLabels->trigger();
  EXPECT_FALSE(dialog.mniLabels->isChecked());
  EXPECT_EQ(dialog.btnEvaluate->toolButtonStyle(), Qt::ToolButtonIconOnly);
  dialog.mniLabels->trigger();
  EXPECT_TRUE(dialog.mniLabels->isChecked());
  EXPECT_EQ(dialog.btnEvaluate->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST(Evaluate, ShowEvaluateDialogIsModal) {
  const struct {
    const char* expression;
    int calls;
    const char* result;
  } cases[] = {{"", 0, ""}, {"$a + 1", 1, "=$a + 1"}};
  for (const auto& c : cases) {
    int calls = 0;
    QString seenText, seenResult;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TfrmEvaluate*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      seenText = d->cbxExpression->currentText();
      seenResult = d->memResult->toPlainText();
      QTest::keyClick(d->cbxExpression->lineEdit(), Qt::Key_Escape);
    });
    ShowEvaluateDialog(nullptr, c.expression, [&](const QString& e) {
      ++calls;
      return "=" + e;
    });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(seenText, c.expression);
    EXPECT_EQ(seenResult, c.result);
  }
}

// ---------------------------------------------------------------------------
// Project manager

struct RecordingCommands : TProjectCommands {
  QStringList calls;
  void OpenFile(const QString& path, bool failIfMissing) override {
    calls << QStringLiteral("OpenFile %1 %2").arg(path).arg(failIfMissing);
  }
  void SaveFile(TIDEFile* f) override { calls << "SaveFile " + (f ? f->FileName() : QString("none")); }
  void SaveFileAs(TIDEFile* f) override { calls << "SaveFileAs " + (f ? f->FileName() : QString("none")); }
  bool SaveAllFiles(bool all) override {
    calls << QStringLiteral("SaveAllFiles %1").arg(all);
    return true;
  }
  void AddFilesToProject() override { calls << "AddFilesToProject"; }
  void RemoveFromProject(TProjectFile* e) override { calls << "RemoveFromProject " + e->FileName(); }
};

class ProjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.Project.SetFileName("/www/shop/shop.phj");
    desktop.Project.Files().Add("/www/shop/cart.php");
    desktop.Project.Files().Add("index.php");
    desktop.Project.SetModified(false);
    open = desktop.AddFile("/www/shop/cart.php");  // linked to the first entry
    pm.setObjectName("ProjectManager");
    pm.SetDesktop(&desktop);
    pm.SetCommands(&commands);
    pm.RefreshTree();
  }
  QTreeWidgetItem* FileNode(int i) { return pm.ProjectNode()->child(i); }
  QString State(QAction* a) { return a->isVisible() ? (a->isEnabled() ? "shown" : "disabled") : "hidden"; }

  TIDEDesktop desktop;
  TIDEFile* open = nullptr;
  RecordingCommands commands;
  TfrmProjectManager pm;
};

TEST_F(ProjectManagerTest, TreeTextsImagesAndStatusBar) {
  ASSERT_EQ(pm.tvwProject->topLevelItemCount(), 1);
  QTreeWidgetItem* project = pm.ProjectNode();
  EXPECT_TRUE(project->isExpanded());
  ASSERT_EQ(project->childCount(), 2);
  EXPECT_EQ(pm.tvwProjectGetText(project, 0), "shop.phj");
  EXPECT_EQ(pm.tvwProjectGetText(project, 1), "/www/shop/");
  EXPECT_EQ(pm.tvwProjectGetText(FileNode(0), 0), "cart.php");
  EXPECT_EQ(pm.tvwProjectGetText(FileNode(0), 1), "/www/shop/");
  EXPECT_EQ(pm.tvwProjectGetText(FileNode(1), 0), "index.php");  // no directory
  EXPECT_EQ(pm.tvwProjectGetText(FileNode(1), 1), "");
  EXPECT_EQ(TfrmProjectManager::tvwProjectGetImageIndex(project, 0), 0);
  EXPECT_EQ(TfrmProjectManager::tvwProjectGetImageIndex(FileNode(0), 0), 1);
  EXPECT_EQ(TfrmProjectManager::tvwProjectGetImageIndex(FileNode(0), 1), -1);
  EXPECT_EQ(pm.tvwProject->headerItem()->text(0), "Files");
  EXPECT_EQ(pm.tvwProject->headerItem()->text(1), "Path");

  // The texts follow the project at the next paint.
  desktop.Project.SetFileName("/srv/other.phj");
  EXPECT_EQ(pm.tvwProjectGetText(project, 0), "other.phj");

  pm.tvwProject->setCurrentItem(FileNode(0));
  pm.tvwProjectClick();
  EXPECT_EQ(pm.StatusBar->currentMessage(), "/www/shop/cart.php");
  pm.tvwProject->setCurrentItem(project);
  pm.tvwProjectClick();
  EXPECT_EQ(pm.StatusBar->currentMessage(), "");

  // An entry freed since the rebuild gives nothing, not a dangling entry.
  desktop.Project.RemoveFile(desktop.Project.Files().Items(1));
  EXPECT_EQ(pm.NodeProjectFile(FileNode(1)), nullptr);
  EXPECT_EQ(pm.tvwProjectGetText(FileNode(1), 0), "");
}

TEST_F(ProjectManagerTest, PopupTable) {
  const char* const names[] = {"mniTopSep",       "mniProjectAddFile", "mniProjectSave",
                               "mniSourceOpen",   "mniSourceSave",     "mniSourceSaveAs",
                               "mniSourceRemove", "mniStatusBar",      "N2",
                               "mniDockable"};
  const struct {
    const char* what;
    int focus;  // -1 nothing, 0 project, 1 open file entry, 2 entry not open
    bool hasName, projectModified, fileModified;
    std::vector<const char*> states;
  } cases[] = {
      {"project node",
       0,
       true,
       true,
       false,
       {"shown", "shown", "shown", "hidden", "hidden", "hidden", "hidden", "shown", "shown", "shown"}},
      {"project node, unnamed and unmodified",
       0,
       false,
       false,
       false,
       {"shown", "shown", "disabled", "hidden", "hidden", "hidden", "hidden", "shown", "shown", "shown"}},
      {"open modified file",
       1,
       true,
       false,
       true,
       {"shown", "hidden", "hidden", "shown", "shown", "shown", "shown", "shown", "shown", "shown"}},
      {"open unmodified file",
       1,
       true,
       false,
       false,
       {"shown", "hidden", "hidden", "shown", "disabled", "shown", "shown", "shown", "shown", "shown"}},
      {"file not open",
       2,
       true,
       false,
       false,
       {"shown", "hidden", "hidden", "shown", "disabled", "disabled", "shown", "shown", "shown", "shown"}},
      {"nothing focused",
       -1,
       true,
       false,
       false,
       {"shown", "shown", "hidden", "hidden", "hidden", "hidden", "hidden", "shown", "shown", "shown"}},
      {"nothing focused, no project",
       -1,
       false,
       true,
       false,
       {"shown", "shown", "hidden", "hidden", "hidden", "hidden", "hidden", "shown", "shown", "shown"}},
  };
  // The open entry's file in an editor, modified or not (never saved, so
  // nothing is read).
  TSyntaxMemo editor;
  open->SetIsNew(true);
  open->Attach(&editor);
  for (const auto& c : cases) {
    desktop.Project.SetFileName(c.hasName ? "/www/shop/shop.phj" : "");
    desktop.Project.SetModified(c.projectModified);
    if (c.fileModified)
      editor.insert(QStringLiteral("x"));
    else
      editor.setModified(false);
    pm.tvwProject->setCurrentItem(c.focus < 0    ? nullptr
                                  : c.focus == 0 ? pm.ProjectNode()
                                                 : FileNode(c.focus - 1));
    pm.UpdatePopupItems();
    for (int i = 0; i < 10; ++i) {
      auto* a = pm.pumSourceFile->findChild<QAction*>(names[i]);
      if (!a)
        for (QAction* x : pm.pumSourceFile->actions())
          if (x->objectName() == names[i]) a = x;
      ASSERT_NE(a, nullptr) << names[i];
      EXPECT_EQ(State(a), c.states[i]) << c.what << ": " << names[i];
    }
  }
  open->Detach(&editor);
  EXPECT_EQ(pm.pumSourceFile->defaultAction(), pm.mniSourceOpen);
}

TEST_F(ProjectManagerTest, CommandsDelegate) {
  pm.tvwProject->setCurrentItem(FileNode(0));
  pm.mniSourceOpen->trigger();
  pm.mniSourceSave->trigger();
  pm.mniSourceSaveAs->trigger();
  pm.mniSourceRemove->trigger();
  pm.tvwProject->setCurrentItem(FileNode(1));  // not open
  pm.mniSourceSave->trigger();
  pm.tvwProject->setCurrentItem(pm.ProjectNode());
  pm.mniProjectSave->trigger();
  pm.mniProjectAddFile->trigger();
  pm.mniSourceRemove->trigger();  // no entry: nothing
  pm.tvwProjectDblClick();        // project node: nothing
  EXPECT_EQ(commands.calls,
            QStringList({"OpenFile /www/shop/cart.php 1", "SaveFile /www/shop/cart.php",
                         "SaveFileAs /www/shop/cart.php", "RemoveFromProject /www/shop/cart.php",
                         "SaveFile none", "SaveAllFiles 0", "AddFilesToProject"}));
}

TEST_F(ProjectManagerTest, StatusBarAndDockableEntries) {
  QTemporaryDir dir;
  const QString path = dir.filePath("pm.dsk");
  EXPECT_TRUE(pm.mniStatusBar->isChecked());
  pm.mniStatusBar->trigger();
  EXPECT_FALSE(pm.mniStatusBar->isChecked());
  EXPECT_TRUE(pm.StatusBar->isHidden());
  pm.mniDockable->trigger();
  EXPECT_FALSE(pm.Dockable());
  EXPECT_FALSE(pm.mniDockable->isChecked());
  pm.tvwProject->header()->resizeSection(0, 150);
  {
    TIniFile ini(path, TIniFile::Buffered);
    pm.SaveLayout(ini);
    ini.Flush();
  }
  // A fresh window comes back with the status bar hidden, not dockable.
  TfrmProjectManager again;
  again.setObjectName("ProjectManager");
  TIniFile ini(path, TIniFile::Buffered);
  EXPECT_FALSE(ini.ReadBool("ProjectManager", "StatusBar", true));
  again.LoadLayout(ini);
  EXPECT_TRUE(again.StatusBar->isHidden());
  EXPECT_FALSE(again.mniStatusBar->isChecked());
  EXPECT_FALSE(again.Dockable());
  EXPECT_FALSE(again.mniDockable->isChecked());
  EXPECT_EQ(again.tvwProject->header()->sectionSize(0), 150);
}

// ---------------------------------------------------------------------------
// Splash and version

TEST(Splash, VersionText) {
  const struct {
    int major, minor, release, build;
    unsigned flags;
    const char* text;
  } cases[] = {
      {2, 5, 0, 17, 0x21, "2.5.0.17 [Debug] [Special Build]"},
      {2, 5, 0, 17, 0x40, "2.5.0.17"},
      {1, 0, 2, 301, 0x02, "1.0.2.301 [PreRelease]"},
      {3, 1, 4, 1, 0x3F,
       "3.1.4.1 [Debug] [PreRelease] [Patched] [Private Build] [InfoInferred] [Special Build]"},
      {0, 0, 0, 0, 0, "0.0.0.0"},
      {65535, 0, 0, 65535, 0x0C, "65535.0.0.65535 [Patched] [Private Build]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetVersionText(c.major, c.minor, c.release, c.build, c.flags), c.text);
  EXPECT_EQ(GetVersionText(), "1.0.2.301 [PreRelease]");
}

TEST(Splash, Quips) {
  const QStringList& quips = TfrmSplash::Quips();
  ASSERT_EQ(quips.size(), 8);
  EXPECT_EQ(QSet<QString>(quips.begin(), quips.end()).size(), 8);
  for (const QString& q : quips) {
    EXPECT_FALSE(q.isEmpty());
    EXPECT_LE(q.size(), 45) << q.toStdString();
    EXPECT_FALSE(q.contains('\n'));
  }
}

TEST(Splash, ClickClosesBeforeTheTimer) {
  QTimer tmrHideSplash;
  tmrHideSplash.setInterval(1000);
  QPointer<TfrmSplash> splash = ShowStartupSplash();
  ASSERT_TRUE(splash);
  EXPECT_EQ(SplashWindow, splash);
  EXPECT_TRUE(TfrmSplash::Quips().contains(splash->lblStatus->text()));
  EXPECT_EQ(splash->lblVersion->text(), "1.0.2.301 [PreRelease]");
  EXPECT_EQ(splash->size(), QSize(430, 294));
  SetSplashStatus("Loading preferences...");
  EXPECT_EQ(splash->lblStatus->text(), "Loading preferences...");
  tmrHideSplash.start();

  QTest::mouseClick(splash->lblStatus, Qt::LeftButton);
  Settle();
  EXPECT_FALSE(splash);  // closed and freed
  EXPECT_FALSE(SplashWindow);
  SetSplashStatus("after");            // nothing to show it on
  tmrHideSplashTimer(&tmrHideSplash);  // the tick finds no splash
  EXPECT_FALSE(tmrHideSplash.isActive());
}

TEST(Splash, TimerClosesAndAboutBoxesCloseOnTheirOwn) {
  QTimer tmrHideSplash;
  QPointer<TfrmSplash> startup = ShowStartupSplash();
  tmrHideSplash.start(1000);
  tmrHideSplashTimer(&tmrHideSplash);
  Settle();
  EXPECT_FALSE(startup);
  EXPECT_FALSE(tmrHideSplash.isActive());

  // The about box is a pop-up: one at a time, closed by a click on it.
  QWidget owner;
  for (QLabel* TfrmSplash::*part : {&TfrmSplash::imgBack, &TfrmSplash::lblVersion}) {
    QPointer<TfrmSplash> about = ShowAboutBox(&owner);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(SplashWindow, about);
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::Popup));
    QTest::mouseClick((*about).*part, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(about);
    EXPECT_FALSE(SplashWindow);
  }
}

// ---------------------------------------------------------------------------
// Browser

TEST(Browser, LocalPagesHereWebAddressesOutside) {
  QTemporaryDir dir;
  const QString page = dir.filePath("function.strlen.html");
  {
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<html><body><h1>strlen</h1><p>Get string length</p><a href='function.substr.html'>substr</a>"
        "</body></html>");
  }
  TfrmBrowserWnd browser;
  EXPECT_EQ(browser.windowTitle(), "HTML Browser Window");
  EXPECT_TRUE(browser.isHidden());
  EXPECT_TRUE(browser.Dockable());
  QList<QUrl> external;
  browser.OpenExternal = [&](const QUrl& u) {
    external << u;
    return true;
  };

  browser.NavigateTo(page);
  EXPECT_EQ(browser.WebBrowser1->source(), QUrl::fromLocalFile(page));
  EXPECT_TRUE(browser.WebBrowser1->toPlainText().contains("Get string length"));

  browser.NavigateTo("https://www.php.net/");
  ASSERT_EQ(external.size(), 1);
  EXPECT_EQ(external[0], QUrl("https://www.php.net/"));
  EXPECT_TRUE(browser.WebBrowser1->toPlainText().contains("Get string length"));

  browser.NavigateTo(dir.filePath("missing.html"));
  EXPECT_TRUE(browser.WebBrowser1->toPlainText().contains("cannot be found"));

  browser.NavigateTo(QUrl::fromLocalFile(page).toString());
  EXPECT_TRUE(browser.WebBrowser1->toPlainText().contains("Get string length"));
}

}  // namespace

namespace {

// The newest line is in view, however many came before it, and a message of
// several lines (carriage returns from the monitor) shows them one below the
// other.
TEST(MessagesWindowTest, NewestLineInViewAndLineBreaksShown) {
  TfrmMessages w;
  w.resize(400, 120);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  for (int i = 1; i <= 40; ++i) w.AddMessage(QStringLiteral("message %1").arg(i));
  w.AddMessage(
      QStringLiteral("[localhost] Fatal error on line 4: boom in fatal.php:4\rStack trace:\r#0 {main}"));
  QCoreApplication::processEvents();
  QListWidget* list = w.lstMessages;
  QListWidgetItem* last = list->item(list->count() - 1);
  EXPECT_EQ(last->text(), "[localhost] Fatal error on line 4: boom in fatal.php:4\nStack trace:\n#0 {main}");
  const QRect shown = list->visualItemRect(last);
  EXPECT_TRUE(list->viewport()->rect().intersects(shown)) << "the newest line is scrolled out of view";
  EXPECT_GE(shown.height(), 3 * list->fontMetrics().lineSpacing());
}

// A fatal error's message wider than the window is wrapped, not cut at its
// first line break: every line of it is in the list's row, which is its
// tooltip too, and Copy (Ctrl+C) takes it whole.
TEST(MessagesWindowTest, ALongMessageIsShownWholeWithATooltipAndCopied) {
  TfrmMessages w;
  w.resize(300, 200);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString message = QStringLiteral(
      "[localhost] Fatal error on line 7: Uncaught RuntimeException: the cart of Ada holds no apples at "
      "all in /www/shop/lib.php:7\rStack trace:\r#0 /www/shop/index.php(9): Cart->add()\r#1 {main}\r"
      "  thrown in /www/shop/lib.php on line 7");
  w.AddMessage(QStringLiteral("[localhost] File: /www/shop/index.php (334026F0)"));
  w.AddMessage(message);
  QCoreApplication::processEvents();
  QListWidget* list = w.lstMessages;
  QListWidgetItem* item = list->item(1);
  const QString text = QString(message).replace(u'\r', u'\n');
  EXPECT_EQ(item->toolTip(), text);
  // Five lines of text, the first wider than the window: more than five rows.
  const int rows = list->visualItemRect(item).height() / list->fontMetrics().lineSpacing();
  EXPECT_GT(rows, 5) << "the message is cut";
  EXPECT_LE(list->visualItemRect(item).width(), list->viewport()->width());
  // Narrower, it takes more rows still.
  w.resize(200, 200);
  QCoreApplication::processEvents();
  EXPECT_GT(list->visualItemRect(item).height() / list->fontMetrics().lineSpacing(), rows);

  QApplication::clipboard()->clear();
  list->setFocus();
  item->setSelected(true);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), text);
}

}  // namespace

namespace {

// The hide timer closes the start-up splash, also when an about box opened
// meanwhile has become the splash reference; the about box stays open.
TEST(Splash, TimerClosesTheStartupSplashAndLeavesAnAboutBox) {
  QTimer tmrHideSplash;
  QPointer<TfrmSplash> startup = ShowStartupSplash();
  QWidget owner;
  QPointer<TfrmSplash> about = ShowAboutBox(&owner);
  EXPECT_EQ(SplashWindow, about);
  tmrHideSplash.start(1000);
  tmrHideSplashTimer(&tmrHideSplash);
  Settle();
  EXPECT_FALSE(startup);
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(SplashWindow);          // whichever splash closes empties the reference
  tmrHideSplashTimer(&tmrHideSplash);  // a second tick finds no start-up splash
  Settle();
  ASSERT_TRUE(about);
  QTest::mouseClick(about->imgBack, Qt::LeftButton);
  Settle();
  EXPECT_FALSE(about);
}

// Every quip shows whole on the splash's status line, in its own font.
TEST(Splash, StatusLineShowsEveryQuipWhole) {
  TfrmSplash splash(nullptr);
  const QFontMetrics metrics(splash.lblStatus->font());
  for (const QString& quip : TfrmSplash::Quips())
    EXPECT_LE(metrics.horizontalAdvance(quip), splash.lblStatus->contentsRect().width())
        << quip.toStdString();
}

// In the window of the desktop's usual width, the Files column is wide
// enough for every name, however narrow it was saved.
TEST(ProjectManagerColumns, FilesColumnFitsItsNames) {
  TIDEDesktop desktop;
  desktop.Project.SetFileName("/www/shop/shop.phj");
  for (const char* name : {"index.php", "main.php", "a_rather_long_name_for_a_file.php"})
    desktop.Project.Files().Add(QString("/www/shop/") + name);
  TfrmProjectManager pm;
  pm.resize(304, 370);
  pm.tvwProject->header()->resizeSection(0, 60);
  pm.SetDesktop(&desktop);
  pm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pm));
  pm.RefreshTree();
  QTreeWidgetItem* project = pm.ProjectNode();
  const int column = pm.tvwProject->columnWidth(0);
  const QFontMetrics metrics(pm.tvwProject->font());
  for (int i = 0; i < project->childCount(); ++i) {
    const QString name = pm.tvwProjectGetText(project->child(i), 0);
    const QRect cell = pm.tvwProject->visualItemRect(project->child(i));
    // Indentation, icon and text within the column.
    const int icon =
        std::max(pm.tvwProject->iconSize().width(), pm.style()->pixelMetric(QStyle::PM_SmallIconSize));
    const int needed = cell.left() + icon + metrics.horizontalAdvance(name);
    EXPECT_LE(needed, column) << name.toStdString();
  }
}

}  // namespace

// ---- Values by pages ---------------------------------------------------------

namespace {

// A variables window whose requests for members are recorded ("expression
// page") and refused while `refuse` is set.
struct PagedWindow {
  PagedWindow() {
    w.OnMembersWanted = [this](const TDebugValue& v, int page) {
      if (refuse) return false;
      asked << QStringLiteral("%1 %2").arg(v.Expression).arg(page);
      return true;
    };
  }
  static TDebugValue Value(const QString& expression, const QString& text, qint64 members = 0) {
    return TDebugValue{expression, text, members, 0};
  }
  TValuePage Page(const QString& of, int page, int first, int count, qint64 remaining) {
    TValuePage p{Value(of, {}), page, {}, remaining};
    for (int i = first; i < first + count; ++i)
      p.Members << Value(QStringLiteral("%1[%2]").arg(of).arg(i), QString::number(i));
    return p;
  }
  QStringList Rows(QTreeWidgetItem* parent = nullptr) const {
    QStringList out;
    const int n = parent ? parent->childCount() : w.tvwMain->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
      const QTreeWidgetItem* item = parent ? parent->child(i) : w.tvwMain->topLevelItem(i);
      out << item->text(0) + " = " + item->text(1);
    }
    return out;
  }
  TfrmLocalVars w;
  QStringList asked;
  bool refuse = false;
};

}  // namespace

TEST(PagedVariables, MembersAreAskedForWhenOpenedAndPagesComeInTurn) {
  PagedWindow p;
  p.w.BeginVariables();
  p.w.AddValue(PagedWindow::Value("$list", "Array (250 elements)", 250), false);
  p.w.AddValue(PagedWindow::Value("$this", "null"), true);                        // outside an object: no row
  p.w.AddValue(PagedWindow::Value("$list", "Array (250 elements)", 250), false);  // repeated: once
  p.w.AddValue(PagedWindow::Value("$o", "Object (Shop\\Cart)", -1), true);
  p.w.EndVariables();
  EXPECT_EQ(p.Rows(), (QStringList{"list = Array (250 elements)", "o = Object (Shop\\Cart)"}));
  EXPECT_TRUE(p.asked.isEmpty());
  QTreeWidgetItem* list = p.w.tvwMain->topLevelItem(0);
  list->setExpanded(true);
  EXPECT_EQ(p.asked, QStringList{"$list 0"});
  EXPECT_EQ(p.w.PagesAwaited(), 1);
  // A page no row waits for is dropped: another value's, a later page.
  p.w.AddMembers(p.Page("$other", 0, 0, 3, 0));
  p.w.AddMembers(p.Page("$list", 1, 100, 100, 50));
  EXPECT_EQ(list->childCount(), 0);
  p.w.AddMembers(p.Page("$list", 0, 0, 100, 150));
  EXPECT_EQ(p.w.PagesAwaited(), 0);
  ASSERT_EQ(list->childCount(), 101);
  EXPECT_EQ(p.Rows(list).first(), "0 = 0");
  EXPECT_EQ(p.Rows(list).last(), "... = (150 more members)");
  p.w.AddMembers(p.Page("$list", 0, 0, 100, 150));  // the same page again: dropped
  EXPECT_EQ(list->childCount(), 101);
  list->child(100)->setExpanded(true);
  EXPECT_EQ(p.asked, (QStringList{"$list 0", "$list 1"}));
  p.w.AddMembers(p.Page("$list", 1, 100, 100, 50));
  ASSERT_EQ(list->childCount(), 201);
  EXPECT_EQ(p.Rows(list).at(199), "199 = 199");
  EXPECT_EQ(p.Rows(list).last(), "... = (50 more members)");
  p.w.AddMembers(p.Page("$list", 2, 200, 50, 0));  // not asked for yet
  EXPECT_EQ(list->childCount(), 201);
  emit p.w.tvwMain->itemActivated(list->child(200), 0);  // Enter or a double-click on "..."
  EXPECT_EQ(p.asked.last(), "$list 2");
  p.w.AddMembers(p.Page("$list", 2, 200, 50, 0));
  ASSERT_EQ(list->childCount(), 250);
  EXPECT_EQ(p.Rows(list).last(), "249 = 249");
}

TEST(PagedVariables, ARefusedRequestCanBeMadeAgain) {
  PagedWindow p;
  p.w.AddValue(PagedWindow::Value("$a", "Array (3 elements)", 3), false);
  p.refuse = true;
  p.w.tvwMain->topLevelItem(0)->setExpanded(true);
  EXPECT_EQ(p.w.PagesAwaited(), 0);
  p.w.tvwMain->topLevelItem(0)->setExpanded(false);
  p.refuse = false;
  p.w.tvwMain->topLevelItem(0)->setExpanded(true);
  EXPECT_EQ(p.asked, QStringList{"$a 0"});
}

TEST(PagedVariables, TheNextStopKeepsRowsAndAsksForOpenMembersAgain) {
  PagedWindow p;
  const auto stop = [&](const QString& aText, qint64 members) {
    p.w.BeginVariables();
    p.w.AddValue(PagedWindow::Value("$a", aText, members), false);
    p.w.AddValue(PagedWindow::Value("$n", "1"), false);
    p.w.EndVariables();
  };
  stop("Array (2 elements)", 2);
  QTreeWidgetItem* a = p.w.tvwMain->topLevelItem(0);
  a->setExpanded(true);
  p.w.AddMembers(p.Page("$a", 0, 0, 2, 0));
  ASSERT_EQ(a->childCount(), 2);
  stop("Array (3 elements)", 3);
  EXPECT_EQ(p.w.tvwMain->topLevelItem(0), a);
  EXPECT_EQ(a->text(1), "Array (3 elements)");
  EXPECT_EQ(a->childCount(), 0);  // the members of the last stop went
  EXPECT_EQ(p.asked, (QStringList{"$a 0", "$a 0"}));
  p.w.AddMembers(p.Page("$a", 0, 0, 3, 0));
  EXPECT_EQ(a->childCount(), 3);
  // A value that is no array any more loses its expander and asks nothing.
  stop("7", 0);
  EXPECT_EQ(p.Rows(), (QStringList{"a = 7", "n = 1"}));
  EXPECT_EQ(a->childCount(), 0);
  EXPECT_EQ(p.asked.size(), 3);
  // The session's end: everything goes, pages still to come are dropped.
  p.w.ClearVariables();
  p.w.AddMembers(p.Page("$a", 0, 0, 3, 0));
  EXPECT_EQ(p.w.tvwMain->topLevelItemCount(), 0);
}
