// Debugging from the main window: the debugger actions and keys, what the
// window shows of every report of the real monitor, breakpoints set in the
// gutter, syntax checks, the evaluate dialog and the hover hint.
#include <QLineEdit>
#include <QRegularExpression>

#include <optional>

#include "MainDebugTestSupport.h"

namespace {

const QString kWaiting = QStringLiteral("Waiting for debugger to connect...");
const QString kSessionEnds = QStringLiteral("[localhost] ***** Debug session ends *****");
const QColor kMaroon(128, 0, 0);

// ---- The example project ----------------------------------------------------------

class ExampleProjectDebugTest : public MainDebugTest {
 protected:
  void SetUp() override {
    // A copy of the example project: its entries and desktop name the files
    // relative to its folder, which is the current directory.
    const QString shop = Path("shop");
    QDir().mkpath(shop);
    for (const char* name : {"index.php", "lib.php", "page.php", "shop.phj"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/") + name, shop + "/" + name));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/shop.dsk.in"), shop + "/shop.dsk"));
    ASSERT_TRUE(QDir::setCurrent(shop));
    StartDebugging({"shop.phj"});
    ASSERT_EQ(TabCaptions(), (QStringList{"index.php", "lib.php", "page.php"}));
    ASSERT_EQ(CurrentName(), "index.php");
    ASSERT_TRUE(window->ToolWindows().Messages() && window->ToolWindows().LocalVariables() &&
                window->ToolWindows().AutoVariables());
  }
  QString Real(const QString& name) const { return QFileInfo(Path("shop/" + name)).canonicalFilePath(); }
};

TEST_F(ExampleProjectDebugTest, StepsTracesEvaluatesAndRunsToTheEnd) {
  TfrmMain& w = *window;
  window->ToolWindows().Messages()->AddMessage("from before");
  EXPECT_FALSE(w.atnDebugStep->isEnabled());
  const QImage idle = GlyphPanel();

  // Run: the waiting text at once, the messages cleared, the listening glyph.
  const int target = stops + 1;
  w.RunAction(w.atnDebugGo);
  EXPECT_EQ(w.PanelText(3), kWaiting);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
  EXPECT_NE(GlyphPanel(), idle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stops >= target; }, kWait));
  Settle();

  // The first statement: the include of line 4.
  EXPECT_EQ(w.memMain->Document().ExecutionLine(), 3);
  EXPECT_EQ(w.memMain->CaretLine(), 4);
  EXPECT_EQ(w.PanelText(3), "");
  EXPECT_TRUE(w.atnDebugStep->isEnabled() && w.atnDebugTrace->isEnabled() && w.atnDebugReset->isEnabled());
  EXPECT_TRUE(w.memMain->ShowHint());
  const QStringList first = Messages();
  ASSERT_EQ(first.size(), 2) << first.join("\n").toStdString();
  EXPECT_EQ(
      first[0],
      QStringLiteral("[localhost] PHP version (%1) Debugger version (0.9.1) attached").arg(PhpVersion()));
  // The monitor names the file by its absolute real path; the tab that shows
  // it by its relative name is the same file: no second tab.
  EXPECT_EQ(first[1], QStringLiteral("[localhost] File: %1 (%2)")
                          .arg(Real("index.php"), QString::number(debug->DebugFileKey(), 16).toUpper()));
  EXPECT_TRUE(QRegularExpression(R"(\(([0-9A-F]+)\)$)").match(first[1]).hasMatch()) << first[1].toStdString();
  EXPECT_EQ(TabCaptions(), (QStringList{"index.php", "lib.php", "page.php"}));
  EXPECT_EQ(CurrentName(), "index.php");

  // F8 over the include (lib.php's code runs without a stop), then over the
  // array's assignment.
  EXPECT_EQ(Key(Qt::Key_F8), 6);
  EXPECT_EQ(CurrentName(), "index.php");
  EXPECT_EQ(Key(Qt::Key_F8), 7);
  // The automatic watches: the statement about to run and the one just run.
  const QStringList autos = Tree(window->ToolWindows().AutoVariables());
  EXPECT_TRUE(autos.contains("fruit = Array (3 elements)")) << autos.join("\n").toStdString();
  EXPECT_TRUE(autos.contains("  \"pear\" = 0.95")) << autos.join("\n").toStdString();
  EXPECT_TRUE(autos.contains("cart = null")) << autos.join("\n").toStdString();
  // Top-level code's variables are listed too (those assigned so far).
  const QStringList topLevel = Tree(window->ToolWindows().LocalVariables());
  EXPECT_TRUE(topLevel.contains("fruit = Array (3 elements)")) << topLevel.join("\n").toStdString();
  // Not the superglobals, nor $cart, which is not assigned yet.
  EXPECT_TRUE(topLevel.filter(QRegularExpression("^(cart|_SERVER|_GET|GLOBALS) = ")).isEmpty())
      << topLevel.join("\n").toStdString();

  // Evaluate from the Debugger menu: empty at first, then an array and one
  // of its elements.
  EXPECT_EQ(EvaluateInDialog({"$fruit", "$fruit['plum']", "count($fruit)"}),
            (QStringList{"initial:|", "Array", "0.4", "3"}));

  // The hover hint over $fruit on line 6.
  HoverAt(w.memMain->Document().LineIndex(5) + 2);
  EXPECT_EQ(w.memMain->HintText(), "$fruit = Array");
  EXPECT_EQ(w.HoverHint->LastWord(), "$fruit");

  // F7 into the constructor: the included file's tab (opened by the desktop
  // under its relative name) is selected, not opened again.
  EXPECT_EQ(Key(Qt::Key_F7), 22);
  EXPECT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(w.TabCount(), 3);
  // The function's variables first, then $this as one row with its class
  // (the typed $owner property is not initialised yet).
  EXPECT_EQ(Tree(window->ToolWindows().LocalVariables()),
            (QStringList{"owner = \"Ada\"", "this = Object (Cart)", "  items = Array (0 elements)"}));

  // Run to the end: the warning of line 16 is reported and shows the
  // messages window.
  window->ToolWindows().Messages()->hide();
  ASSERT_FALSE(window->ToolWindows().Messages()->isVisible());
  const int before = stops;
  w.RunAction(w.atnDebugGo);
  ASSERT_TRUE(WaitEnded()) << Messages().join("\n").toStdString();
  EXPECT_EQ(stops, before);
  const QStringList all = Messages();
  EXPECT_TRUE(all.contains("[localhost] Warning on line 16: Undefined array key \"banana\""))
      << all.join("\n").toStdString();
  EXPECT_TRUE(window->ToolWindows().Messages()->isVisible());
  // In the fast path a file is announced only when the script stops in it
  // or reports an error from it: page.php ran without either.
  EXPECT_TRUE(all.filter(QStringLiteral("] File: ") + Real("page.php") + " (").isEmpty())
      << all.join("\n").toStdString();
  EXPECT_EQ(all.last(), kSessionEnds);
  EXPECT_EQ(w.TabCount(), 3);

  // The end: actions off, hints off, variables cleared, no mark, no glyph.
  EXPECT_FALSE(w.atnDebugStep->isEnabled() || w.atnDebugTrace->isEnabled() || w.atnDebugReset->isEnabled());
  EXPECT_TRUE(w.atnDebugGo->isEnabled() && w.atnSynaxCheck->isEnabled());
  EXPECT_FALSE(w.memMain->ShowHint());
  EXPECT_EQ(w.memMain->HintText(), "");
  EXPECT_TRUE(Tree(window->ToolWindows().LocalVariables()).isEmpty());
  EXPECT_TRUE(Tree(window->ToolWindows().AutoVariables()).isEmpty());
  EXPECT_EQ(w.memMain->Document().ExecutionLine(), -1);
  EXPECT_EQ(GlyphPanel(), idle);
}

