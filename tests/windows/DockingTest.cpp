#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ConjoinHost.h"
#include "DockFrmBase.h"
#include "DockPanels.h"
#include "IniFile.h"
#include "WindowsTestSupport.h"

namespace {

TDockableFormBase* NewTool(const QString& name, QWidget* owner = nullptr,
                           QRect bounds = QRect(100, 100, 200, 150)) {
  auto* w = new TDockableFormBase(owner);
  w->setObjectName(name);
  w->setWindowTitle(name);
  w->setWidget(new QLabel(name));
  w->FloatAt(bounds);
  w->show();
  return w;
}

struct ZoneCase {
  int w, h, x, y;
  TAlign align;
  int l, t, r, b;  // preview rectangle, half-open
};

TEST(DockZones, Table) {
  using A = TAlign;
  const ZoneCase cases[] = {
      // 100 x 50: a = 20, b = 10.
      {100, 50, 0, 0, A::alLeft, 0, 0, 50, 50},
      {100, 50, 19, 49, A::alLeft, 0, 0, 50, 50},
      {100, 50, 20, 0, A::alTop, 0, 0, 100, 25},
      {100, 50, 79, 9, A::alTop, 0, 0, 100, 25},
      {100, 50, 80, 0, A::alRight, 50, 0, 100, 50},
      {100, 50, 99, 49, A::alRight, 50, 0, 100, 50},
      {100, 50, 20, 40, A::alBottom, 0, 25, 100, 50},
      {100, 50, 79, 49, A::alBottom, 0, 25, 100, 50},
      {100, 50, 20, 10, A::alClient, 20, 10, 80, 40},
      {100, 50, 50, 25, A::alClient, 20, 10, 80, 40},
      {100, 50, 79, 39, A::alClient, 20, 10, 80, 40},
      // The right and bottom edges are outside every zone.
      {100, 50, 100, 25, A::alNone, 0, 0, 0, 0},
      {100, 50, 50, 50, A::alNone, 0, 0, 0, 0},
      {100, 50, 100, 50, A::alNone, 0, 0, 0, 0},
      {100, 50, -1, 20, A::alNone, 0, 0, 0, 0},
      {100, 50, 50, -1, A::alNone, 0, 0, 0, 0},
      // Width 9: a = 1, so the right zone starts at 4 (4 * (9 div 5)).
      {9, 9, 0, 5, A::alLeft, 0, 0, 4, 9},
      {9, 9, 3, 0, A::alTop, 0, 0, 9, 4},
      {9, 9, 3, 2, A::alClient, 1, 1, 4, 4},
      {9, 9, 3, 5, A::alBottom, 0, 4, 9, 9},
      {9, 9, 4, 2, A::alRight, 4, 0, 9, 9},
      {9, 9, 8, 8, A::alRight, 4, 0, 9, 9},
      {9, 9, 9, 2, A::alNone, 0, 0, 0, 0},
      // Width 4: a = 0, no left zone; everything is the right zone.
      {4, 10, 0, 5, A::alRight, 2, 0, 4, 10},
  };
  for (const ZoneCase& c : cases) {
    const TDockZone z = TDockableFormBase::DockZoneAt(c.w, c.h, QPoint(c.x, c.y));
    const QString where = QStringLiteral("%1x%2 at (%3,%4)").arg(c.w).arg(c.h).arg(c.x).arg(c.y);
    EXPECT_EQ(int(z.Align), int(c.align)) << where.toStdString();
    if (c.align == TAlign::alNone) {
      EXPECT_TRUE(z.Rect.isEmpty()) << where.toStdString();
    } else {
      EXPECT_EQ(z.Rect, QRect(c.l, c.t, c.r - c.l, c.b - c.t)) << where.toStdString();
    }
  }
}

TEST(DockZones, PreviewInScreenCoordinates) {
  std::unique_ptr<TDockableFormBase> w(NewTool("w", nullptr, QRect(300, 200, 250, 180)));
  Settle();
  const QRect client = w->ClientRect();
  const TDockZone z = w->ComputeDockRect(QPoint(client.width() / 2, client.height() / 2));
  ASSERT_EQ(z.Align, TAlign::alClient);
  const int a = client.width() / 5, b = client.height() / 5;
  EXPECT_EQ(z.Rect, QRect(w->mapToGlobal(client.topLeft() + QPoint(a, b)), QSize(3 * a, 3 * b)));
}

TEST(DockOver, AcceptsDockableToolWindowsOnly) {
  std::unique_ptr<TDockableFormBase> target(NewTool("target"));
  std::unique_ptr<TDockableFormBase> dragged(NewTool("dragged"));
  QWidget plain;
  Settle();
  const QRect client = target->ClientRect();
  const QRect untouched(1, 2, 3, 4);

  QRect r = untouched;
  EXPECT_TRUE(target->DoDockOver(dragged.get(), QPoint(1, client.height() / 2), r));
  EXPECT_EQ(r, target->ComputeDockRect(QPoint(1, client.height() / 2)).Rect);

  r = untouched;  // no zone: the platform's preview stays
  EXPECT_TRUE(target->DoDockOver(dragged.get(), QPoint(client.width(), 0), r));
  EXPECT_EQ(r, untouched);

  EXPECT_FALSE(target->DoDockOver(&plain, QPoint(1, 1), r));
  dragged->SetDockable(false);
  EXPECT_FALSE(target->DoDockOver(dragged.get(), QPoint(1, 1), r));
  EXPECT_EQ(r, untouched);
  EXPECT_FALSE(dragged->features() & QDockWidget::DockWidgetFloatable);
  EXPECT_EQ(dragged->allowedAreas(), Qt::NoDockWidgetArea);

  // A drop of anything else is ignored.
  EXPECT_EQ(target->DockClientDrop(&plain, QPoint(5, 5)), TDockableFormBase::TDropResult::Ignored);
  EXPECT_EQ(target->DockClientDrop(target.get(), QPoint(5, 5)), TDockableFormBase::TDropResult::Ignored);
  EXPECT_EQ(target->Place(), TDockPlace::Floating);
}

// A main window with the three panels, as the IDE has it.
class PanelsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    main = std::make_unique<QMainWindow>();
    main->setObjectName("frmMain");
    auto* middle = new QLabel("editor");
    middle->setObjectName("pnlMiddle");
    main->setCentralWidget(middle);
    main->resize(1000, 700);
    panels = new TDockPanels(main.get(), &left, &right, &bottom);
    main->show();
    Settle();
  }
  void TearDown() override {
    for (TConjoinDockHost* h : TConjoinDockHost::AllHosts()) delete h;
    main.reset();
    Settle();
  }
  TDockableFormBase* Tool(const QString& name) { return NewTool(name, main.get()); }

  int left = 170, right = 160, bottom = 120;
  std::unique_ptr<QMainWindow> main;
  TDockPanels* panels = nullptr;
};

