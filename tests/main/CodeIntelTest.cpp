// The code intelligence through the main window, as the user works: a
// project of two files indexed at its opening, Ctrl+click on a method call,
// F3, back and forward, several candidates, completion after "$cart->",
// the project's parameter hints, find usages, find symbol, the outline
// following an edit, syntax errors underlined, and a class renamed on disk
// by another program. Waits are for the indexer's and the presenter's
// signals, never for a clock.
#include <QComboBox>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include "CodeIntelPresenter.h"
#include "EditingAidsTestSupport.h"
#include "FileSearch.h"
#include "FindInFilesDlg.h"
#include "FindSymbolDlg.h"
#include "ToolWindows.h"

namespace {

const char* const kCart =
    "<?php\nnamespace Shop;\n\nclass Cart\n{\n    private array $items = [];\n    public int $count = 0;\n\n"
    "    public function add(Item $item, int $quantity = 1): self\n    {\n        $this->items[] = $item;\n"
    "        return $this;\n    }\n\n    public function total(): int\n    {\n        return 0;\n    }\n}\n";

const char* const kIndex =
    "<?php\nuse Shop\\Cart;\n\n$cart = new Cart();\n$cart->add($item);\necho $cart->total();\n";

class CodeIntelTest : public EditingAidsTest {
 protected:
  // The project of Cart.php and index.php, opened and indexed; index.php
  // shown.
  TfrmMain& OpenShop() {
    WriteFile("shop/Cart.php", kCart);
    WriteFile("shop/index.php", kIndex);
    const QString phj = WriteProject("shop/shop.phj", {Path("shop/Cart.php"), Path("shop/index.php")});
    TfrmMain& w = Start();
    QSignalSpy finished(&w.CodeIntel().Indexer(), &TIndexer::Finished);
    w.OpenProject(phj);
    if (finished.isEmpty()) {
      EXPECT_TRUE(finished.wait(60000));
    }
    ShowFile("shop/index.php");
    return w;
  }

  // Two files that declare shim() (b.php a line lower) and one that calls
  // it, shown.
  TfrmMain& OpenShims() {
    WriteFile("shop/a.php", "<?php\nfunction shim() {}\n");
    WriteFile("shop/b.php", "<?php\n\nfunction shim() {}\n");
    WriteFile("shop/use.php", "<?php\nshim();\n");
    const QString phj =
        WriteProject("shop/shop.phj", {Path("shop/a.php"), Path("shop/b.php"), Path("shop/use.php")});
    TfrmMain& w = Start();
    QSignalSpy finished(&w.CodeIntel().Indexer(), &TIndexer::Finished);
    w.OpenProject(phj);
    EXPECT_TRUE(finished.wait(60000));
    ShowFile("shop/use.php");
    return w;
  }

  void ShowFile(const QString& name) {
    window->OpenFile(Path(name), true);
    window->SelectTab(window->TabOfFile(window->OpenFileNamed(Path(name))));
    window->memMain->setFocus();
    Settle();
  }

  // Puts the caret at the first occurrence of what (plus skip characters).
  void CaretAt(const QString& what, int skip = 0) {
    const int at = int(Text().indexOf(what));
    ASSERT_GE(at, 0) << what.toStdString();
    window->memMain->SetSel(at + skip, at + skip, true);
    Settle();
  }

  // Waits for the indexer to report the shown file with holds() true.
  void WaitForIndex(const std::function<bool()>& holds) {
    QSignalSpy spy(&window->CodeIntel().Indexer(), &TIndexer::FileIndexed);
    while (!holds()) ASSERT_TRUE(spy.wait(60000));
  }

  QString ShownName() const { return window->CurrentFile() ? window->CurrentFile()->ShortName() : QString(); }
  int CaretLine() const { return window->memMain->CaretLine(); }

  QStringList CodeList() const {
    QStringList texts;
    QListWidget* list = window->CodeIntel().CompletionList();
    if (!list->isVisible()) return {QStringLiteral("<hidden>")};
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->data(Qt::UserRole).toString();
    return texts;
  }