// A breakpoint in lib.php, which is not the file shown: Run alone gets
// there, with no step through the files between, and the messages name only
// the files the script stopped in.
TEST_F(ExampleProjectDebugTest, ABreakpointInAnotherFileIsReachedWithRunAlone) {
  TfrmMain& w = *window;
  w.SelectTab(1);
  ASSERT_EQ(CurrentName(), "lib.php");
  ClickGutter(27);  // Cart::add
  w.SelectTab(0);
  ASSERT_EQ(CurrentName(), "index.php");

  EXPECT_EQ(Key(Qt::Key_F9), 4);  // the first statement
  EXPECT_TRUE(debug->IsFastPath());
  for (const char* name : {"apple", "pear", "plum"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Key(Qt::Key_F9), 27);
    EXPECT_EQ(CurrentName(), "lib.php");
    EXPECT_TRUE(
        Tree(window->ToolWindows().LocalVariables()).contains(QStringLiteral("name = \"%1\"").arg(name)))
        << Tree(window->ToolWindows().LocalVariables()).join("\n").toStdString();
  }
  EXPECT_EQ(w.memMain->Document().ExecutionLine(), 26);
  QStringList announced;
  for (const QString& line : Messages().filter("] File: ")) announced << line.left(line.lastIndexOf(" ("));
  EXPECT_EQ(announced,
            (QStringList{"[localhost] File: " + Real("index.php"), "[localhost] File: " + Real("lib.php")}))
      << Messages().join("\n").toStdString();
  w.RunAction(w.atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

// A watch added before the run is evaluated at every stop: the warning that
// it is undefined before the array exists, its elements once F8 has run the assignment, and again after
// each further step.
TEST_F(ExampleProjectDebugTest, WatchesAreEvaluatedAgainAtEveryStop) {
  TfrmWatches* watches = window->ToolWindows().Watches();
  ASSERT_TRUE(watches);
  ASSERT_TRUE(watches->AddWatch("$fruit"));
  ASSERT_TRUE(watches->AddWatch("count($fruit ?? [])"));
  auto rows = [&] {
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0) + " = " + item->text(1);
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < watches->tvwWatches->topLevelItemCount(); ++i)
      walk(watches->tvwWatches->topLevelItem(i), 0);
    return lines;
  };
  ASSERT_EQ(Run(), 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watches->ValueText(1) == "0"; }, kWait))
      << rows().join("\n").toStdString();
  // A watch that cannot be evaluated yet says why.
  EXPECT_EQ(watches->ValueText(0), "Warning: Undefined variable $fruit");
  EXPECT_EQ(watches->tvwWatches->topLevelItem(0)->toolTip(1), "Warning: Undefined variable $fruit");
  EXPECT_EQ(Key(Qt::Key_F8), 6);
  EXPECT_EQ(Key(Qt::Key_F8), 7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watches->ValueText(1) == "3"; }, kWait))
      << rows().join("\n").toStdString();
  const QStringList shown = rows();
  EXPECT_EQ(watches->ValueText(0), "(array)") << shown.join("\n").toStdString();
  EXPECT_TRUE(shown.contains("    \"pear\" = 0.95") || shown.contains("  \"pear\" = 0.95"))
      << shown.join("\n").toStdString();
  // The next stop evaluates them again; the end empties the values.
  EXPECT_EQ(Key(Qt::Key_F8), 8);
  EXPECT_EQ(watches->ValueText(1), "3");
  window->RunAction(window->atnDebugGo);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(watches->ValueText(0), "");
  EXPECT_EQ(watches->Expressions(), (QStringList{"$fruit", "count($fruit ?? [])"}));
}

// ---- Breakpoints in the gutter, included files ------------------------------------

const char kMain[] =
    "<?php\n"               // 1
    "include 'inc.php';\n"  // 2
    "$b = helper(1);\n"     // 3
    "$c = helper($b);\n"    // 4
    "echo $c, \"\\n\";\n";  // 5