TEST_F(PanelsFixture, FirstWindowOpensPanelLastCollapsesIt) {
  TDockableFormBase* a = Tool("a");
  TDockableFormBase* b = Tool("b");
  Settle();
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 0);

  panels->ManualDock(a, TDockPanel::pnlLeft);
  Settle();
  EXPECT_TRUE(panels->IsPanelShown(TDockPanel::pnlLeft));
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 170);
  EXPECT_EQ(a->DockParents(), "pnlLeft@frmMain");

  panels->ManualDock(b, TDockPanel::pnlLeft);
  Settle();
  EXPECT_EQ(panels->DockClientCount(TDockPanel::pnlLeft), 2);
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 170);  // the second does not change it

  // Resized while open: the desktop learns the size only when it collapses.
  main->resizeDocks({a}, {210}, Qt::Horizontal);
  Settle();
  ASSERT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 210);
  EXPECT_EQ(left, 170);

  a->FloatAt(QRect(50, 50, 200, 150));
  Settle();
  EXPECT_TRUE(panels->IsPanelShown(TDockPanel::pnlLeft));
  EXPECT_EQ(left, 170);
  b->FloatAt(QRect(60, 60, 200, 150));
  Settle();
  EXPECT_FALSE(panels->IsPanelShown(TDockPanel::pnlLeft));
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 0);
  EXPECT_EQ(left, 210);
  EXPECT_EQ(a->Place(), TDockPlace::Floating);
  EXPECT_EQ(a->DockParents(), "");
  EXPECT_EQ(a->FloatBounds(), QRect(50, 50, 200, 150));

  // Docked again: back to the remembered size.
  panels->ManualDock(b, TDockPanel::pnlLeft);
  Settle();
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 210);
}

