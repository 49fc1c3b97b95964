// The editor's tab row: the current tab and its signal through adding and
// removing, hit tests, the scrolling row, the eliding row that fits every
// tab, tool tips, the mouse, and the look of the QTabBar it stands for.
#include <QAccessible>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "EditorTabBar.h"

namespace {

QList<int> Emitted(const QSignalSpy& spy) {
  QList<int> indexes;
  for (const QList<QVariant>& args : spy) indexes << args.at(0).toInt();
  return indexes;
}

QString Name(int i) { return QStringLiteral("file%1.php").arg(i); }

// A bar in a window of its own, shown, `width` pixels wide.
class EditorTabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(width, 60);
    bar = new TEditorTabBar(&host);
    bar->setGeometry(0, 0, width, bar->sizeHint().height());
  }
  void Show() {
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void Add(int n) {
    for (int i = 0; i < n; ++i) bar->addTab(Name(bar->count()));
  }
  void Resize(int w) {
    width = w;
    host.resize(w, 60);
    bar->setGeometry(0, 0, w, bar->sizeHint().height());
  }
  QToolButton* Button(const char* name) const { return bar->findChild<QToolButton*>(QLatin1String(name)); }

  int width = 600;
  QWidget host;
  TEditorTabBar* bar = nullptr;
};

TEST_F(EditorTabBarTest, CurrentTabFollowsAddingAndRemoving) {
  enum class Op { Remove, Select, RemoveBlocked };
  struct Case {
    const char* what;
    int tabs, current;
    Op op;
    int arg;
    int wantCurrent;
    QList<int> wantSignals;
    QStringList wantTexts;
  };
  const QStringList three{Name(0), Name(1), Name(2)};
  const Case cases[] = {
      {"remove the current middle tab: its right neighbour", 3, 1, Op::Remove, 1, 1, {1}, {Name(0), Name(2)}},
      {"remove the current last tab: the new last", 3, 2, Op::Remove, 2, 1, {1}, {Name(0), Name(1)}},
      {"remove the current first tab", 3, 0, Op::Remove, 0, 0, {0}, {Name(1), Name(2)}},
      {"remove a tab before the current one", 3, 2, Op::Remove, 0, 1, {1}, {Name(1), Name(2)}},
      {"remove a tab after the current one", 3, 0, Op::Remove, 2, 0, {}, {Name(0), Name(1)}},
      {"remove the only tab", 1, 0, Op::Remove, 0, -1, {-1}, {}},
      {"remove past the end", 3, 1, Op::Remove, 3, 1, {}, three},
      {"remove at -1", 3, 1, Op::Remove, -1, 1, {}, three},
      {"remove the current tab, signals blocked", 3, 1, Op::RemoveBlocked, 1, 1, {}, {Name(0), Name(2)}},
      {"remove the only tab, signals blocked", 1, 0, Op::RemoveBlocked, 0, -1, {}, {}},
      {"select another tab", 3, 0, Op::Select, 2, 2, {2}, three},
      {"select the current tab", 3, 1, Op::Select, 1, 1, {}, three},
      {"select past the end", 3, 1, Op::Select, 3, 1, {}, three},
      {"select -1", 3, 1, Op::Select, -1, 1, {}, three},
  };
  for (const Case& c : cases) {
    TEditorTabBar tabs;
    QSignalSpy spy(&tabs, &TEditorTabBar::currentChanged);
    for (int i = 0; i < c.tabs; ++i) EXPECT_EQ(tabs.addTab(Name(i)), i) << c.what;
    // The first tab added becomes current; later ones leave it.
    EXPECT_EQ(Emitted(spy), QList<int>{0}) << c.what;
    tabs.setCurrentIndex(c.current);
    spy.clear();
    switch (c.op) {
      case Op::Remove: tabs.removeTab(c.arg); break;
      case Op::Select: tabs.setCurrentIndex(c.arg); break;
      case Op::RemoveBlocked:
        tabs.blockSignals(true);
        tabs.removeTab(c.arg);
        tabs.blockSignals(false);
        break;
    }
    EXPECT_EQ(tabs.currentIndex(), c.wantCurrent) << c.what;
    EXPECT_EQ(Emitted(spy), c.wantSignals) << c.what;
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i) texts << tabs.tabText(i);
    EXPECT_EQ(texts, c.wantTexts) << c.what;
  }
}