const char kInc[] =
    "<?php\n"                  // 1
    "function helper($x) {\n"  // 2
    "  $y = $x + 1;\n"         // 3
    "  return $y;\n"           // 4
    "}\n";                     // 5

class BreakpointDebugTest : public MainDebugTest {
 protected:
  void SetUp() override {
    WriteFile("real/main.php", kMain);
    WriteFile("real/inc.php", kInc);
    // The files are opened through a link: the monitor names their real paths.
    ASSERT_TRUE(QFile::link(Path("real"), Path("link")));
    StartDebugging();
    w = window.get();
  }
  TfrmMain* w = nullptr;
};

TEST_F(BreakpointDebugTest, GutterBreakpointsStopRunInTheirOwnFileOnly) {
  w->OpenFile(Path("link/main.php"), true);
  ClickGutter(4);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "4");

  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(TabCaptions(), QStringList{"main.php"});
  // Run: inc.php is not open, so it has no breakpoints (main.php's line 4
  // would stop in helper's return): the stop is main.php's line 4.
  EXPECT_EQ(Key(Qt::Key_F9), 4);
  EXPECT_EQ(TabCaptions(), QStringList{"main.php"});
  EXPECT_EQ(Tree(window->ToolWindows().AutoVariables()).filter("b = ").value(0), "b = 2");

  // F7 into helper: the IDE opens inc.php's tab at the statement.
  EXPECT_EQ(Key(Qt::Key_F7), 3);
  EXPECT_EQ(TabCaptions(), (QStringList{"main.php", "inc.php"}));
  EXPECT_EQ(CurrentName(), "inc.php");
  EXPECT_EQ(w->CurrentFile()->FileName(), QFileInfo(Path("real/inc.php")).canonicalFilePath());
  EXPECT_EQ(Tree(window->ToolWindows().LocalVariables()).value(0), "x = 2");

  // A breakpoint clicked in the included file is where Run stops.
  ClickGutter(4);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "4");
  EXPECT_EQ(Key(Qt::Key_F9), 4);
  EXPECT_EQ(CurrentName(), "inc.php");
  EXPECT_EQ(Tree(window->ToolWindows().LocalVariables()), (QStringList{"x = 2", "y = 3"}));
  EXPECT_EQ(Key(Qt::Key_F9), 0);
  ASSERT_TRUE(WaitEnded());

  // The second run: main.php shown, inc.php parked with its breakpoint moved
  // to line 3 (a second click removes one). Entering inc.php sends its own
  // line 3, not main.php's line 4.
  ClickGutter(4);
  ClickGutter(3);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "3");
  w->SelectTab(0);
  EXPECT_EQ(CurrentName(), "main.php");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Key(Qt::Key_F9), 3);
  EXPECT_EQ(CurrentName(), "inc.php");
  EXPECT_EQ(Tree(window->ToolWindows().LocalVariables()).value(0), "x = 1");
  EXPECT_EQ(w->TabCount(), 2);

  // Back in main.php its own breakpoint of line 4 holds; the second call
  // stops at inc.php's line 3 again.
  EXPECT_EQ(Key(Qt::Key_F9), 4);
  EXPECT_EQ(CurrentName(), "main.php");
  EXPECT_EQ(Key(Qt::Key_F9), 3);
  EXPECT_EQ(CurrentName(), "inc.php");
  EXPECT_EQ(Tree(window->ToolWindows().LocalVariables()).value(0), "x = 2");
  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