TEST_F(PanelsFixture, BottomPanelSitsBetweenLeftAndRightUnderTheEditor) {
  TDockableFormBase* l = Tool("l");
  TDockableFormBase* r = Tool("r");
  TDockableFormBase* b = Tool("b");
  panels->ManualDock(l, TDockPanel::pnlLeft);
  panels->ManualDock(r, TDockPanel::pnlRight);
  panels->ManualDock(b, TDockPanel::pnlBottom);
  Settle();
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 170);
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlRight), 160);
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlBottom), 120);
  const QRect editor = main->centralWidget()->geometry();
  EXPECT_GE(b->geometry().left(), l->geometry().right());
  EXPECT_LE(b->geometry().right(), r->geometry().left());
  EXPECT_GE(b->geometry().top(), editor.bottom());
  EXPECT_EQ(l->geometry().height(), r->geometry().height());  // full height
  EXPECT_EQ(b->DockParents(), "pnlBottom@pnlMiddle@frmMain");
  EXPECT_EQ(r->DockParents(), "pnlRight@frmMain");
}

TEST_F(PanelsFixture, HidingTheLastWindowCollapsesAndShowingReopens) {
  TDockableFormBase* a = Tool("a");
  panels->ManualDock(a, TDockPanel::pnlRight);
  Settle();
  main->resizeDocks({a}, {190}, Qt::Horizontal);
  Settle();
  a->hide();
  Settle();
  EXPECT_FALSE(panels->IsPanelShown(TDockPanel::pnlRight));
  EXPECT_EQ(right, 190);
  EXPECT_EQ(a->Place(), TDockPlace::Panel);  // still docked there, hidden
  EXPECT_EQ(a->DockParents(), "pnlRight@frmMain");
  ShowToolWindow(a);
  Settle();
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlRight), 190);
}

TEST_F(PanelsFixture, DropOnWindowDockedInPanelJoinsThatPanel) {
  TDockableFormBase* target = Tool("target");
  TDockableFormBase* dragged = Tool("dragged");
  panels->ManualDock(target, TDockPanel::pnlLeft);
  Settle();
  const QRect client = target->ClientRect();
  // The bottom zone of the target: the dragged window goes below it.
  const QPoint bottomZone(client.width() / 2, client.height() - 1);
  EXPECT_EQ(target->DockClientDrop(dragged, bottomZone), TDockableFormBase::TDropResult::DockedInPanel);
  Settle();
  EXPECT_EQ(panels->PanelOf(dragged), TDockPanel::pnlLeft);
  EXPECT_TRUE(TConjoinDockHost::AllHosts().isEmpty());
  EXPECT_GT(dragged->geometry().top(), target->geometry().top());

  // The top zone of the window below puts the third one above it.
  TDockableFormBase* third = Tool("third");
  Settle();
  const QRect c2 = dragged->ClientRect();
  EXPECT_EQ(dragged->DockClientDrop(third, QPoint(c2.width() / 2, 0)),
            TDockableFormBase::TDropResult::DockedInPanel);
  Settle();
  EXPECT_GT(third->geometry().top(), target->geometry().top());
  EXPECT_LT(third->geometry().top(), dragged->geometry().top());
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 170);
}

TEST_F(PanelsFixture, DropOnCentreOfFloatingWindowMakesConjoinHost) {
  TDockableFormBase* target = Tool("Messages");
  TDockableFormBase* dragged = Tool("Local variables");
  target->FloatAt(QRect(120, 130, 300, 200));
  Settle();
  const QRect targetBounds = target->FloatBounds();
  const QRect client = target->ClientRect();
  EXPECT_EQ(target->DockClientDrop(dragged, QPoint(client.width() / 2, client.height() / 2)),
            TDockableFormBase::TDropResult::Conjoined);
  Settle();
  ASSERT_EQ(TConjoinDockHost::AllHosts().size(), 1);
  TConjoinDockHost* host = TConjoinDockHost::AllHosts().first();
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(host->geometry(), targetBounds);
  EXPECT_EQ(host->DockClientCount(), 2);
  EXPECT_EQ(host->DockClients(0), target);  // the target docks first
  EXPECT_EQ(host->DockClients(1), dragged);
  EXPECT_EQ(host->windowTitle(), "Messages, Local variables");
  EXPECT_EQ(host->objectName(), "ConjoinDockHost");
  EXPECT_EQ(target->DockParents(), "ConjoinDockHost");
  EXPECT_EQ(dragged->DockParents(), "ConjoinDockHost");
  EXPECT_FALSE(target->IsDockSite());
  EXPECT_FALSE(dragged->IsDockSite());
  EXPECT_EQ(target->Place(), TDockPlace::Host);

  // A second host gets a name of its own.
  TDockableFormBase* c = Tool("c");
  TDockableFormBase* d = Tool("d");
  Settle();
  c->DockClientDrop(d, QPoint(2, c->ClientRect().height() / 2));
  Settle();
  ASSERT_EQ(TConjoinDockHost::AllHosts().size(), 2);
  EXPECT_NE(c->DockParents(), "ConjoinDockHost");
  EXPECT_EQ(c->DockParents(), d->DockParents());
  // Left zone: the dropped window sits left of the target.
  EXPECT_LT(d->mapToGlobal(QPoint(0, 0)).x(), c->mapToGlobal(QPoint(0, 0)).x());

  // A window dropped on the host joins it; the caption follows.
  TDockableFormBase* e = Tool("e");
  Settle();
  host->DockDrop(e, QPoint(host->width() / 2, host->height() - 2));
  Settle();
  EXPECT_EQ(host->DockClientCount(), 3);
  EXPECT_EQ(host->windowTitle(), "Messages, Local variables, e");
}

