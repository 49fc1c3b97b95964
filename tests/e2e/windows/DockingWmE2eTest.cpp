// The tool windows of a real main window under openbox: stacking, docking
// and floating through the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QRubberBand>
#include <QScreen>
#include <QWindow>

#include "ConjoinHost.h"
#include "DockPanels.h"
#include "MainWindowTestSupport.h"
#include "ProjectManager.h"
#include "Splash.h"
#include "ToolWindows.h"
#include "XSession.h"

namespace {

using XSession::Click;
using XSession::Drag;
using XSession::Wait;
using XSession::WaitFor;

class DockingWmTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!XSession::SkipReason().isEmpty()) GTEST_SKIP() << XSession::SkipReason().toStdString();
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "Screenshot: " << XSession::Screenshot(Name()).toStdString() << "\n";
    window.reset();
    Wait(100);
  }
  static QString Name() {
    return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // A project with two files and a desktop of the given tool window sections.
  QString WriteProjectWithDesktop(const QString& name, const QByteArray& windows) {
    const QString a = WriteFile(name + "/a.php", "<?php\necho 1;\n");
    const QString project = WriteProject(name + "/" + name + ".phj", {a});
    WriteFile(name + "/" + name + ".dsk",
              "[Desktop]\nLeft=20\nTop=20\nWidth=1000\nHeight=700\nLeftPanelSize=200\n"
              "RightPanelSize=220\nBottomPanelSize=150\n" +
                  windows);
    return project;
  }
  static QByteArray Section(const char* name, int left, int top, int width, int height, bool visible,
                            const char* dockParents) {
    return QStringLiteral("[%1]\nLeft=%2\nTop=%3\nWidth=%4\nHeight=%5\nVisible=%6\nDockParents=%7\n")
        .arg(QLatin1String(name))
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height)
        .arg(visible ? 1 : 0)
        .arg(QLatin1String(dockParents))
        .toUtf8();
  }

  TfrmMain& StartOn(const QString& project) {
    Start({project});
    EXPECT_TRUE(WaitFor([&] { return window->isVisible() && Mapped(window.get()); }));
    Wait(500);
    return *window;
  }
  static bool Mapped(QWidget* w) { return w->windowHandle() && w->windowHandle()->isExposed(); }
  // The window manager has framed the window: its frame is known.
  static bool Framed(QWidget* w) { return Mapped(w) && w->frameGeometry() != w->geometry(); }

  TDockableFormBase* Tool(TToolWindow id) const { return window->ToolWindows().Window(id); }

  // Position in the window manager's stacking order (-1: not managed).
  static int StackIndex(const QWidget* w) { return XSession::Stacking().indexOf(XSession::WindowId(w)); }

  static QPoint FloatButton(TDockableFormBase* w) {
    auto* b = w->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
    return b ? b->mapToGlobal(b->rect().center()) : QPoint();
  }
  static QPoint TitlePoint(QWidget* w) { return w->mapToGlobal(QPoint(30, 8)); }
  static QRect Frame(QWidget* w) { return w->window()->frameGeometry(); }
  static bool PreviewShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QRubberBand*>(w) && w->isVisible()) return true;
    return false;
  }
  static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
};