// Vantrel holds any number of breakpoints per file; in the fast path the
// note for a debugger that holds only 20 is not written.
TEST_F(MainDebugTest, BreakpointsBeyondTheTwentiethStopWithoutANote) {
  QString text = QStringLiteral("<?php\n");
  for (int l = 2; l <= 30; ++l) text += QStringLiteral("$v = %1;\n").arg(l);
  WriteFile("many.php", text.toUtf8());
  StartDebugging();
  TfrmMain* w = window.get();
  w->OpenFile(Path("many.php"), true);
  for (int l = 3; l <= 24; ++l) ClickGutter(l);
  EXPECT_EQ(Run(), 2);
  for (int l = 3; l <= 24; ++l) EXPECT_EQ(Key(Qt::Key_F9), l);
  EXPECT_TRUE(Messages().filter("Breakpoints beyond").isEmpty()) << Messages().join("\n").toStdString();
  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

// A loop of 100,000 passes of a millisecond each: it runs for minutes.
const char kLoop[] =
    "<?php\n"                  // 1
    "$i = 0;\n"                // 2
    "while ($i < 100000) {\n"  // 3
    "  usleep(1000);\n"        // 4
    "  $i++;\n"                // 5
    "}\n";                     // 6

// A breakpoint clicked while the script runs stops it there; one removed
// while it stands lets it run on.
TEST_F(BreakpointDebugTest, ABreakpointToggledWhileTheScriptRunsStopsIt) {
  w->OpenFile(WriteFile("loop.php", kLoop), true);
  EXPECT_EQ(Run(), 2);
  ASSERT_TRUE(debug->IsFastPath());
  const int before = stops;
  w->RunAction(w->atnDebugGo);
  QTest::qWait(300);
  ASSERT_EQ(stops, before);
  ASSERT_TRUE(debug->IsConnected());
  EXPECT_EQ(Step([&] { ClickGutter(5); }), 5);
  const QString i = Tree(window->ToolWindows().AutoVariables()).filter(QRegularExpression("^i = ")).value(0);
  EXPECT_GT(i.mid(4).toInt(), 0) << i.toStdString();

  ClickGutter(5);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "");
  w->RunAction(w->atnDebugGo);
  QTest::qWait(300);
  EXPECT_EQ(stops, before + 1);
  EXPECT_TRUE(debug->IsConnected());
  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

// While the script runs, the keys of the commands it cannot take send
// nothing and the status bar says why; the actions are off, Reset is on,
// and a breakpoint clicked meanwhile still stops it.
TEST_F(BreakpointDebugTest, StepKeysWhileTheScriptRunsSayWhyTheyWaitForAStop) {
  w->OpenFile(WriteFile("loop.php", kLoop), true);
  EXPECT_EQ(Run(), 2);
  w->RunAction(w->atnDebugGo);
  ASSERT_EQ(debug->Phase(), TDebugPhase::Running);
  EXPECT_FALSE(w->atnDebugStep->isEnabled() || w->atnDebugTrace->isEnabled() || w->atnDebugGo->isEnabled());
  EXPECT_TRUE(w->atnDebugReset->isEnabled());
  QTest::keyClick(w->memMain, Qt::Key_F8);
  EXPECT_EQ(w->PanelText(3),
            "Step over was not sent: the script is running; commands reach it when it stops");
  EXPECT_EQ(Step([&] { ClickGutter(5); }), 5);
  EXPECT_EQ(w->PanelText(3), "");
  EXPECT_TRUE(w->atnDebugStep->isEnabled());
  EXPECT_GT(Key(Qt::Key_F8), 0);  // a step, not the end
  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

TEST_F(BreakpointDebugTest, F5TogglesTheBreakpointOfTheCaretLine) {
  w->OpenFile(Path("real/main.php"), true);
  w->memMain->SetCaretLine(3);
  QTest::keyClick(w->memMain, Qt::Key_F5);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "3");
  w->RunAction(w->atnDebugBreakpoint);
  EXPECT_EQ(BreakpointLinesText(*w->memMain), "");
}

TEST_F(BreakpointDebugTest, ResetEndsTheSessionAndClearsTheMarkOfAParkedFile) {
  w->OpenFile(Path("real/main.php"), true);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Key(Qt::Key_F8), 3);
  EXPECT_EQ(Key(Qt::Key_F7), 3);  // into helper in inc.php
  ASSERT_EQ(CurrentName(), "inc.php");
  EXPECT_FALSE(Tree(window->ToolWindows().LocalVariables()).isEmpty());
  // The user looks at main.php: the mark stays in the parked inc.php.
  w->SelectTab(0);
  EXPECT_EQ(w->DebugPresenter().ExecutionFile(), w->EditorForTab(1)->Id());

  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Messages().last(), kSessionEnds);
  EXPECT_FALSE(w->atnDebugStep->isEnabled() || w->atnDebugTrace->isEnabled() ||
               w->atnDebugReset->isEnabled());
  EXPECT_TRUE(Tree(window->ToolWindows().LocalVariables()).isEmpty());
  EXPECT_TRUE(Tree(window->ToolWindows().AutoVariables()).isEmpty());
  EXPECT_EQ(w->memMain->Document().ExecutionLine(), -1);
  w->SelectTab(1);
  EXPECT_EQ(w->memMain->Document().ExecutionLine(), -1);
  // The script was stopped where it stood: helper never returned.
  EXPECT_EQ(Messages().filter("Debug session ends").size(), 1);
}