TEST_F(PanelsFixture, ConjoinHostCaptionSkipsHiddenAndExcluded) {
  TDockableFormBase* a = Tool("A");
  TDockableFormBase* b = Tool("B");
  TDockableFormBase* c = Tool("C");
  Settle();
  auto* host = new TConjoinDockHost(main.get());
  host->ManualDock(a, TAlign::alNone);
  host->ManualDock(b, TAlign::alRight, a);
  host->ManualDock(c, TAlign::alBottom, b);
  host->show();
  Settle();
  EXPECT_EQ(host->windowTitle(), "A, B, C");
  b->hide();
  EXPECT_EQ(host->windowTitle(), "A, C");
  host->RefreshCaption(c);
  EXPECT_EQ(host->windowTitle(), "A");
  b->show();
  EXPECT_EQ(host->windowTitle(), "A, B, C");
  c->setWindowTitle("Cee");
  EXPECT_EQ(host->windowTitle(), "A, B, Cee");
  // The bottom drop split B's place: C is under B, beside A.
  EXPECT_GT(c->mapToGlobal(QPoint(0, 0)).y(), b->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_GT(c->mapToGlobal(QPoint(0, 0)).x(), a->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(PanelsFixture, TwoWindowHostFreedWhenOneIsDraggedOut) {
  TDockableFormBase* a = Tool("A");
  TDockableFormBase* b = Tool("B");
  b->FloatAt(QRect(400, 300, 230, 170));
  Settle();
  const QSize bUndock = b->UndockSize();
  a->DockClientDrop(b, QPoint(a->ClientRect().width() / 2, a->ClientRect().height() / 2));
  Settle();
  QPointer<TConjoinDockHost> host = a->HostDockSite();
  ASSERT_TRUE(host);

  // Moving a window within the same host does not close it.
  host->MoveClient(b, TAlign::alLeft, a);
  Settle();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->DockClientCount(), 2);
  EXPECT_TRUE(host->isVisible());

  const QSize aUndock = a->UndockSize();
  host->UndockClient(a);
  EXPECT_EQ(a->Place(), TDockPlace::Floating);
  EXPECT_TRUE(a->IsDockSite());
  Settle();
  EXPECT_FALSE(host);  // freed
  EXPECT_EQ(b->Place(), TDockPlace::Floating);
  EXPECT_TRUE(b->isVisible());
  EXPECT_TRUE(b->IsDockSite());
  EXPECT_EQ(b->size(), bUndock);
  EXPECT_EQ(a->size(), aUndock);
  EXPECT_EQ(b->parentWidget(), main.get());  // back with its owner, draggable into the panels
}

TEST_F(PanelsFixture, ClosingHostWithThreeWindowsHidesIt) {
  TDockableFormBase* a = Tool("A");
  TDockableFormBase* b = Tool("B");
  TDockableFormBase* c = Tool("C");
  Settle();
  a->DockClientDrop(b, QPoint(a->ClientRect().width() / 2, a->ClientRect().height() / 2));
  QPointer<TConjoinDockHost> host = a->HostDockSite();
  ASSERT_TRUE(host);
  host->ManualDock(c, TAlign::alBottom);
  Settle();
  host->close();
  Settle();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->isVisible());
  EXPECT_EQ(host->DockClientCount(), 3);
  for (TDockableFormBase* w : {a, b, c}) EXPECT_EQ(w->HostDockSite(), host.data());
  // Showing one of its windows brings the host back.
  ShowToolWindow(c);
  EXPECT_TRUE(host->isVisible());

  // Moved into a panel, a hosted window leaves the host; the host keeps
  // the other two.
  panels->ManualDock(c, TDockPanel::pnlBottom);
  Settle();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->DockClientCount(), 2);
  EXPECT_EQ(panels->PanelOf(c), TDockPanel::pnlBottom);
  EXPECT_TRUE(c->IsDockSite());
  EXPECT_EQ(host->windowTitle(), "A, B");
}