  void CtrlClick(const QString& what, int skip) {
    const int at = int(Text().indexOf(what)) + skip;
    const QPoint p = window->memMain->PosFromChar(at) + QPoint(2, window->memMain->LineHeight() / 2);
    QTest::mouseClick(window->memMain->viewport(), Qt::LeftButton, Qt::ControlModifier, p);
    Settle();
  }
};

TEST_F(CodeIntelTest, ProjectIsIndexedAtOpeningWithAProgressIndicator) {
  TfrmMain& w = OpenShop();
  EXPECT_EQ(w.CodeIntel().Index().FindClass(QStringLiteral("Shop\\Cart")).size(), 1);
  EXPECT_FALSE(w.CodeIntel().ProgressBar()->isVisible());  // done
  EXPECT_EQ(w.CodeIntel().ProgressBar()->parentWidget(), static_cast<QWidget*>(w.statusBar()));
}

TEST_F(CodeIntelTest, CtrlClickOnAMethodCallJumpsToTheMethodInAnotherFileAndBack) {
  OpenShop();
  CtrlClick("->add", 3);
  EXPECT_EQ(ShownName(), "Cart.php");
  EXPECT_EQ(CaretLine(), 9);
  EXPECT_EQ(window->memMain->CaretColumn(), 21);  // on "add"
  Key(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(ShownName(), "index.php");
  EXPECT_EQ(CaretLine(), 5);
  Key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(ShownName(), "Cart.php");
  EXPECT_EQ(CaretLine(), 9);
}

TEST_F(CodeIntelTest, F3GoesToTheClassAndThePropertyThroughThis) {
  OpenShop();
  CaretAt("new Cart", 5);
  Key(Qt::Key_F3);
  EXPECT_EQ(ShownName(), "Cart.php");
  EXPECT_EQ(CaretLine(), 4);
  CaretAt("$this->items", 8);
  Key(Qt::Key_F3);
  EXPECT_EQ(CaretLine(), 6);
}

TEST_F(CodeIntelTest, SeveralCandidatesAreOfferedToChooseFrom) {
  TfrmMain& w = OpenShims();
  QStringList offered;
  w.CodeIntel().ChooseLocation = [&](const QList<TCodeLocation>& at) {
    for (const TCodeLocation& l : at) offered << QFileInfo(l.Path).fileName();
    return 1;
  };
  CaretAt("shim", 1);
  Key(Qt::Key_F3);
  offered.sort();
  EXPECT_EQ(offered, QStringList({"a.php", "b.php"}));
  EXPECT_TRUE(ShownName() == "a.php" || ShownName() == "b.php");
}

TEST_F(CodeIntelTest, SeveralCandidatesComeAsAMenuAtTheCaret) {
  TfrmMain& w = OpenShims();
  CaretAt("shim", 1);
  // The menu's own event loop runs this: the row of b.php is chosen.
  QStringList rows;
  QTimer::singleShot(0, &w, [&rows] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) rows << a->text();
    for (QAction* a : menu->actions())
      if (a->text().contains("b.php")) menu->setActiveAction(a);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Key(Qt::Key_F3);
  rows.sort();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].startsWith("shim()")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith("a.php:2")) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].endsWith("b.php:3")) << rows[1].toStdString();
  EXPECT_EQ(ShownName(), "b.php");
  EXPECT_EQ(CaretLine(), 3);
}

TEST_F(CodeIntelTest, CompletionAfterArrowListsTheClasssMethodsAndProperties) {
  OpenShop();
  window->memMain->SetSel(int(Text().size()), int(Text().size()), true);
  Keys("$cart->");
  // The private $items is not reached from outside the class.
  EXPECT_EQ(CodeList(), QStringList({"add", "count", "total"}));
  Keys("to");
  EXPECT_EQ(CodeList(), QStringList({"total"}));
  Key(Qt::Key_Return);
  EXPECT_TRUE(Text().endsWith("$cart->total()"));
  EXPECT_EQ(CodeList(), QStringList({"<hidden>"}));
}