// Restored floating and visible, a tool window is seen above the main
// window, and stays above it when the main window is clicked, in its
// editor or on its title bar (which raises the main window). Each click
// comes while a tool window is the active one, so the main window's
// activation tells that the window manager has handled it.
TEST_F(DockingWmTest, FloatingToolWindowsRestoredVisibleStayAboveTheMainWindow) {
  StartOn(WriteProjectWithDesktop("p", Section("MessagesWindow", 300, 300, 400, 200, true, "") +
                                           Section("LocalVariables", 350, 100, 280, 300, true, "")));
  const QList<TToolWindow> tools = {TToolWindow::Messages, TToolWindow::LocalVariables};
  for (TToolWindow id : tools) {
    TDockableFormBase* w = Tool(id);
    ASSERT_EQ(w->Place(), TDockPlace::Floating);
    EXPECT_TRUE(WaitFor([&] { return StackIndex(w) > StackIndex(window.get()); }))
        << w->windowTitle().toStdString() << " is under the main window";
  }
  ASSERT_TRUE(WaitFor([&] { return Framed(window.get()); }));
  const struct {
    const char* what;
    std::function<QPoint()> where;
  } clicks[] = {
      {"a click in the window", [&] { return window->mapToGlobal(QPoint(40, window->height() - 60)); }},
      {"a click on the title bar",
       [&] { return QPoint(window->frameGeometry().center().x(), window->frameGeometry().top() + 8); }},
  };
  TDockableFormBase* messages = Tool(TToolWindow::Messages);
  for (const auto& c : clicks) {
    Click(messages->mapToGlobal(messages->ClientRect().center()));
    ASSERT_TRUE(WaitFor([&] { return messages->isActiveWindow(); })) << c.what;
    Click(c.where());
    ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); })) << c.what;
    for (TToolWindow id : tools)
      EXPECT_GT(StackIndex(Tool(id)), StackIndex(window.get()))
          << Tool(id)->windowTitle().toStdString() << " went under the main window after " << c.what;
  }
}

// Two floating windows dropped on each other share a host, which is a tool
// window of the main window as they are.
TEST_F(DockingWmTest, ConjoinHostStaysAboveTheMainWindow) {
  StartOn(WriteProjectWithDesktop("p", Section("LocalVariables", 100, 100, 300, 300, true, "") +
                                           Section("AutoVariables", 600, 150, 260, 300, true, "")));
  TDockableFormBase* locals = Tool(TToolWindow::LocalVariables);
  TDockableFormBase* autos = Tool(TToolWindow::AutoVariables);
  ASSERT_TRUE(WaitFor([&] { return Mapped(locals) && Mapped(autos); }));
  ASSERT_EQ(locals->DockClientDrop(autos, locals->ClientRect().center() - locals->ClientRect().topLeft()),
            TDockableFormBase::TDropResult::Conjoined);
  TConjoinDockHost* host = locals->HostDockSite();
  ASSERT_TRUE(host);
  ASSERT_TRUE(WaitFor([&] { return Mapped(host) && StackIndex(host) >= 0 && Framed(window.get()); }));
  Click(host->mapToGlobal(host->rect().center()));
  ASSERT_TRUE(WaitFor([&] { return host->isActiveWindow(); }));
  Click(QPoint(window->frameGeometry().center().x(), window->frameGeometry().top() + 8));
  ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); }));
  EXPECT_GT(StackIndex(host), StackIndex(window.get())) << "the host went under the main window";
}

