#include "IDEDesktop.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QWidget>

#include <stdexcept>

namespace {

TEST(IDEDesktopTest, StartsEmpty) {
  TIDEDesktop desktop;
  for (int32_t value : {desktop.Left, desktop.Height, desktop.CurrentModule, desktop.BottomPanelSize,
                        desktop.Top, desktop.Width, desktop.LeftPanelSize, desktop.RightPanelSize})
    EXPECT_EQ(value, 0);
  EXPECT_EQ(desktop.Modules.Count(), 0);
  EXPECT_EQ(desktop.Project.Files().Count(), 0);
  EXPECT_FALSE(desktop.Project.HasFileName());
  EXPECT_EQ(desktop.MainWindow, nullptr);
  EXPECT_TRUE(desktop.FileName.isEmpty());
  EXPECT_FALSE(desktop.AnyModified());
}

TEST(IDEDesktopTest, NextUntitledName) {
  const struct {
    const char* what;
    QStringList open;
    QStringList entries;
    const char* expected;
  } cases[] = {
      {"nothing in use", {}, {}, "untitled1"},
      {"open file", {"untitled1.php"}, {}, "untitled2"},
      {"open files ignore case and extension", {"untitled1.php", "Untitled2.txt"}, {}, "untitled3"},
      {"open file in a directory", {"/www/UNTITLED1.inc"}, {}, "untitled2"},
      {"open file without extension", {"/www/untitled1"}, {}, "untitled2"},
      {"a gap is filled", {"untitled1.php", "untitled3.php"}, {}, "untitled2"},
      {"entry with extension does not count", {}, {"untitled1.php"}, "untitled1"},
      {"entry without extension counts", {"untitled1.php", "untitled2.php"}, {"/www/Untitled3"}, "untitled4"},
      {"other names", {"untitled.php", "untitled01.php"}, {"untitled"}, "untitled1"},
  };
  for (const auto& c : cases) {
    TIDEDesktop desktop;
    for (const QString& path : c.open) desktop.AddFile(path);
    for (const QString& path : c.entries) desktop.Project.Files().Add(path);
    EXPECT_EQ(desktop.FindNewFileName(), c.expected) << c.what;
  }
}

TEST(IDEDesktopTest, NewFilesAndClosingThem) {
  TIDEDesktop desktop;
  TIDEFile* first = desktop.NewFile();
  EXPECT_EQ(first->FileName(), "untitled1.php");
  EXPECT_TRUE(first->IsNew());
  ASSERT_NE(first->ProjectFile(), nullptr);
  EXPECT_EQ(first->ProjectFile()->FileName(), "untitled1.php");
  // A file that exists nowhere yet is no change of the project to save.
  EXPECT_FALSE(desktop.Project.Modified());
  EXPECT_FALSE(desktop.Project.HasFileName());

  TIDEFile* second = desktop.NewFile();
  EXPECT_EQ(second->FileName(), "untitled2.php");
  EXPECT_EQ(desktop.Modules.Count(), 2);
  EXPECT_EQ(desktop.Project.Files().Count(), 2);

  desktop.Project.SetModified(false);
  desktop.CloseFile(first);  // never saved: its entry goes, unsaved
  EXPECT_FALSE(desktop.Project.Modified());
  EXPECT_EQ(desktop.Modules.Count(), 1);
  ASSERT_EQ(desktop.Project.Files().Count(), 1);
  EXPECT_EQ(desktop.Project.Files().Items(0)->FileName(), "untitled2.php");
  EXPECT_EQ(desktop.NewFile()->FileName(), "untitled1.php");

  // A file saved at least once keeps its entry.
  second->SetIsNew(false);
  desktop.Project.SetModified(false);
  desktop.CloseFile(second);
  EXPECT_FALSE(desktop.Project.Modified());
  EXPECT_EQ(desktop.Project.Files().Count(), 2);
  EXPECT_EQ(desktop.Modules.Count(), 1);
}

TEST(IDEDesktopTest, NoFreeUntitledName) {
  TIDEDesktop desktop;
  for (int n = 1; n <= 999; ++n) {
    // Half open files, half project entries without extension.
    if (n % 2)
      desktop.AddFile(QStringLiteral("untitled%1.php").arg(n));
    else
      desktop.Project.Files().Add(QStringLiteral("/p/untitled%1").arg(n));
  }
  desktop.Project.SetModified(false);
  EXPECT_EQ(desktop.FindNewFileName(), "");
  const int modules = desktop.Modules.Count();
  const int entries = desktop.Project.Files().Count();
  try {
    desktop.NewFile();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot find new file name");
  }
  EXPECT_EQ(desktop.Modules.Count(), modules);
  EXPECT_EQ(desktop.Project.Files().Count(), entries);
  EXPECT_FALSE(desktop.Project.Modified());

  desktop.CloseFile(desktop.Modules.Items(0));  // untitled1.php, not new
  EXPECT_EQ(desktop.FindNewFileName(), "untitled1");
}

TEST(IDEDesktopTest, AddFileLinksTheEntryIgnoringCase) {
  TIDEDesktop desktop;
  TProjectFile* entry = desktop.Project.Files().Add("/www/Shop/Cart.php");
  desktop.Project.SetModified(false);
  TIDEFile* linked = desktop.AddFile("/www/shop/cart.PHP");
  TIDEFile* loose = desktop.AddFile("/www/other/cart.php");
  EXPECT_EQ(linked->FileName(), "/www/shop/cart.PHP");
  EXPECT_EQ(linked->ProjectFile(), entry);
  EXPECT_EQ(loose->ProjectFile(), nullptr);
  EXPECT_FALSE(linked->IsNew());
  EXPECT_EQ(desktop.Modules.IndexOf(loose), 1);
  EXPECT_FALSE(desktop.Project.Modified());

  // Closing an opened (not new) file keeps its entry.
  desktop.CloseFile(linked);
  EXPECT_EQ(desktop.Project.Files().Count(), 1);
  EXPECT_EQ(desktop.Modules.Count(), 1);
}

TEST(IDEDesktopTest, ClosingAFileOutsideModulesFreesIt) {
  TIDEDesktop desktop;
  auto stray = std::make_unique<TIDEFile>();
  stray->SetFileName("untitled5.php");
  stray->SetIsNew(true);
  stray->SetProjectFile(desktop.Project.Files().Add("untitled5.php"));
  desktop.AddFile("/a.php");
  desktop.CloseFile(stray.release());  // freed by CloseFile
  EXPECT_EQ(desktop.Modules.Count(), 1);
  EXPECT_EQ(desktop.Project.Files().Count(), 0);
  desktop.CloseFile(nullptr);
  EXPECT_EQ(desktop.Modules.Count(), 1);
}

TEST(IDEDesktopTest, AnyModified) {
  TIDEDesktop desktop;
  desktop.Project.Files().Add("/a.php");  // a project with unsaved changes, no file open
  EXPECT_TRUE(desktop.AnyModified());
  desktop.Project.SetModified(false);
  EXPECT_FALSE(desktop.AnyModified());
  desktop.AddFile("/a.php");
  EXPECT_FALSE(desktop.AnyModified());
  desktop.Modules.Items(0)->SetIsNew(true);
  EXPECT_FALSE(desktop.AnyModified());  // new, never typed into
}

TEST(IDEDesktopTest, MainWindowBounds) {
  TIDEDesktop desktop;
  desktop.Left = 5;
  desktop.Top = 6;
  desktop.Width = 7;
  desktop.Height = 8;
  desktop.ApplyMainWindowBounds();  // no main window: nothing happens
  desktop.ReadMainWindowBounds();
  EXPECT_EQ(desktop.Left, 5);
  EXPECT_EQ(desktop.Height, 8);

  QWidget window;
  window.show();
  desktop.MainWindow = &window;
  desktop.Left = 10;
  desktop.Top = 20;
  desktop.Width = 640;
  desktop.Height = 480;
  desktop.ApplyMainWindowBounds();
  EXPECT_EQ(window.pos(), QPoint(10, 20));
  EXPECT_EQ(window.size(), QSize(640, 480));

  window.move(30, 40);
  window.resize(500, 300);
  desktop.ReadMainWindowBounds();
  EXPECT_EQ(desktop.Left, 30);
  EXPECT_EQ(desktop.Top, 40);
  EXPECT_EQ(desktop.Width, 500);
  EXPECT_EQ(desktop.Height, 300);
  desktop.MainWindow = nullptr;
}

// A maximised window is read with its plain bounds and Maximized; applied,
// it is maximised again and goes back to those bounds when restored.
TEST(IDEDesktopTest, MaximisedMainWindowKeepsItsPlainBounds) {
  QWidget window;
  TIDEDesktop desktop;
  desktop.MainWindow = &window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  desktop.Left = 30;
  desktop.Top = 40;
  desktop.Width = 300;
  desktop.Height = 200;
  desktop.ApplyMainWindowBounds();
  window.setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() > 300; }));
  desktop.ReadMainWindowBounds();
  EXPECT_TRUE(desktop.Maximized);
  EXPECT_EQ(QRect(desktop.Left, desktop.Top, desktop.Width, desktop.Height), QRect(30, 40, 300, 200));

  window.setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 300; }));
  desktop.ApplyMainWindowBounds();
  EXPECT_TRUE(window.isMaximized());
  window.setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 300; }));
  EXPECT_EQ(window.pos(), QPoint(30, 40));
  desktop.ReadMainWindowBounds();
  EXPECT_FALSE(desktop.Maximized);
  desktop.MainWindow = nullptr;
}

}  // namespace