TEST_F(CodeIntelTest, CtrlSpaceCompletesTheProjectsClassesAndVariables) {
  OpenShop();
  window->memMain->SetSel(int(Text().size()), int(Text().size()), true);
  Keys("$other = new ");
  EXPECT_EQ(CodeList(), QStringList({"Cart"}));
  Key(Qt::Key_Escape);
  Keys("Ca");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(CodeList(), QStringList({"Cart"}));
  Key(Qt::Key_Return);
  Keys(";");
  Key(Qt::Key_Return);
  Keys("$");
  // The script's variables above the caret and PHP's superglobals.
  EXPECT_EQ(CodeList(), QStringList({"$_COOKIE", "$_ENV", "$_FILES", "$_GET", "$_POST", "$_REQUEST",
                                     "$_SERVER", "$_SESSION", "$cart", "$GLOBALS", "$item", "$other"}));
}

TEST_F(CodeIntelTest, ParameterHintsComeFromTheProjectsDeclarations) {
  OpenShop();
  window->memMain->SetSel(int(Text().size()), int(Text().size()), true);
  Keys("$cart->add(");
  EXPECT_EQ(Hint(), "Cart::add([Item $item], int $quantity = 1): self");
  Keys("$i, ");
  Key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Hint(), "Cart::add(Item $item, [int $quantity = 1]): self");
  // PHP's own functions still come from the function list.
  Keys("1);");
  Key(Qt::Key_Return);
  Keys("strlen(");
  EXPECT_EQ(Hint(), "(string str)");
}

TEST_F(CodeIntelTest, FindUsagesListsThePlacesInTheFindResults) {
  TfrmMain& w = OpenShop();
  CaretAt("->add", 3);
  Key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  TfrmFindResults* results = w.ToolWindows().FindResults();
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(results->isVisible());
  EXPECT_EQ(results->Title(), "Usages of Shop\\Cart::add: 1");
  EXPECT_EQ(results->Summary(), "1 place in 1 file");
  ASSERT_EQ(results->Matches().size(), 1);
  EXPECT_EQ(QFileInfo(results->Matches()[0].Path).fileName(), "index.php");
  EXPECT_EQ(results->Matches()[0].Line, 4);
  EXPECT_EQ(results->Matches()[0].Excerpt, "$cart->add($item);");
  EXPECT_FALSE(results->btnReplace->isVisible());
  // The class: its import, the new and the method's own type hint.
  ShowFile("shop/Cart.php");
  CaretAt("class Cart", 7);
  w.RunAction(w.atnFindUsages);
  const QStringList rows = results->Rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[0].endsWith("/shop/index.php (2)")) << rows[0].toStdString();
  EXPECT_EQ(rows.mid(1), (QStringList{"  2: use Shop\\Cart;", "  4: $cart = new Cart();"}));
  EXPECT_EQ(results->Summary(), "2 places in 1 file");
  // Double-click goes there (the window may stand docked in a low panel:
  // the row is brought into view, and a view takes a double-click on the
  // row its press went to), and Back comes back to where the search began.
  QTreeWidget* tree = results->tvwResults;
  QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
  QTreeWidgetItem* row = last->child(last->childCount() - 1);
  tree->scrollToItem(row);
  Settle();
  const QRect rect = tree->visualItemRect(row).intersected(tree->viewport()->rect());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  Settle();
  EXPECT_EQ(ShownName(), "index.php");
  EXPECT_EQ(CaretLine(), 4);
  w.RunAction(w.atnNavigateBack);
  EXPECT_EQ(ShownName(), "Cart.php");
  // F6 goes on from the last row to the first.
  Key(Qt::Key_F6);
  EXPECT_EQ(ShownName(), "index.php");
  EXPECT_EQ(CaretLine(), 2);
}