// The float button floats a docked window over the middle of the main
// window the first time, not at the bounds stored for it (the example
// desktop's docked windows keep 40,0, over the main window's menu bar);
// moved, docked again and floated again, it goes back where it was moved.
// Places are read from the X server: what the user sees (the toolkit was
// seen to take a window just floated for one at 0,0 until it moved).
TEST_F(DockingWmTest, FloatButtonFloatsADockedWindowOverTheMainWindowThenWhereItWasMoved) {
  StartOn(WriteProjectWithDesktop(
      "p", Section("MessagesWindow", 40, 0, 752, 134, true, "pnlBottom@pnlMiddle@frmMain")));
  TDockableFormBase* messages = Tool(TToolWindow::Messages);
  ASSERT_EQ(window->DockPanels->PanelOf(messages), TDockPanel::pnlBottom);
  ASSERT_TRUE(
      WaitFor([&] { return messages->isVisible() && messages->width() > 100 && Framed(window.get()); }));
  const QSize docked = messages->size();
  const QRect main = XSession::FrameGeometry(window.get());
  auto seen = [&] { return XSession::FrameGeometry(messages); };
  auto floated = [&] { return messages->Place() == TDockPlace::Floating && Mapped(messages); };
  Click(FloatButton(messages));
  ASSERT_TRUE(WaitFor(floated));
  EXPECT_TRUE(WaitFor([&] { return (seen().center() - main.center()).manhattanLength() <= 2; }))
      << "floated at " << seen().x() << "," << seen().y() << " over a main window at " << main.x() << ","
      << main.y();
  EXPECT_EQ(seen().size(), docked);

  // Moved as the window manager moves a window (Alt and a drag).
  const QPoint moved = seen().topLeft() + QPoint(60, 80);
  XSession::Xdo({QStringLiteral("windowmove"), QString::number(XSession::WindowId(messages)),
                 QString::number(moved.x()), QString::number(moved.y())});
  ASSERT_TRUE(WaitFor([&] { return seen().topLeft() == moved && messages->pos() == moved; }))
      << "moved to " << seen().x() << "," << seen().y();
  Click(FloatButton(messages));
  ASSERT_TRUE(WaitFor([&] { return messages->isVisible() && !messages->isWindow(); }));
  ASSERT_EQ(window->DockPanels->PanelOf(messages), TDockPanel::pnlBottom);
  Click(FloatButton(messages));
  ASSERT_TRUE(WaitFor(floated));
  EXPECT_TRUE(WaitFor([&] { return seen().topLeft() == moved; }))
      << "floated again at " << seen().x() << "," << seen().y();
}

// A tool window that no desktop placed opens over the middle of the main
// window when the View menu shows it, not at the screen's corner.
TEST_F(DockingWmTest, ToolWindowWithoutAPlaceOpensOverTheMainWindow) {
  StartOn(WriteProjectWithDesktop("p", ""));
  TDockableFormBase* vars = Tool(TToolWindow::LocalVariables);
  ASSERT_TRUE(vars->isHidden());
  ASSERT_EQ(vars->Place(), TDockPlace::Floating);
  window->RunAction(window->atnViewLocalVars);
  ASSERT_TRUE(WaitFor([&] { return Mapped(vars); }));
  const QRect main = XSession::FrameGeometry(window.get());
  auto seen = [&] { return XSession::FrameGeometry(vars); };
  EXPECT_TRUE(WaitFor([&] { return (seen().center() - main.center()).manhattanLength() <= 2; }))
      << "opened at " << seen().x() << "," << seen().y() << " over a main window at " << main.x() << ","
      << main.y();
  EXPECT_TRUE(Screen().contains(seen()));
}

// Close all, then a project without a desktop file: every window stays as
// it was, docked in its panel and shown, and the project manager shows the
// new project's files.
TEST_F(DockingWmTest, ProjectWithoutDesktopKeepsDockedWindowsDocked) {
  StartOn(WriteProjectWithDesktop(
      "p", Section("MessagesWindow", 300, 300, 400, 200, true, "pnlBottom@pnlMiddle@frmMain") +
               Section("ProjectManager", 40, 0, 300, 370, true, "pnlLeft@frmMain")));
  ASSERT_EQ(Tool(TToolWindow::ProjectManager)->Place(), TDockPlace::Panel);
  ASSERT_EQ(Tool(TToolWindow::Messages)->Place(), TDockPlace::Panel);
  window->RunAction(window->atnCloseAll);
  const QString bare = WriteProject("q/q.phj", {WriteFile("q/b.php", "<?php\n")});
  dialogs.OpenAnswers.push_back({bare});
  const QRect before(window->mapToGlobal(QPoint(0, 0)), window->size());
  window->RunAction(window->atnOpenProject);
  for (TToolWindow id : {TToolWindow::Messages, TToolWindow::ProjectManager}) {
    TDockableFormBase* w = Tool(id);
    EXPECT_TRUE(WaitFor([&] { return w->isVisible() && Mapped(window.get()); }))
        << w->objectName().toStdString() << " was hidden";
    EXPECT_EQ(w->Place(), TDockPlace::Panel) << w->objectName().toStdString() << " came back floating";
  }
  auto* pm = static_cast<TfrmProjectManager*>(Tool(TToolWindow::ProjectManager));
  EXPECT_EQ(window->DockPanels->PanelOf(pm), TDockPanel::pnlLeft);
  EXPECT_GT(window->DockPanels->PanelSize(TDockPanel::pnlLeft), 0);
  EXPECT_EQ(pm->tvwProjectGetText(pm->ProjectNode(), 0), "q.phj");
  EXPECT_EQ(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), before);
}