// The interpreter reads the files from disk, so the run saves what the
// editor shows first: the stop is on the line the user sees.
TEST_F(BreakpointDebugTest, ARunSavesTheEditedFilesFirst) {
  const QString path = Path("real/main.php");
  w->OpenFile(path, true);
  w->memMain->SetCaretLine(2);
  Type("$a = 0;\n");
  ASSERT_TRUE(w->CurrentFile()->IsModified());
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(w->memMain->text(w->memMain->Document().ExecutionLine()), "$a = 0;\n");
  EXPECT_FALSE(w->CurrentFile()->IsModified());
  EXPECT_EQ(ReadFile(path), QByteArray(kMain).replace("include", "$a = 0;\ninclude"));
  EXPECT_TRUE(dialogs.Log.isEmpty());
  w->RunAction(w->atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

TEST_F(BreakpointDebugTest, ClosingWhileConnectedAsksAndNoKeepsTheSession) {
  w->OpenFile(Path("real/main.php"), true);
  EXPECT_EQ(Run(), 2);
  for (TMsgButton answer : {TMsgButton::No, TMsgButton::Cancel}) {
    dialogs.Log.clear();
    dialogs.Answers = {answer};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"You are currently debugging.  Do you wish to abort?"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(debug->IsConnected());
  }
  // The session runs on.
  EXPECT_EQ(Key(Qt::Key_F8), 3);
  // Yes stops the script and the window closes.
  dialogs.Answers = {TMsgButton::Yes};
  EXPECT_TRUE(w->close());
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Messages().last(), kSessionEnds);
}

// ---- The variables windows from stop to stop ------------------------------------

// A method's locals as a PHP developer reads them: the function's own
// variables first with false, true and null written out and every object's
// class, $this one row after them; its members, a 100,000-element array
// among them, come when the row is opened, a page at a time, and rows
// opened at one stop are opened again at the next.
TEST_F(MainDebugTest, AMethodsLocalsComeFirstAndMembersWhenOpened) {
  const QString script = WriteFile("basket.php",
                                   "<?php\n"                               // 1
                                   "class Basket {\n"                      // 2
                                   "  private array $big = [];\n"          // 3
                                   "  public ?Basket $next = null;\n"      // 4
                                   "  public function fill(bool $on) {\n"  // 5
                                   "    $this->big = range(0, 99999);\n"   // 6
                                   "    $none = null;\n"                   // 7
                                   "    $yes = true;\n"                    // 8
                                   "    $when = new ArrayObject([1]);\n"   // 9
                                   "    $this->big[0] = 'first';\n"        // 10
                                   "    return $on;\n"                     // 11
                                   "  }\n"                                 // 12
                                   "}\n"                                   // 13
                                   "$basket = new Basket();\n"             // 14
                                   "$basket->fill(false);\n");             // 15
  TfrmMain& w = StartDebugging();
  w.OpenFile(script, true);
  TfrmLocalVars* locals = w.ToolWindows().LocalVariables();
  ASSERT_TRUE(locals);
  EXPECT_EQ(Run(), 14);
  EXPECT_EQ(Key(Qt::Key_F8), 15);
  ASSERT_TRUE(debug->Supports(TDebugCapability::PagedValues));
  EXPECT_EQ(Key(Qt::Key_F7), 6);
  for (int line : {7, 8, 9, 10}) EXPECT_EQ(Key(Qt::Key_F8), line);
  const auto row = [&](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
    const int n = parent ? parent->childCount() : locals->tvwMain->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
      QTreeWidgetItem* item = parent ? parent->child(i) : locals->tvwMain->topLevelItem(i);
      if (item->text(0) == name) return item;
    }
    return nullptr;
  };
  const auto rows = [&] {
    QStringList out;
    for (int i = 0; i < locals->tvwMain->topLevelItemCount(); ++i)
      out << locals->tvwMain->topLevelItem(i)->text(0) + " = " + locals->tvwMain->topLevelItem(i)->text(1);
    return out;
  };
  const auto open = [&](QTreeWidgetItem* item) {
    item->setExpanded(true);
    return QTest::qWaitFor([&] { return locals->PagesAwaited() == 0; }, kWait);
  };
  EXPECT_EQ(rows(), (QStringList{"on = false", "none = null", "yes = true", "when = Object (ArrayObject)",
                                 "this = Object (Basket)"}));
  QTreeWidgetItem* self = row(nullptr, "this");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->childCount(), 0);  // nothing is fetched until it is opened
  ASSERT_TRUE(open(self));
  ASSERT_EQ(self->childCount(), 2);
  EXPECT_EQ(self->child(0)->text(0) + " = " + self->child(0)->text(1), "big = Array (100000 elements)");
  EXPECT_EQ(self->child(1)->text(0) + " = " + self->child(1)->text(1), "next = null");
  QTreeWidgetItem* big = self->child(0);
  ASSERT_TRUE(open(big));
  ASSERT_EQ(big->childCount(), 101);
  EXPECT_EQ(big->child(0)->text(0) + " = " + big->child(0)->text(1), "0 = 0");
  EXPECT_EQ(big->child(99)->text(0) + " = " + big->child(99)->text(1), "99 = 99");
  QTreeWidgetItem* more = big->child(100);
  EXPECT_EQ(more->text(0) + " = " + more->text(1), "... = (99900 more members)");
  ASSERT_TRUE(open(more));
  ASSERT_EQ(big->childCount(), 201);
  EXPECT_EQ(big->child(199)->text(0) + " = " + big->child(199)->text(1), "199 = 199");
  EXPECT_EQ(big->child(200)->text(1), "(99800 more members)");

  // The next stop: the rows stay, the open ones are asked for afresh.
  EXPECT_EQ(Key(Qt::Key_F8), 11);
  ASSERT_TRUE(QTest::qWaitFor([&] { return locals->PagesAwaited() == 0; }, kWait));
  ASSERT_EQ(row(nullptr, "this"), self) << rows().join("\n").toStdString();
  // Its members are new rows: the open ones open again.
  big = row(self, "big");
  ASSERT_TRUE(big);
  EXPECT_TRUE(self->isExpanded() && big->isExpanded());
  ASSERT_EQ(big->childCount(), 101);
  EXPECT_EQ(big->child(0)->text(0) + " = " + big->child(0)->text(1), "0 = \"first\"");
  w.RunAction(w.atnDebugReset);
  ASSERT_TRUE(WaitEnded());
}

// Each stop's locals are what the script holds at that statement, whether
// they changed, came, went or turned from a value into an array; lines that
// stayed keep their rows, and an array expanded at one stop stays expanded.
TEST_F(MainDebugTest, TheLocalsAreTheScriptsAtEveryStop) {
  const QString script = WriteFile("loop.php",
                                   "<?php\n"                           // 1
                                   "function work() {\n"               // 2
                                   "  $list = [10, 20, 30];\n"         // 3
                                   "  for ($i = 0; $i < 3; $i++) {\n"  // 4
                                   "    $list[1] = $i;\n"              // 5
                                   "    $last = $i;\n"                 // 6
                                   "  }\n"                             // 7
                                   "  $last = [1, 2];\n"               // 8
                                   "  unset($list);\n"                 // 9
                                   "  return $last;\n"                 // 10
                                   "}\n"                               // 11
                                   "work();\n");                       // 12
  TfrmMain& w = StartDebugging();
  w.OpenFile(script, true);
  TfrmLocalVars* locals = w.ToolWindows().LocalVariables();
  ASSERT_TRUE(locals);
  EXPECT_EQ(Run(), 12);
  EXPECT_EQ(Key(Qt::Key_F7), 3);
  EXPECT_EQ(Key(Qt::Key_F7), 4);
  QTreeWidgetItem* list = locals->tvwMain->topLevelItem(0);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->text(0), "list");
  list->setExpanded(true);
  const auto localsText = [&] { return Tree(locals).join(" | "); };
  // Variables not assigned yet are not among the locals.
  EXPECT_EQ(localsText(), "list = Array (3 elements) |   0 = 10 |   1 = 20 |   2 = 30");
  int line = Key(Qt::Key_F7);
  for (int round = 0; line == 5 || line == 6 || line == 4; ++round) {
    ASSERT_LT(round, 20) << "the loop does not end";
    EXPECT_EQ(locals->tvwMain->topLevelItem(0), list) << "line " << line;
    EXPECT_TRUE(list->isExpanded());
    const QString text = localsText();
    EXPECT_TRUE(text.startsWith("list = Array (3 elements) |   0 = 10 |   1 = ")) << text.toStdString();
    EXPECT_TRUE(text.contains("|   2 = 30 | i = ")) << text.toStdString();
    // After $list[1] = $i the element and the counter agree.
    if (line == 6) {
      EXPECT_TRUE(QRegularExpression(R"(\|   1 = (\d) \|.*\| i = \1( |$))").match(text).hasMatch())
          << text.toStdString();
    }
    line = Key(Qt::Key_F7);
  }
  EXPECT_EQ(line, 8);
  EXPECT_EQ(localsText(), "list = Array (3 elements) |   0 = 10 |   1 = 2 |   2 = 30 | i = 3 | last = 2");
  EXPECT_EQ(Key(Qt::Key_F7), 9);
  EXPECT_EQ(localsText(),
            "list = Array (3 elements) |   0 = 10 |   1 = 2 |   2 = 30 | i = 3 | last = Array (2 elements) | "
            "  0 = 1 |   1 = 2");
  EXPECT_EQ(Key(Qt::Key_F7), 10);
  EXPECT_EQ(localsText(), "i = 3 | last = Array (2 elements) |   0 = 1 |   1 = 2");
}

