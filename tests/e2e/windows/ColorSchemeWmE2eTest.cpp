// The dark colour scheme on a real screen: chosen in the editor preferences
// of a main window under openbox, then read off screenshots of the display
// (ImageMagick's import of the root window) at the editor's text, its
// gutter, the tab row and a docked tool window; the light scheme brings the
// light colours back.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "EditorPrefsDlg.h"
#include "EditorTabBar.h"
#include "MainWindowTestSupport.h"
#include "ToolWindows.h"
#include "XSession.h"

namespace {

using XSession::Wait;
using XSession::WaitFor;

class ColorSchemeWmTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!XSession::SkipReason().isEmpty()) GTEST_SKIP() << XSession::SkipReason().toStdString();
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "Screenshot: " << XSession::Screenshot("scheme").toStdString() << "\n";
    window.reset();
    Wait(100);
  }

  // Chooses a scheme in the preferences dialog and confirms it.
  void Choose(const QString& scheme) {
    QTimer::singleShot(0, window.get(), [scheme] {
      auto* dialog = qobject_cast<TEditorPrefsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      const int index = dialog->cbxColorScheme->findText(scheme);
      dialog->cbxColorScheme->setCurrentIndex(index);
      emit dialog->cbxColorScheme->activated(index);
      dialog->btnBox->button(QDialogButtonBox::Ok)->click();
    });
    window->RunAction(window->atnEditorPrefs);
  }

  // The places looked at, in screen coordinates.
  struct TPlaces {
    QPoint Text, Gutter, Tabs, Tool;
  };
  TPlaces Places() const {
    TfrmMain& w = *window;
    QWidget* viewport = w.memMain->viewport();
    QWidget* tool = w.ToolWindows().Window(TToolWindow::Output)->widget();
    return {viewport->mapToGlobal(QPoint(viewport->width() - 30, viewport->height() - 10)),
            w.memMain->mapToGlobal(QPoint(4, w.memMain->height() / 2)),
            w.tabsEditor->mapToGlobal(QPoint(w.tabsEditor->width() - 10, w.tabsEditor->height() / 2)),
            tool->mapToGlobal(QPoint(tool->width() / 2, tool->height() / 2))};
  }

  // Takes screenshots until every place is as dark (or light) as asked, or
  // the time is up; the lightness of each place in the last one.
  QList<int> LightnessOnScreen(bool dark) {
    const TPlaces p = Places();
    QList<int> seen;
    WaitFor(
        [&] {
          const QImage shot(XSession::Screenshot("scheme-probe"));
          if (shot.isNull()) return false;
          seen.clear();
          for (const QPoint& at : {p.Text, p.Gutter, p.Tabs, p.Tool}) seen << shot.pixelColor(at).lightness();
          return std::all_of(seen.begin(), seen.end(), [dark](int l) { return dark ? l < 80 : l > 150; });
        },
        10000);
    return seen;
  }
};

TEST_F(ColorSchemeWmTest, TheDarkSchemeIsSeenOnTheScreenAndTheLightOneComesBack) {
  const QString file = WriteFile("scheme/a.php", "<?php\nfunction f() {\n  return 1;\n}\n");
  Start({file});
  ASSERT_TRUE(WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 20000));
  window->resize(900, 600);
  TDockableFormBase* output = window->ToolWindows().Window(TToolWindow::Output);
  ASSERT_NE(output, nullptr);
  window->RunAction(window->atnViewOutput);
  ASSERT_TRUE(WaitFor([&] { return output->isVisible(); }));
  EXPECT_EQ(LightnessOnScreen(false).size(), 4);

  Choose("Dark");
  const QList<int> dark = LightnessOnScreen(true);
  ASSERT_EQ(dark.size(), 4);
  const char* names[] = {"editor text", "gutter", "tab row", "tool window"};
  for (int i = 0; i < 4; ++i) EXPECT_LT(dark[i], 80) << names[i];

  Choose("Light");
  const QList<int> light = LightnessOnScreen(false);
  ASSERT_EQ(light.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_GT(light[i], 150) << names[i];
}

}  // namespace