// Opening another project whose desktop docks its windows leaves every
// visible window inside the main window.
TEST_F(DockingWmTest, OpeningAnotherProjectLeavesNoWindowFloatingOutside) {
  StartOn(
      WriteProjectWithDesktop("p", Section("MessagesWindow", 300, 300, 400, 200, true, "") +
                                       Section("ProjectManager", 40, 0, 300, 370, true, "pnlLeft@frmMain")));
  const QString other = WriteProjectWithDesktop(
      "q", Section("MessagesWindow", 40, 0, 752, 134, true, "pnlBottom@pnlMiddle@frmMain") +
               Section("LocalVariables", 40, 0, 280, 336, true, "pnlRight@frmMain") +
               Section("AutoVariables", 40, 0, 280, 336, true, "pnlRight@frmMain") +
               Section("ProjectManager", 40, 0, 304, 370, true, "pnlLeft@frmMain"));
  dialogs.OpenAnswers.push_back({other});
  window->RunAction(window->atnOpenProject);
  // The windows the desktop names; the others stay hidden. A window that
  // goes into a panel is placed when the main window lays out its dock
  // areas again, and the main window where the window manager puts it:
  // both come as events after the load, so the test waits for them (a
  // geometry read at once is the old place).
  const QList<TToolWindow> named = {TToolWindow::Messages, TToolWindow::LocalVariables,
                                    TToolWindow::AutoVariables, TToolWindow::ProjectManager};
  // Measured against the main window's client area on screen: its frame
  // as the toolkit knows it comes from the window manager's frame extents
  // and was seen stale (1x1) for seconds after a load, while the client
  // area, which holds the docked windows, was in place.
  auto client = [&] { return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()); };
  auto inside = [&](TDockableFormBase* w) {
    return w->isVisible() && w->Place() == TDockPlace::Panel &&
           client().contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        return std::all_of(named.begin(), named.end(), [&](TToolWindow id) { return inside(Tool(id)); });
      },
      10000));
  for (TToolWindow id : named) {
    TDockableFormBase* w = Tool(id);
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(w->Place(), TDockPlace::Panel) << w->objectName().toStdString();
    const QRect placed(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect frame = client();
    EXPECT_TRUE(inside(w)) << w->objectName().toStdString() << " lies outside the main window: " << placed.x()
                           << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in "
                           << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  }
}

// The float button of a window docked in the left panel floats it; the
// panel collapses.
TEST_F(DockingWmTest, FloatButtonOfAWindowInTheLeftPanelFloatsIt) {
  StartOn(WriteProjectWithDesktop("p", Section("ProjectManager", 40, 0, 300, 370, true, "pnlLeft@frmMain") +
                                           Section("LocalVariables", 300, 300, 280, 300, true, "")));
  TDockableFormBase* vars = Tool(TToolWindow::LocalVariables);
  // Dragged in by the user, then floated with its button.
  Drag(TitlePoint(vars), window->mapToGlobal(QPoint(10, 400)));
  ASSERT_TRUE(WaitFor([&] { return window->DockPanels->PanelOf(vars) == TDockPanel::pnlLeft; }));
  Wait(300);
  for (TDockableFormBase* w : {vars, Tool(TToolWindow::ProjectManager)}) {
    Click(FloatButton(w));
    EXPECT_TRUE(WaitFor([&] { return w->Place() == TDockPlace::Floating && Mapped(w); }))
        << w->objectName().toStdString() << " did not float";
  }
  EXPECT_TRUE(WaitFor([&] { return window->DockPanels->PanelSize(TDockPanel::pnlLeft) == 0; }));
}