// Values set in Local variables and Watches reach the script through the
// engine: what the script goes on with, and prints, is the value entered.
TEST_F(MainDebugTest, AValueSetInTheVariablesWindowsIsTheScripts) {
  const QString script = WriteFile("values.php",
                                   "<?php\n"                                 // 1
                                   "function run() {\n"                      // 2
                                   "  $n = 1;\n"                             // 3
                                   "  $list = [10, 20];\n"                   // 4
                                   "  $label = 'x';\n"                       // 5
                                   "  echo \"n=$n list1={$list[1]}\\n\";\n"  // 6
                                   "}\n"                                     // 7
                                   "run();\n");                              // 8
  TfrmMain& w = StartDebugging();
  w.OpenFile(script, true);
  TfrmLocalVars* locals = w.ToolWindows().LocalVariables();
  TfrmWatches* watches = w.ToolWindows().Watches();
  ASSERT_TRUE(locals && watches);
  ASSERT_TRUE(watches->AddWatch("$n * 2"));
  EXPECT_EQ(Run(), 8);
  EXPECT_EQ(Key(Qt::Key_F7), 3);
  EXPECT_EQ(Key(Qt::Key_F7), 4);
  EXPECT_EQ(Key(Qt::Key_F7), 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watches->ValueText(0) == "2"; }, kWait));
  const auto localsText = [&] { return Tree(locals).join(" | "); };
  ASSERT_EQ(localsText(), "list = Array (2 elements) |   0 = 10 |   1 = 20 | n = 1");
  // Entered in the value's editor, as a user types it.
  auto enter = [&](QTreeWidget* tree, const QString& text) {
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
      if (!e->isHidden()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  };
  ASSERT_TRUE(locals->EditValue(locals->tvwMain->topLevelItem(1)));
  enter(locals->tvwMain, "20 + 1");
  EXPECT_EQ(localsText(), "list = Array (2 elements) |   0 = 10 |   1 = 20 | n = 21");
  EXPECT_EQ(watches->ValueText(0), "42");  // the watches read again
  EXPECT_EQ(w.PanelText(3), "$n = 21");
  QTreeWidgetItem* list = locals->tvwMain->topLevelItem(0);
  list->setExpanded(true);
  ASSERT_TRUE(locals->EditValue(list->child(1)));
  enter(locals->tvwMain, "99");
  EXPECT_EQ(localsText(), "list = Array (2 elements) |   0 = 10 |   1 = 99 | n = 21");
  // A watch's value set from the watches window.
  ASSERT_TRUE(watches->AddWatch("$list[0]"));
  w.DebugPresenter().UpdateWatches();
  ASSERT_EQ(watches->ValueText(1), "10");
  ASSERT_TRUE(watches->EditValue(watches->tvwWatches->topLevelItem(1)));
  enter(watches->tvwWatches, "7");
  EXPECT_EQ(watches->ValueText(1), "7");
  // The local of that name shows it too.
  EXPECT_EQ(localsText(), "list = Array (2 elements) |   0 = 7 |   1 = 99 | n = 21");
  // The script goes on with them.
  window->RunAction(window->atnDebugGo);
  ASSERT_TRUE(WaitEnded());
  EXPECT_TRUE(w.ToolWindows().Output()->Text().contains("n=21 list1=99"))
      << w.ToolWindows().Output()->Text().toStdString();
}

// ---- Errors and syntax checks ----------------------------------------------------

class ErrorDebugTest : public MainDebugTest {
 protected:
  void SetUp() override {
    StartDebugging();
    w = window.get();
  }
  // The interpreter's own parse message and line for a file.
  static std::pair<QString, int> ParseError(const QString& path) {
    QProcess lint;
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral(KESTRIN_PHP), {"-n", "-d", "display_errors=1", "-l", path});
    EXPECT_TRUE(lint.waitForFinished(kWait));
    const auto match = QRegularExpression(R"(Parse error:\s+(.+) in .+ on line (\d+))")
                           .match(QString::fromUtf8(lint.readAll()));
    EXPECT_TRUE(match.hasMatch());
    return {match.captured(1), match.captured(2).toInt()};
  }
  TfrmMain* w = nullptr;
};

TEST_F(ErrorDebugTest, SyntaxCheckOfAGoodFile) {
  w->OpenFile(WriteFile("good.php", kMain), true);
  w->RunAction(w->atnSynaxCheck);
  EXPECT_EQ(w->PanelText(3), kWaiting);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(w->PanelText(3), "Compiled with no errors");
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(Messages().filter("error").isEmpty()) << Messages().join("\n").toStdString();
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), -1);
}

