// The start-up splash under openbox: it stands over the screen while the
// main window loads and is gone as soon as the window manager has shown the
// main window, not a second later.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "MainWindowTestSupport.h"
#include "Splash.h"
#include "XSession.h"

namespace {

using XSession::WaitFor;

class SplashWmTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!XSession::SkipReason().isEmpty()) GTEST_SKIP() << XSession::SkipReason().toStdString();
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "Screenshot: " << XSession::Screenshot("splash").toStdString() << "\n";
    window.reset();
  }
  static bool Exposed(QWidget* w) { return w && w->windowHandle() && w->windowHandle()->isExposed(); }
};

TEST_F(SplashWmTest, SplashLeavesTheScreenWhenTheMainWindowIsShown) {
  const QString a = WriteFile("s/a.php", "<?php\necho 1;\n");
  const QString project = WriteProject("s/s.phj", {a});
  QPointer<TfrmSplash> splash = ShowStartupSplash();
  // The first window of the session may wait for the window manager to
  // finish its own start, which a loaded machine makes slow.
  ASSERT_TRUE(WaitFor([&] { return Exposed(splash); }, 20000));
  const unsigned long splashId = XSession::WindowId(splash);
  ASSERT_TRUE(WaitFor([&] { return XSession::Stacking().contains(splashId); }, 10000))
      << "the window manager never showed the splash";

  Start({project});
  // Only the main window's first paint may close the splash here.
  window->tmrHideSplash->stop();
  EXPECT_TRUE(WaitFor([&] { return !splash; }, 10000));
  EXPECT_TRUE(Exposed(window.get()));
  EXPECT_TRUE(WaitFor([&] { return !XSession::Stacking().contains(splashId); }))
      << "the splash is still on the screen";
  EXPECT_TRUE(XSession::Stacking().contains(XSession::WindowId(window.get())));
  EXPECT_FALSE(window->tmrHideSplash->isActive());
}

}  // namespace