// A window floated out of the bottom panel fits on the screen.
TEST_F(DockingWmTest, WindowFloatedOutOfTheBottomPanelFitsOnTheScreen) {
  StartOn(WriteProjectWithDesktop(
      "p", Section("MessagesWindow", 400, 0, 2000, 134, true, "pnlBottom@pnlMiddle@frmMain")));
  TDockableFormBase* messages = Tool(TToolWindow::Messages);
  ASSERT_EQ(window->DockPanels->PanelOf(messages), TDockPanel::pnlBottom);
  Click(FloatButton(messages));
  ASSERT_TRUE(WaitFor([&] { return messages->Place() == TDockPlace::Floating && Mapped(messages); }));
  Wait(300);
  EXPECT_TRUE(Screen().contains(Frame(messages)))
      << "frame " << Frame(messages).width() << "x" << Frame(messages).height();
  EXPECT_TRUE(Screen().contains(FloatButton(messages)));
}

// Dropped side by side, two floating windows keep their own widths in the
// new host; dragged out again, the window lands where it is released and
// the preview is gone.
TEST_F(DockingWmTest, ConjoinHostKeepsWidthsAndDraggingOutLandsAtTheRelease) {
  StartOn(WriteProjectWithDesktop("p", Section("LocalVariables", 100, 100, 300, 300, true, "") +
                                           Section("AutoVariables", 600, 150, 260, 300, true, "")));
  TDockableFormBase* locals = Tool(TToolWindow::LocalVariables);
  TDockableFormBase* autos = Tool(TToolWindow::AutoVariables);
  ShowToolWindow(locals);
  ShowToolWindow(autos);
  Wait(300);
  // Onto the right zone of the local variables window.
  const QRect client = locals->ClientRect();
  Drag(TitlePoint(autos), locals->mapToGlobal(QPoint(client.right() - 10, client.center().y())));
  ASSERT_TRUE(
      WaitFor([&] { return locals->HostDockSite() && autos->HostDockSite() == locals->HostDockSite(); }));
  Wait(300);
  EXPECT_FALSE(PreviewShown());
  EXPECT_GE(locals->width(), 250);
  EXPECT_GE(autos->width(), 220);

  const QPoint release(700, 600);
  Drag(TitlePoint(autos), release);
  ASSERT_TRUE(WaitFor([&] { return autos->Place() == TDockPlace::Floating; }));
  Wait(300);
  EXPECT_FALSE(PreviewShown()) << "the preview stays on screen";
  EXPECT_TRUE(Frame(autos).adjusted(-20, -40, 20, 20).contains(release))
      << "landed at " << Frame(autos).x() << "," << Frame(autos).y();
}

// The about box is the main window's pop-up: Escape or a click outside it
// closes it, so it never stays above a dialog opened after it.
TEST_F(DockingWmTest, AboutBoxClosesOnEscapeAndOnAClickOutside) {
  StartOn(WriteProjectWithDesktop("p", ""));
  const struct {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"Escape",
       [] {
         XSession::Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
       }},
      {"a click outside", [&] { Click(window->memMain->mapToGlobal(QPoint(10, 10))); }},
  };
  for (const auto& c : cases) {
    window->RunAction(window->atnAbout);
    ASSERT_TRUE(WaitFor([] { return SplashWindow && Mapped(SplashWindow); })) << c.what;
    EXPECT_FALSE(SplashWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << c.what;
    c.close();
    EXPECT_TRUE(WaitFor([] { return !SplashWindow; })) << c.what << " left the about box open";
  }
}

}  // namespace