TEST_F(EditorTabBarTest, DataTextAndToolTipStayWithTheirTab) {
  Add(3);
  for (int i = 0; i < 3; ++i) bar->setTabData(i, i * 10);
  bar->removeTab(0);
  EXPECT_EQ(bar->tabData(0).toInt(), 10);
  EXPECT_EQ(bar->tabData(1).toInt(), 20);
  EXPECT_FALSE(bar->tabData(2).isValid());
  EXPECT_EQ(bar->tabText(2), QString());
  // A longer caption makes its tab wider and moves the ones after it.
  const int before = bar->tabRect(0).width(), nextLeft = bar->tabRect(1).left();
  bar->setTabText(0, QStringLiteral("a_much_longer_name.php"));
  EXPECT_EQ(bar->tabText(0), "a_much_longer_name.php");
  EXPECT_GT(bar->tabRect(0).width(), before);
  EXPECT_EQ(bar->tabRect(1).left(), nextLeft + bar->tabRect(0).width() - before);
}

TEST_F(EditorTabBarTest, HitTestsFollowTheRow) {
  Add(5);
  bar->removeTab(2);  // the tabs after it move left
  ASSERT_EQ(bar->count(), 4);
  EXPECT_EQ(bar->tabRect(0).left(), 0);
  for (int i = 0; i < bar->count(); ++i) {
    const QRect r = bar->tabRect(i);
    if (i > 0) {
      EXPECT_EQ(r.left(), bar->tabRect(i - 1).right() + 1) << i;
    }
    EXPECT_EQ(r.height(), bar->sizeHint().height()) << i;
    EXPECT_EQ(bar->tabAt(r.topLeft()), i) << i;
    EXPECT_EQ(bar->tabAt(r.bottomRight()), i) << i;
    EXPECT_EQ(bar->tabAt(r.center()), i) << i;
  }
  const QRect last = bar->tabRect(3);
  ASSERT_LT(last.right() + 1, width);
  struct Miss {
    const char* what;
    QPoint pos;
  };
  for (const Miss& m :
       {Miss{"past the last tab", QPoint(last.right() + 1, 2)}, Miss{"left of the bar", QPoint(-1, 2)},
        Miss{"above the bar", QPoint(2, -1)}, Miss{"below the row", QPoint(2, last.bottom() + 1)}})
    EXPECT_EQ(bar->tabAt(m.pos), -1) << m.what;
  EXPECT_EQ(bar->tabRect(4), QRect());
  EXPECT_EQ(bar->tabRect(-1), QRect());
}