TEST_F(ErrorDebugTest, SyntaxCheckOfABrokenFileShowsTheParseErrorOnAMaroonLine) {
  const QString path = WriteFile("bad.php", "<?php\n$a = 1;\n\nif ( {\n$b = 2;\n");
  const auto [text, line] = ParseError(path);
  ASSERT_EQ(line, 4);
  w->OpenFile(path, true);
  w->memMain->SetCaretLine(1);
  Settle();
  window->ToolWindows().Messages()->hide();

  w->RunAction(w->atnSynaxCheck);
  ASSERT_TRUE(WaitEnded());
  EXPECT_TRUE(Messages().contains(QStringLiteral("[localhost] Parse error on line 4: ") + text))
      << Messages().join("\n").toStdString();
  EXPECT_TRUE(window->ToolWindows().Messages()->isVisible());
  EXPECT_NE(w->PanelText(3), "Compiled with no errors");
  EXPECT_EQ(w->memMain->CaretLine(), 4);
  EXPECT_EQ(w->memMain->CaretColumn(), 1);
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), 4);
  // The colours outlast the editor's own late notifications of the caret move.
  QTest::qWait(50);
  w->memMain->repaint();
  Settle();
  EXPECT_EQ(w->memMain->Document().LineBackColor(3), kMaroon);
  EXPECT_EQ(w->memMain->Document().LineForeColor(3), QColor(Qt::white));
  EXPECT_FALSE(w->memMain->Document().LineBackColor(2).isValid());

  // The next caret move gives the line its colours back.
  QTest::keyClick(w->memMain, Qt::Key_Up);
  Settle();
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), -1);
  EXPECT_FALSE(w->memMain->Document().LineBackColor(3).isValid());
  EXPECT_FALSE(w->memMain->Document().LineForeColor(3).isValid());
}

TEST_F(ErrorDebugTest, ASuccessfulCheckClearsTheErrorLineOfAParkedFile) {
  QByteArray text = "<?php\n";
  for (int i = 0; i < 60; ++i) text += "$a = 1;\n";
  text += "if ( {\n";
  w->OpenFile(WriteFile("bad.php", text), true);
  w->RunAction(w->atnSynaxCheck);
  ASSERT_TRUE(WaitEnded());
  ASSERT_EQ(w->DebugPresenter().ErrorLine(), 62);
  ASSERT_EQ(w->memMain->Document().LineBackColor(61), kMaroon);
  ASSERT_GT(w->memMain->firstVisibleLine(), 0);  // scrolled to the error
  // The switch to a file shown from its top scrolls: that notification does
  // not clear the error line, which stays with the parked bad.php.
  w->OpenFile(WriteFile("good.php", kMain), true);
  ASSERT_EQ(w->DebugPresenter().ErrorLine(), 62);
  ASSERT_EQ(w->DebugPresenter().ErrorFile(), w->EditorForTab(0)->Id());
  w->RunAction(w->atnSynaxCheck);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(w->PanelText(3), "Compiled with no errors");
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), -1);
  w->SelectTab(0);
  EXPECT_FALSE(w->memMain->Document().LineBackColor(61).isValid());
  EXPECT_FALSE(w->memMain->Document().LineForeColor(61).isValid());
}

TEST_F(ErrorDebugTest, AnErrorInAFileNotOpenOpensItsTab) {
  WriteFile("warn.php", "<?php\nfunction f() {\n  $u = [];\n  return $u['k'];\n}\n");
  w->OpenFile(WriteFile("main.php", "<?php\ninclude 'warn.php';\n$r = f();\n"), true);
  window->ToolWindows().Messages()->hide();
  EXPECT_EQ(Run(), 2);
  w->RunAction(w->atnDebugGo);
  ASSERT_TRUE(WaitEnded());
  EXPECT_TRUE(Messages().contains("[localhost] Warning on line 4: Undefined array key \"k\""))
      << Messages().join("\n").toStdString();
  EXPECT_TRUE(window->ToolWindows().Messages()->isVisible());
  EXPECT_EQ(TabCaptions(), (QStringList{"main.php", "warn.php"}));
  EXPECT_EQ(CurrentName(), "warn.php");
  EXPECT_EQ(w->memMain->CaretLine(), 4);
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), -1);  // a warning colours nothing
}

TEST_F(ErrorDebugTest, AFatalErrorWhileRunningIsMaroon) {
  w->OpenFile(WriteFile("fatal.php", "<?php\n$a = 1;\nundefined_function($a);\n"), true);
  EXPECT_EQ(Run(), 2);
  w->RunAction(w->atnDebugGo);
  ASSERT_TRUE(WaitEnded());
  const QStringList fatal = Messages().filter("[localhost] Fatal error on line 3: ");
  ASSERT_EQ(fatal.size(), 1) << Messages().join("\n").toStdString();
  EXPECT_TRUE(fatal[0].contains("undefined_function")) << fatal[0].toStdString();
  EXPECT_EQ(w->DebugPresenter().ErrorLine(), 3);
  EXPECT_EQ(w->memMain->Document().LineBackColor(2), kMaroon);
}

// ---- Without a monitor -------------------------------------------------------------

using NoMonitorTest = ErrorDebugTest;

// A new file is saved through its dialog before it runs; a cancelled
// dialog runs nothing.
TEST_F(NoMonitorTest, ANeverSavedFileIsSavedBeforeItRunsOrNotRun) {
  w->RunAction(w->atnNew);
  Type("<?php\necho 1;\n");
  for (QAction* action : {w->atnDebugGo, w->atnSynaxCheck}) {
    dialogs.Log.clear();
    w->RunAction(action);
    EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save untitled1 as..."});
    EXPECT_EQ(debug->Phase(), TDebugPhase::Idle);
    EXPECT_EQ(w->PanelText(3), "");
  }
  dialogs.SaveAnswers = {Path("first.php")};
  w->RunAction(w->atnSynaxCheck);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(w->PanelText(3), "Compiled with no errors");
  EXPECT_EQ(ReadFile(Path("first.php")), "<?php\necho 1;\n");
}

