// The Run menu's project tools through the main window: a composer script
// and the PHPUnit tests of a small project, run by the real composer and
// phpunit, their output in the Output window, a double-click on a file and
// line reference opening the file there; Stop ending a script that runs on.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>

#include "EditingAidsTestSupport.h"
#include "IDEFile.h"
#include "OutputWnd.h"
#include "ToolProcess.h"
#include "ToolWindows.h"

namespace {

class ToolsTest : public EditingAidsTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"composer", "phpunit", "php"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
        GTEST_SKIP() << tool
                     << " is not installed (Debian packages composer and phpunit; tools/install-deps)";
    WriteFile("app/composer.json",
              R"({"name": "t/app", "scripts": {"greet": "php -r \"echo 'hello from composer';\"",)"
              R"( "warn": "php warn.php", "slow": "php -r \"sleep(120);\""}})");
    WriteFile("app/warn.php", "<?php\n$a = [];\necho $a['missing'];\n");
    WriteFile("app/tests/CalcTest.php",
              "<?php\nuse PHPUnit\\Framework\\TestCase;\n\nfinal class CalcTest extends TestCase {\n"
              "    public function testAdds(): void { $this->assertSame(4, 2 + 2); }\n"
              "    public function testFails(): void {\n        $this->assertSame(5, 2 + 2);\n    }\n}\n");
    Start({WriteProject("app/app.phj", {Path("app/warn.php")})});
  }

  // Runs an action and waits for the tool's end; the Output window's text.
  QString RunAndWait(QAction* action) {
    TfrmMain& w = *window;
    w.RunAction(action);
    auto* tool = w.findChild<TToolProcess*>(QStringLiteral("ToolProcess"));
    EXPECT_NE(tool, nullptr);
    if (!tool) return {};
    if (tool->IsRunning()) {
      EXPECT_FALSE(w.atnRunTests->isEnabled());
      EXPECT_TRUE(w.atnStopTool->isEnabled());
      QSignalSpy finished(tool, &TToolProcess::Finished);
      EXPECT_TRUE(finished.wait(120000));
    }
    Settle();
    EXPECT_TRUE(w.atnRunTests->isEnabled());
    EXPECT_FALSE(w.atnStopTool->isEnabled());
    return Output().Text();
  }
  TfrmOutput& Output() const { return *window->ToolWindows().Output(); }
  // The line of the Output window that holds text, -1 when none.
  int LineWith(const QString& text) const {
    const QTextDocument* doc = Output().memOutput->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      if (b.text().contains(text)) return b.blockNumber();
    return -1;
  }
};

TEST_F(ToolsTest, TheRunMenuHoldsTheTools) {
  QStringList menus;
  for (QAction* a : window->MainMenu->actions()) menus << a->text();
  EXPECT_TRUE(menus.contains("&Run"));
  QStringList items;
  for (QAction* a : window->mnuRun->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Composer script...", "PHPUnit tests", "-", "Stop tool"}));
}

TEST_F(ToolsTest, AComposerScriptRunsInTheProjectFolderAndItsReferencesOpen) {
  TfrmMain& w = *window;
  dialogs.PickAnswers = {QStringLiteral("greet")};
  QString text = RunAndWait(w.atnRunComposerScript);
  ASSERT_EQ(dialogs.Log.size(), 1);
  EXPECT_EQ(dialogs.Log[0].Text, "Run composer script|Script:");
  EXPECT_EQ(dialogs.Log[0].Choices, (QStringList{"greet", "warn", "slow"}));  // the file's order
  EXPECT_TRUE(text.contains("run-script --no-interaction greet")) << text.toStdString();
  EXPECT_TRUE(text.contains("hello from composer")) << text.toStdString();
  EXPECT_TRUE(text.contains("Process finished with exit code 0")) << text.toStdString();

  dialogs.PickAnswers = {QStringLiteral("warn")};
  text = RunAndWait(w.atnRunComposerScript);
  const QString reference = Path("app/warn.php") + " on line 3";
  const int line = LineWith(reference);
  ASSERT_GE(line, 0) << text.toStdString();
  // The reference is underlined where it stands.
  const QTextBlock block = Output().memOutput->document()->findBlockByNumber(line);
  const int at = int(block.text().indexOf(Path("app/warn.php")));
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + at + 1);
  EXPECT_TRUE(cursor.charFormat().fontUnderline());
  // Opened at its line.
  ASSERT_TRUE(Output().OpenReferenceAt(line));
  Settle();
  ASSERT_NE(w.CurrentFile(), nullptr);
  EXPECT_EQ(w.CurrentFile()->FileName(), Path("app/warn.php"));
  EXPECT_EQ(w.memMain->CaretLine(), 3);
  // A line without a reference opens nothing.
  EXPECT_FALSE(Output().OpenReferenceAt(LineWith("Process finished")));
}