// ---------------------------------------------------------------------------
// Layout record

class LayoutRecord : public ::testing::Test {
 protected:
  QString Write(const QString& text) {
    const QString path = dir.filePath("layout.dsk");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(LayoutRecord, LoadBringsWindowOntoTheScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  struct Case {
    int left, top;
    int expectLeft, expectTop;
  } cases[] = {
      {5000, 10, screen.width() < 5000 ? screen.width() - 300 : 5000, 10},
      {-900, 10, 0, 10},
      {-200, 10, -200, 10},  // still partly on the screen
      {10, 9000, 10, screen.height() < 9000 ? screen.height() - 200 : 9000},
      {10, -5, 10, 0},
      {screen.width(), 10, screen.width(), 10},  // equal to the width: stays
  };
  for (const Case& c : cases) {
    const QString path = Write(
        QStringLiteral("[W]\nLeft=%1\nTop=%2\nHeight=200\nWidth=300\nVisible=1\n").arg(c.left).arg(c.top));
    TIniFile ini(path, TIniFile::Buffered);
    std::unique_ptr<TDockableFormBase> w(NewTool("W"));
    w->LoadLayout(ini);
    EXPECT_EQ(w->pos(), QPoint(c.expectLeft, c.expectTop)) << c.left << "," << c.top;
    EXPECT_EQ(w->size(), QSize(300, 200));
    EXPECT_TRUE(w->isVisible());
  }
}

TEST_F(LayoutRecord, ClampToScreenTable) {
  const QSize s(1024, 768);
  struct Case {
    QRect in, out;
  } cases[] = {
      {QRect(5000, 0, 300, 100), QRect(724, 0, 300, 100)},
      {QRect(-900, 0, 300, 100), QRect(0, 0, 300, 100)},
      {QRect(1024, 768, 300, 100), QRect(1024, 768, 300, 100)},
      {QRect(1025, 769, 300, 100), QRect(724, 668, 300, 100)},
      {QRect(2000, 0, 3000, 100), QRect(-1976, 0, 3000, 100)},  // wider than the screen
      {QRect(INT_MAX - 10, INT_MIN + 10, 32767, 100), QRect(1024 - 32767, 0, 32767, 100)},
      {QRect(-2147483000, 5, 32767, 100), QRect(0, 5, 32767, 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(TDockableFormBase::ClampToScreen(c.in, s), c.out) << c.in.x();
}

TEST_F(LayoutRecord, DefaultsAndBrokenValues) {
  const QString path = Write(
      "[W]\nLeft=abc\nTop=0x20\nWidth=-5\nHeight=99999999\nDockable=0\nVisible=zz\n"
      "LRDockWidth=77\n");
  TIniFile ini(path, TIniFile::Buffered);
  std::unique_ptr<TDockableFormBase> w(NewTool("W", nullptr, QRect(40, 50, 200, 150)));
  w->LoadLayout(ini);
  EXPECT_EQ(w->x(), 40);  // unparsable: the current value
  EXPECT_EQ(w->y(), 32);
  // No taller than the screens: a window costs its size in memory.
  EXPECT_EQ(w->height(), QGuiApplication::primaryScreen()->availableGeometry().height());
  EXPECT_EQ(w->LRDockWidth(), 77);
  EXPECT_EQ(w->TBDockHeight(), 150);
  EXPECT_FALSE(w->Dockable());
  EXPECT_FALSE(w->isVisible());  // Visible defaults to false
}

TEST_F(LayoutRecord, SaveWritesTheKeysInOrder) {
  const QString path = dir.filePath("save.dsk");
  std::unique_ptr<TDockableFormBase> w(NewTool("MessagesWindow", nullptr, QRect(11, 22, 333, 144)));
  w->SetLRDockWidth(88);
  w->hide();
  {
    TIniFile ini(path, TIniFile::Buffered);
    w->SaveLayout(ini);
    ini.Flush();
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  const QStringList expected{"[MessagesWindow]", "Left=11",        "Top=22",           "Height=144",
                             "Width=333",        "LRDockWidth=88", "TBDockHeight=150", "Dockable=1",
                             "Visible=0",        "DockParents="};
  EXPECT_EQ(lines, expected);
}

}  // namespace