// Check syntax checks what the editor shows: an error typed and not saved
// is found, on the line the user sees. Asked first, Cancel checks nothing.
TEST_F(ErrorDebugTest, CheckSyntaxChecksTheEditorsText) {
  const QString path = WriteFile("good.php", kMain);
  const struct {
    const char* what;
    const char* saveBeforeRun;  // nullptr: the default
    std::optional<TMsgButton> answer;
    bool checked;
  } cases[] = {
      {"asked, Cancel", "0", TMsgButton::Cancel, false},
      {"asked, Yes", "0", TMsgButton::Yes, true},
      {"saved without a question", nullptr, std::nullopt, true},
  };
  for (const auto& c : cases) {
    WriteFile("good.php", kMain);
    WriteSetting("Preferences", "SaveBeforeRun", c.saveBeforeRun ? c.saveBeforeRun : "1");
    w->OpenFile(path, true);
    w->memMain->SetCaretLine(4);
    Type("$x = ;\n");
    dialogs.Log.clear();
    if (c.answer) dialogs.Answers = {*c.answer};
    w->RunAction(w->atnSynaxCheck);
    EXPECT_EQ(dialogs.Texts("Confirm").size(), c.answer ? 1 : 0) << c.what;
    if (!c.checked) {
      EXPECT_EQ(debug->Phase(), TDebugPhase::Idle) << c.what;
      EXPECT_EQ(ReadFile(path), QByteArray(kMain)) << c.what;
      EXPECT_TRUE(w->CurrentFile()->IsModified()) << c.what;
    } else {
      ASSERT_TRUE(WaitEnded()) << c.what;
      EXPECT_NE(w->PanelText(3), "Compiled with no errors") << c.what;
      EXPECT_EQ(w->DebugPresenter().ErrorLine(), 4) << c.what;
      EXPECT_FALSE(w->CurrentFile()->IsModified()) << c.what;
    }
    if (w->CurrentFile()->IsModified()) dialogs.Answers = {TMsgButton::No};
    w->RunAction(w->atnClose);
    dialogs.Answers.clear();
  }
}

TEST_F(NoMonitorTest, AFileGoneFromDiskIsNotRun) {
  const QString path = WriteFile("gone.php", "<?php\n");
  w->OpenFile(path, true);
  ASSERT_TRUE(QFile::remove(path));
  w->RunAction(w->atnDebugGo);
  EXPECT_EQ(dialogs.Texts("Information"),
            QStringList{"\"" + path +
                        "\" does not exist on disk.\rSave it first: the debugger "
                        "runs the file as it is on disk."});
  EXPECT_EQ(debug->Phase(), TDebugPhase::Idle);
}

TEST_F(NoMonitorTest, RunWithoutAFileDoesNothing) {
  w->RunAction(w->atnDebugGo);
  w->RunAction(w->atnSynaxCheck);
  EXPECT_TRUE(dialogs.Log.isEmpty());
  EXPECT_EQ(debug->Phase(), TDebugPhase::Idle);
  EXPECT_EQ(w->PanelText(3), "");
}

TEST_F(NoMonitorTest, NoMonitorInTimeShowsTheTimeOutAndTheListeningGlyphMeanwhile) {
  debug->InterpreterPath = QStringLiteral("/bin/true");
  debug->SetTimeoutInterval(300);
  w->OpenFile(WriteFile("s.php", "<?php\n"), true);
  const QImage idle = GlyphPanel();
  w->RunAction(w->atnDebugGo);
  EXPECT_EQ(w->PanelText(3), kWaiting);
  // Image 36 of the action images, at the top of the panel, centred.
  QWidget* panel = w->StatusPanel(2);
  const QRect rect = static_cast<QFrame*>(panel)->contentsRect();
  QImage expected = idle.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&expected);
    p.drawPixmap(rect.left() + (rect.width() - 16) / 2, rect.top(), TfrmMain::DebugStateImage(36));
  }
  const QImage listening = GlyphPanel().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(listening, expected);
  EXPECT_NE(listening, idle.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  EXPECT_NE(TfrmMain::DebugStateImage(35).toImage(), TfrmMain::DebugStateImage(36).toImage());

  ASSERT_TRUE(QTest::qWaitFor([&] { return w->PanelText(3) == "Debugger connection timed out"; }, kWait));
  EXPECT_EQ(GlyphPanel(), idle);
  EXPECT_FALSE(w->atnDebugStep->isEnabled());
}

// Nothing waits for a debugger after the launch failed: the waiting text goes.
TEST_F(NoMonitorTest, AnInterpreterThatCannotStartIsReportedAndTheWaitingTextGoes) {
  debug->InterpreterPath = Path("no-such-php");
  w->OpenFile(WriteFile("s.php", "<?php\n"), true);
  w->atnDebugGo->trigger();  // as the menu, a key or a tool button runs it
  EXPECT_EQ(dialogs.Texts("Error"),
            QStringList{"Could not launch debugger\rError 2: No such file or directory"});
  EXPECT_EQ(w->PanelText(3), "");
  EXPECT_EQ(debug->Phase(), TDebugPhase::Idle);
}

TEST_F(NoMonitorTest, SettingsNameTheInterpreterAndTheMonitor) {
  EXPECT_EQ(debug->InterpreterPath, KESTRIN_PHP);
  EXPECT_EQ(debug->MonitorPath, KESTRIN_MONITOR);
  EXPECT_EQ(debug->ListenAddress, "");
  // The shortcuts of the six actions.
  EXPECT_EQ(w->atnDebugGo->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_EQ(w->atnDebugTrace->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(w->atnDebugStep->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(w->atnDebugReset->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
  EXPECT_EQ(w->atnDebugBreakpoint->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(w->atnSynaxCheck->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
  EXPECT_FALSE(w->atnDebugStep->isEnabled() || w->atnDebugTrace->isEnabled() ||
               w->atnDebugReset->isEnabled());
  EXPECT_TRUE(w->atnDebugGo->isEnabled() && w->atnDebugBreakpoint->isEnabled() &&
              w->atnSynaxCheck->isEnabled());
}

}  // namespace
