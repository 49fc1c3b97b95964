// The Output window: runs, their text as it comes, and the bound on what
// it keeps.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "OutputWnd.h"

// The text "low stock" has no line end of its own, yet the exit line must start on a new one. A
// blank line parts the first run's exit line from the next command.
TEST(OutputWndTest, RunsAndTheirTextInOrder) {
  TfrmOutput w;
  w.BeginRun("php -z vantrel.so /www/a.php");
  w.AddText("Total for Ada: ", false);
  w.AddText("13.59 EUR\n", false);
  w.AddText("low stock", true);
  w.EndRun(3, false);
  w.BeginRun("php -z vantrel.so /www/b.php");
  w.EndRun(11, true);
  EXPECT_EQ(w.Text().toStdString(),
            "php -z vantrel.so /www/a.php\nTotal for Ada: 13.59 EUR\nlow stock\n"
            "Process finished with exit code 3\n\nphp -z vantrel.so /www/b.php\n"
            "Process finished abnormally (signal 11)\n");
  w.ClearOutput();
  EXPECT_EQ(w.Text(), "");
}

TEST(OutputWndTest, TextIsShownOnTheNextTurnNotAtEveryWrite) {
  TfrmOutput w;
  for (int i = 0; i < 1000; ++i) w.AddText("line\n", false);
  // An empty QTextDocument still counts its closing paragraph separator, hence 1 and not 0.
  EXPECT_EQ(w.memOutput->document()->characterCount(), 1);  // nothing shown yet
  EXPECT_EQ(w.PendingChars(), 5000);
  // qWaitFor runs the event loop, which gives the postponed update its turn. All 5000 pending
  // characters (1000 writes of 5) must then have moved.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.memOutput->document()->characterCount() > 1; }, 2000));
  EXPECT_EQ(w.PendingChars(), 0);
}

TEST(OutputWndTest, KeepsTheNewestTextWithinItsBoundWhateverArrives) {
  TfrmOutput w;
  const QString line = QString(99, 'x') + "\n";
  QString chunk;
  for (int i = 0; i < 100; ++i) chunk += line;  // 10000 characters
  w.AddText("first line\n", false);
  // 100 million characters, written faster than they are shown.
  for (int i = 0; i < 10000; ++i) {
    w.AddText(chunk, false);
    // Text waiting to be shown may reach twice the bound, while Text() below must stay within it
    // once.
    EXPECT_LE(w.PendingChars(), 2 * TfrmOutput::kMaxChars);
  }
  w.AddText("last line\n", false);
  const QString text = w.Text();
  EXPECT_LE(text.size(), TfrmOutput::kMaxChars);
  // Lines are 100 characters long, so a slack of 200 leaves room to cut at a line start, which the
  // startsWith check below demands.
  EXPECT_GE(text.size(), TfrmOutput::kMaxChars - 200);
  EXPECT_FALSE(text.contains("first line"));
  EXPECT_TRUE(text.startsWith(line)) << text.left(120).toStdString();
  EXPECT_TRUE(text.endsWith(line + "last line\n"));
  // Shown text is trimmed the same way when more comes.
  w.AddText(QString(TfrmOutput::kMaxChars / 2, 'y'), true);
  EXPECT_LE(w.Text().size(), TfrmOutput::kMaxChars);
  EXPECT_TRUE(w.Text().endsWith(QString(TfrmOutput::kMaxChars / 2, 'y')));
}