TEST_F(EditorTabBarTest, ScrollingRowBringsTheCurrentTabIntoView) {
  Resize(300);
  Show();
  bar->setUsesScrollButtons(true);
  Add(3);
  ASSERT_LT(bar->tabRect(2).right(), width);
  bar->tabRect(0);  // lay out
  EXPECT_TRUE(Button("ScrollLeftButton")->isHidden()) << "the tabs fit";
  Add(40);
  bar->tabRect(0);
  QToolButton* left = Button("ScrollLeftButton");
  QToolButton* right = Button("ScrollRightButton");
  ASSERT_FALSE(left->isHidden());
  ASSERT_FALSE(right->isHidden());
  const int area = std::min(left->x(), right->x());
  EXPECT_GT(area, 0);
  EXPECT_FALSE(left->isEnabled());
  EXPECT_TRUE(right->isEnabled());
  auto inView = [&](int i) {
    const QRect r = bar->tabRect(i);
    return r.left() >= 0 && r.right() < area;
  };
  for (int i : {30, 42, 5, 0, 42}) {
    bar->setCurrentIndex(i);
    EXPECT_TRUE(inView(i)) << i << " at " << bar->tabRect(i).left();
  }
  EXPECT_EQ(bar->tabRect(42).right(), area - 1) << "the last tab ends at the buttons";
  EXPECT_FALSE(right->isEnabled());
  EXPECT_TRUE(left->isEnabled());
  // A tab under the buttons is not hit.
  EXPECT_EQ(bar->tabAt(QPoint(area + 1, 2)), -1);
  // The left button brings in the tab that begins before the view.
  const int firstSeen = bar->tabAt(QPoint(0, 2));
  const int cut = bar->tabRect(firstSeen).left() < 0 ? firstSeen : firstSeen - 1;
  left->click();
  EXPECT_EQ(bar->tabRect(cut).left(), 0);
  EXPECT_EQ(bar->currentIndex(), 42) << "scrolling does not select";
  bar->setCurrentIndex(0);
  right->click();
  EXPECT_GT(bar->tabAt(QPoint(area - 1, 2)), bar->tabAt(QPoint(0, 2)));
  EXPECT_LT(bar->tabRect(0).left(), 0);
  // A narrower bar keeps the current tab in view.
  bar->setCurrentIndex(20);
  Resize(200);
  QCoreApplication::processEvents();
  EXPECT_TRUE(inView(20));
  // With most tabs gone the row fits again and scrolls back.
  while (bar->count() > 2) bar->removeTab(bar->count() - 1);
  EXPECT_EQ(bar->tabRect(0).left(), 0);
  EXPECT_TRUE(left->isHidden());
}

TEST_F(EditorTabBarTest, ElidingRowFitsEveryTab) {
  bar->setUsesScrollButtons(false);
  bar->setElideMode(Qt::ElideMiddle);
  bar->addTab(QStringLiteral("a"));  // too short to elide
  const int shortWidth = bar->tabRect(0).width();
  for (int i = 0; i < 6; ++i)
    bar->addTab(QStringLiteral("a_long_file_name_%1.php").arg(i, 2, 10, QLatin1Char('0')));
  TEditorTabBar wide;  // room for every whole caption
  wide.resize(10000, 30);
  wide.addTab(bar->tabText(1));
  const int full = wide.tabRect(0).width();
  ASSERT_GT(full * 6 + shortWidth, width) << "the row must be too wide to begin with";
  EXPECT_EQ(bar->tabRect(bar->count() - 1).right(), width - 1) << "the tabs fill the bar exactly";
  EXPECT_EQ(bar->tabRect(0).width(), shortWidth) << "a tab that cannot shrink keeps its width";
  for (int i = 1; i < bar->count(); ++i) {
    EXPECT_LT(bar->tabRect(i).width(), full) << i;
    EXPECT_LE(std::abs(bar->tabRect(i).width() - bar->tabRect(1).width()), 1) << "equal shares " << i;
  }
  EXPECT_TRUE(Button("ScrollLeftButton")->isHidden());
  // Past the least widths the row runs off the edge; no tab gets narrower.
  const int least = bar->tabRect(1).width();
  for (int i = 0; i < 200; ++i)
    bar->addTab(QStringLiteral("another_long_name_%1.php").arg(i, 3, 10, QLatin1Char('0')));
  EXPECT_GT(bar->tabRect(bar->count() - 1).right(), width);
  const int floor = bar->tabRect(bar->count() - 1).width();
  EXPECT_LT(floor, least);
  for (int i = 1; i < bar->count(); ++i) EXPECT_EQ(bar->tabRect(i).width(), floor) << i;
  EXPECT_TRUE(Button("ScrollLeftButton")->isHidden());
  // Back to a scrolling row: whole captions again.
  bar->setElideMode(Qt::ElideNone);
  bar->setUsesScrollButtons(true);
  EXPECT_EQ(bar->tabRect(1).width(), full);
}