// Find usages while a find in files still runs: the search is stopped and
// what it still reports does not reach the usages' rows or the status bar.
TEST_F(CodeIntelTest, FindUsagesDuringAFindInFilesTakesTheWindow) {
  TfrmMain& w = OpenShop();
  CaretAt("->add", 3);
  QTimer::singleShot(0, &w, [&] {
    TFindInFilesDialog* d = w.FindInFilesDialog;
    ASSERT_NE(d, nullptr);
    d->cbxFind->setEditText("Cart");
    d->rbFolder->setChecked(true);
    d->edtFolder->setText(Path("shop"));
    d->btnOK->click();
  });
  w.RunAction(w.atnFindInFiles);
  ASSERT_NE(w.FileSearch(), nullptr);
  // Its reports come through the event loop, which has not run since.
  QSignalSpy finished(w.FileSearch(), &TFileSearch::Finished);
  w.RunAction(w.atnFindUsages);
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(60000));
  }
  Settle();
  TfrmFindResults* results = w.ToolWindows().FindResults();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->Title(), "Usages of Shop\\Cart::add: 1");
  EXPECT_EQ(results->Rows().size(), 2);
  EXPECT_EQ(results->Summary(), "1 place in 1 file");
  EXPECT_EQ(w.PanelText(3), "");
}

TEST_F(CodeIntelTest, FindSymbolFiltersAsYouType) {
  TfrmMain& w = OpenShop();
  Key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  auto* dialog = w.findChild<TdlgFindSymbol*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  QTest::keyClicks(dialog->edtFilter, "tot");
  ASSERT_EQ(dialog->lstSymbols->count(), 1);
  EXPECT_TRUE(dialog->lstSymbols->item(0)->text().startsWith("Shop\\Cart::total(): int"));
  QTest::keyClick(dialog->edtFilter, Qt::Key_Return);
  Settle();
  EXPECT_EQ(ShownName(), "Cart.php");
  EXPECT_EQ(CaretLine(), 15);
}

TEST_F(CodeIntelTest, TheOutlineFollowsAnEditAndTheCaret) {
  TfrmMain& w = OpenShop();
  ShowFile("shop/Cart.php");
  w.RunAction(w.atnViewOutline);
  TfrmOutline* outline = w.ToolWindows().Outline();
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->Rows(), QStringList({"class Cart", "  $items: array", "  $count: int",
                                          "  add(Item $item, int $quantity = 1): self", "  total(): int"}));
  CaretAt("return 0", 0);
  EXPECT_EQ(outline->SelectedRow(), "total(): int");
  CaretAt("    public function total");
  Type("    public function clear(): void {}\n\n");
  WaitForIndex([&] { return outline->Rows().contains("  clear(): void"); });
  EXPECT_EQ(outline->Rows().value(4), "  clear(): void");
  // A click on a row goes there.
  QTreeWidgetItem* add = outline->tvwOutline->topLevelItem(0)->child(2);
  QTest::mouseClick(outline->tvwOutline->viewport(), Qt::LeftButton, Qt::NoModifier,
                    outline->tvwOutline->visualItemRect(add).center());
  Settle();
  EXPECT_EQ(CaretLine(), 9);
}

TEST_F(CodeIntelTest, SyntaxErrorsAreUnderlinedAsYouType) {
  TfrmMain& w = OpenShop();
  EXPECT_TRUE(w.CodeIntel().SyntaxErrors().isEmpty());
  CaretAt("echo");
  Type("$x = ;\n");
  const QList<TSyntaxError> errors = w.CodeIntel().SyntaxErrors();
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_EQ(errors.first().Line, 5);
  // The indicator is on the text.
  const long at = errors.first().Offset;
  EXPECT_NE(w.memMain->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                     TCodeIntelPresenter::kErrorIndicator, at),
            0);
  // The tip over it says what is wrong.
  const int offset = w.memMain->Document().CharFromByte(int(at));
  const QPoint p = w.memMain->PosFromChar(offset) + QPoint(1, w.memMain->LineHeight() / 2);
  QHelpEvent help(QEvent::ToolTip, p, w.memMain->viewport()->mapToGlobal(p));
  QCoreApplication::sendEvent(w.memMain->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), errors.first().Message);
  EXPECT_TRUE(QToolTip::text().startsWith("Syntax error")) << QToolTip::text().toStdString();
  QToolTip::hideText();
  // Mended: gone.
  w.RunAction(w.atnUndo);
  Settle();
  EXPECT_TRUE(w.CodeIntel().SyntaxErrors().isEmpty());
  EXPECT_EQ(w.memMain->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                     TCodeIntelPresenter::kErrorIndicator, at),
            0);
}