TEST_F(ToolsTest, ThePhpUnitTestsRunAndAFailureOpensAtItsLine) {
  TfrmMain& w = *window;
  const QString text = RunAndWait(w.atnRunTests);
  EXPECT_TRUE(text.contains("FAILURES!")) << text.toStdString();
  EXPECT_TRUE(text.contains("Tests: 2, Assertions: 2, Failures: 1.")) << text.toStdString();
  const int line = LineWith(Path("app/tests/CalcTest.php") + ":7");
  ASSERT_GE(line, 0) << text.toStdString();
  ASSERT_TRUE(Output().OpenReferenceAt(line));
  Settle();
  ASSERT_NE(w.CurrentFile(), nullptr);
  EXPECT_EQ(w.CurrentFile()->FileName(), Path("app/tests/CalcTest.php"));
  EXPECT_EQ(w.memMain->CaretLine(), 7);
}

TEST_F(ToolsTest, StopEndsAScriptAndWhatItStarted) {
  TfrmMain& w = *window;
  dialogs.PickAnswers = {QStringLiteral("slow")};
  w.RunAction(w.atnRunComposerScript);
  auto* tool = w.findChild<TToolProcess*>(QStringLiteral("ToolProcess"));
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(tool->IsRunning());
  QSignalSpy finished(tool, &TToolProcess::Finished);
  w.RunAction(w.atnStopTool);
  ASSERT_TRUE(finished.wait(60000));
  Settle();
  EXPECT_FALSE(tool->IsRunning());
  EXPECT_TRUE(w.atnRunComposerScript->isEnabled());
  const QString text = Output().Text();
  EXPECT_TRUE(text.contains("Process finished")) << text.toStdString();
  EXPECT_FALSE(text.contains("exit code 0")) << text.toStdString();
}

// The window goes while a tool runs: the tool is ended with it, reporting
// to no window that is gone.
TEST_F(ToolsTest, AToolStillRunningEndsWithTheWindow) {
  dialogs.PickAnswers = {QStringLiteral("slow")};
  window->RunAction(window->atnRunComposerScript);
  QPointer<TToolProcess> tool = window->findChild<TToolProcess*>(QStringLiteral("ToolProcess"));
  ASSERT_TRUE(tool && tool->IsRunning());
  window.reset();
  EXPECT_TRUE(tool.isNull());
}

TEST_F(ToolsTest, AProjectWithoutScriptsOrWithABrokenComposerJsonIsSaid) {
  TfrmMain& w = *window;
  WriteFile("app/composer.json", R"({"name": "t/app"})");
  w.atnRunComposerScript->trigger();
  WriteFile("app/composer.json", R"({"name": )");
  w.atnRunComposerScript->trigger();
  QFile::remove(Path("app/composer.json"));
  w.atnRunComposerScript->trigger();
  EXPECT_EQ(dialogs.Texts("Information"),
            (QStringList{"composer.json has no scripts", "There is no composer.json in " + Path("app")}));
  const QStringList errors = dialogs.Texts("Error");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("composer.json is not valid JSON: ")) << errors[0].toStdString();
  EXPECT_EQ(w.findChild<TToolProcess*>(QStringLiteral("ToolProcess")), nullptr);
}

}  // namespace