TEST_F(EditorTabBarTest, ToolTipShowsTheTabsFileName) {
  Show();
  Add(3);
  bar->setTabToolTip(1, QStringLiteral("/home/me/file1.php"));
  auto ask = [&](QPoint pos) {
    QHelpEvent help(QEvent::ToolTip, pos, bar->mapToGlobal(pos));
    QCoreApplication::sendEvent(bar, &help);
    return help.isAccepted();
  };
  EXPECT_TRUE(ask(bar->tabRect(1).center()));
  EXPECT_EQ(QToolTip::text(), "/home/me/file1.php");
  QToolTip::hideText();
  for (int i : {0, 2}) EXPECT_FALSE(ask(bar->tabRect(i).center())) << "no tip of its own " << i;
  EXPECT_FALSE(ask(QPoint(bar->tabRect(2).right() + 5, 3))) << "past the tabs";
}

TEST_F(EditorTabBarTest, MouseSelectsAndOpensTheMenu) {
  Show();
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  Add(4);
  QSignalSpy changed(bar, &TEditorTabBar::currentChanged);
  QSignalSpy menu(bar, &QWidget::customContextMenuRequested);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(bar->currentIndex(), 2);
  EXPECT_EQ(Emitted(changed), QList<int>{2});
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(Emitted(changed), QList<int>{2}) << "a click on the current tab changes nothing";
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->tabRect(3).right() + 5, 3));
  EXPECT_EQ(bar->currentIndex(), 2) << "a click past the tabs";
  // A right click does not select; the window brings the context menu.
  QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(bar->currentIndex(), 2);
  QContextMenuEvent context(QContextMenuEvent::Mouse, bar->tabRect(0).center(),
                            bar->mapToGlobal(bar->tabRect(0).center()));
  QCoreApplication::sendEvent(bar, &context);
  EXPECT_EQ(menu.count(), 1);
  // One notch of the wheel moves to the next or previous tab, not past the ends.
  auto turn = [&](int angle) {
    const QPointF pos = bar->tabRect(0).center();
    QWheelEvent wheel(pos, bar->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
  };
  changed.clear();
  for (int angle : {-120, -120, -120, 120, 60, 60}) turn(angle);
  EXPECT_EQ(Emitted(changed), (QList<int>{3, 2, 1}));
}

// Under the same style our bar draws what a document-mode QTabBar with its
// base line draws, pixel for pixel, and has its row height.
TEST_F(EditorTabBarTest, LooksLikeADocumentModeTabBar) {
  QTabBar reference(&host);
  reference.setDocumentMode(true);
  reference.setDrawBase(true);
  reference.setExpanding(false);
  reference.setUsesScrollButtons(true);
  reference.setElideMode(Qt::ElideNone);
  for (int i = 0; i < 3; ++i) {
    reference.addTab(Name(i));
    bar->addTab(Name(i));
  }
  for (int current : {0, 1}) {
    reference.setCurrentIndex(current);
    bar->setCurrentIndex(current);
    ASSERT_EQ(bar->sizeHint().height(), reference.sizeHint().height());
    reference.setGeometry(0, 0, width, reference.sizeHint().height());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->tabRect(i), reference.tabRect(i)) << i;
    // Each with the mouse over no tab, then over the last one.
    for (const QPoint pos : {QPoint(-1, -1), bar->tabRect(2).center()}) {
      for (QWidget* w : {static_cast<QWidget*>(bar), static_cast<QWidget*>(&reference)}) {
        QHoverEvent hover(QEvent::HoverMove, pos, w->mapToGlobal(pos), QPointF(-1, -1));
        QCoreApplication::sendEvent(w, &hover);
      }
      const QImage ours = bar->grab().toImage(), theirs = reference.grab().toImage();
      ASSERT_EQ(ours.size(), theirs.size());
      EXPECT_TRUE(ours == theirs) << "current " << current << ", mouse at " << pos.x();
    }
  }
}