TEST_F(CodeIntelTest, ASymbolRenamedOnDiskByAnotherProgramIsFoundUnderItsNewName) {
  TfrmMain& w = OpenShop();
  {
    QSaveFile file(Path("shop/Cart.php"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kCart).replace("class Cart", "class Basket"));
    ASSERT_TRUE(file.commit());
  }
  WaitForIndex([&] { return !w.CodeIntel().Index().FindClass(QStringLiteral("Shop\\Basket")).isEmpty(); });
  EXPECT_TRUE(w.CodeIntel().Index().FindClass(QStringLiteral("Shop\\Cart")).isEmpty());
  w.RunAction(w.atnFindSymbol);
  auto* dialog = w.findChild<TdlgFindSymbol*>();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->edtFilter, "Basket");
  ASSERT_EQ(dialog->lstSymbols->count(), 1);
  QTest::keyClick(dialog->edtFilter, Qt::Key_Return);
  Settle();
  EXPECT_EQ(ShownName(), "Cart.php");
  EXPECT_EQ(CaretLine(), 4);
}

TEST_F(CodeIntelTest, ALargeFileIsParsedAsideAndKeepsTheEditsMadeMeanwhile) {
  QByteArray big = "<?php\n";
  while (big.size() < 2 * TCodeIntelPresenter::kParseAsideBytes) big += "$a = array(1, 2, 3);\n";
  big += "class Late { public function m() {} }\n";
  WriteFile("big.php", big);
  TfrmMain& w = Start();
  QSignalSpy parsed(&w.CodeIntel(), &TCodeIntelPresenter::Parsed);
  ShowFile("big.php");
  // Typed before the tree comes: at the top, which moves everything after.
  // Then at the end: no second whole parse (the window would wait for it).
  w.memMain->SetSel(6, 6, true);
  Type("function early() {}\n");
  while (parsed.isEmpty()) ASSERT_TRUE(parsed.wait(60000));
  WaitForIndex([&] { return !w.CodeIntel().Index().FindFunction(QStringLiteral("early")).isEmpty(); });
  w.memMain->SetSel(int(Text().size()), int(Text().size()), true);
  Type("(new Late())->m();");
  CaretAt("->m()", 2);
  const qsizetype parses = parsed.size();
  Key(Qt::Key_F3);
  EXPECT_EQ(parsed.size(), parses);  // nothing was parsed again for the lookup
  EXPECT_EQ(CaretLine(), w.memMain->Document().LineFromChar(int(Text().indexOf("class Late"))) + 1);
  EXPECT_TRUE(w.CodeIntel().SyntaxErrors().isEmpty());
}

TEST_F(CodeIntelTest, IndexFoldersAreTheProjectsToo) {
  WriteFile("vendor/lib/Money.php", "<?php\nnamespace Lib;\nclass Money {}\n");
  TfrmMain& w = OpenShop();
  dialogs.InputAnswers = {QString("../vendor")};
  QSignalSpy finished(&w.CodeIntel().Indexer(), &TIndexer::Finished);
  w.RunAction(w.atnIndexFolders);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(w.CodeIntel().Index().FindClass(QStringLiteral("Lib\\Money")).size(), 1);
  EXPECT_EQ(TIniFile(Path("shop/shop.phj")).ReadString("Index", "Folders", QString()), "../vendor");
}

}  // namespace