// The accessible tabs stay with their tabs as tabs before them go: each
// keeps its name, its index moves, the removed one is no longer valid.
TEST_F(EditorTabBarTest, AccessibleTabsFollowTheirTabs) {
  Add(4);
  bar->setCurrentIndex(2);
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(bar);
  ASSERT_EQ(row->role(), QAccessible::PageTabList);
  ASSERT_EQ(row->childCount(), 4 + 2);  // the tabs, then the scroll buttons
  QList<QAccessibleInterface*> tabs;
  for (int i = 0; i < 4; ++i) tabs << row->child(i);
  EXPECT_EQ(row->child(4)->text(QAccessible::Name), "Scroll Left");
  const struct {
    const char* what;
    int remove;
    QStringList names;   // of the tabs left, in row order
    QList<int> indexes;  // where tabs[0..3] are now (-1: gone)
    int selected;        // the index of the selected tab
  } cases[] = {
      {"the first tab goes", 0, {"file1.php", "file2.php", "file3.php"}, {-1, 0, 1, 2}, 1},
      {"the current tab goes", 1, {"file1.php", "file3.php"}, {-1, 0, -1, 1}, 1},
  };
  for (const auto& c : cases) {
    bar->removeTab(c.remove);
    QStringList names;
    for (int i = 0; i < bar->count(); ++i) {
      names << row->child(i)->text(QAccessible::Name);
      EXPECT_EQ(row->child(i)->state().selected, i == c.selected) << c.what << ", tab " << i;
      EXPECT_EQ(row->child(i)->role(), QAccessible::PageTab) << c.what;
    }
    EXPECT_EQ(names, c.names) << c.what;
    for (int i = 0; i < 4; ++i) {
      if (c.indexes[i] < 0) continue;  // a removed tab's interface is deleted
      EXPECT_EQ(row->indexOfChild(tabs[i]), c.indexes[i]) << c.what << ", tab " << i;
      EXPECT_EQ(row->child(c.indexes[i]), tabs[i]) << c.what << ", the same interface";
    }
  }
}

// A tab's mark of unsaved changes: after its text, in its width and in its
// accessible name; the text itself stays.
TEST_F(EditorTabBarTest, ModifiedTabShowsAMark) {
  Add(2);
  const int plain = bar->tabRect(0).width();
  QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(bar)->child(0);
  bar->setTabModified(0, true);
  EXPECT_EQ(bar->tabCaption(0), "file0.php*");
  EXPECT_EQ(bar->tabText(0), "file0.php");
  EXPECT_GT(bar->tabRect(0).width(), plain);
  EXPECT_EQ(bar->tabRect(1).left(), bar->tabRect(0).right() + 1);
  EXPECT_EQ(tab->text(QAccessible::Name), "file0.php, modified");
  bar->setTabModified(0, false);
  EXPECT_EQ(bar->tabCaption(0), "file0.php");
  EXPECT_EQ(bar->tabRect(0).width(), plain);
  EXPECT_EQ(tab->text(QAccessible::Name), "file0.php");
}

// The tab's actions: Press makes it current (the bar's signal tells the
// window), SetFocus also gives the bar the focus; the arrow keys then move
// the current tab.
TEST_F(EditorTabBarTest, AccessibleActionsAndKeysSelectTabs) {
  Add(3);
  Show();
  QSignalSpy changed(bar, &TEditorTabBar::currentChanged);
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(bar);
  QAccessibleActionInterface* press = row->child(2)->actionInterface();
  ASSERT_TRUE(press);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(bar->currentIndex(), 2);
  EXPECT_FALSE(bar->hasFocus());
  row->child(1)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_EQ(bar->currentIndex(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }));
  EXPECT_TRUE(row->child(1)->state().focused);
  EXPECT_EQ(row->focusChild(), row->child(1));
  const struct {
    Qt::Key key;
    int current;
  } keys[] = {{Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Home, 0}, {Qt::Key_Left, 0}, {Qt::Key_End, 2}};
  for (const auto& k : keys) {
    QTest::keyClick(bar, k.key);
    EXPECT_EQ(bar->currentIndex(), k.current) << k.key;
  }
  EXPECT_EQ(Emitted(changed), QList<int>({2, 1, 2, 0, 2}));
}

}  // namespace
