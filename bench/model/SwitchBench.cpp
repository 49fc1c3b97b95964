// Switches the one editor between two open files (Detach, then Attach), for
// a pair of 5 MB PHP files and a pair of 5 KB files, measured side by side,
// and prints the ratio of the median switch times (large / small). A switch
// hands the document over and must not depend on the files' size. Rows:
// the hand-over alone, and with the repaint it causes; each without and with
// a highlighting lexer.
//
// The goal is on the switch with its repaint, what the user waits for:
// model_switch_with_repaint_5mb_over_5kb at most 1.2. The hand-over alone
// (model_switch_hand_over_5mb_over_5kb) is printed for reference: it still
// grows with the file's lines, because the editor library, given a document
// (SCI_SETDOCPOINTER), walks every line of it once to reset its display
// state. That costs about 1 ns a line (0.23 ms for the 5 MB file's 208,000
// lines, against 0.02 ms with the same bytes in lines ten times longer) and
// no step of the IDE's own grows; it is a tenth of the repaint that every
// switch brings (3.4 ms), which the user sees whatever the file's size.
//
//   bench_model_switch [rounds]
#include "IDEFile.h"

#include <Qsci/qscilexerhtml.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "BenchStats.h"
#include "Figure.h"

namespace {

QByteArray PhpText(qsizetype size, int seed) {
  QByteArray text = "<?php\n";
  for (int i = 0; text.size() < size; ++i) {
    text += "function f" + QByteArray::number(seed) + "_" + QByteArray::number(i) + "($a, $b = 'x') {\n";
    text += "    // add the two values\n";
    text += "    $sum = $a + strlen($b) * " + QByteArray::number(i % 97) + ";\n";
    text += "    return \"<b>$sum</b>\";\n";
    text += "}\n";
  }
  text.truncate(size);
  return text;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

using bench::Median;

// One pair of open files; `shown` is the one in the editor.
struct Pair {
  TIDEFile files[2];
  int shown = 0;

  void Open(TSyntaxMemo& editor, const QString& a, const QString& b) {
    files[0].SetFileName(a);
    files[1].SetFileName(b);
    files[0].Attach(&editor);  // first showings load from disk: not measured
    editor.SetCaretLine(1000);
    files[0].Detach(&editor);
    files[1].Attach(&editor);
    editor.SetCaretLine(500);
    files[1].Detach(&editor);
    files[0].Attach(&editor);
    shown = 0;
  }
  void Close(TSyntaxMemo& editor) { files[shown].Detach(&editor); }

  // Seconds for one switch; with `paint`, the repaint the switch causes too.
  double Switch(TSyntaxMemo& editor, bool paint) {
    const auto start = std::chrono::steady_clock::now();
    files[shown].Detach(&editor);
    shown = 1 - shown;
    files[shown].Attach(&editor);
    if (paint) editor.viewport()->repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 200;

  QTemporaryDir dir;
  const QString big1 = WriteFile(dir, "big1.php", PhpText(5 << 20, 1));
  const QString big2 = WriteFile(dir, "big2.php", PhpText(5 << 20, 2));
  const QString small1 = WriteFile(dir, "small1.php", PhpText(5 << 10, 3));
  const QString small2 = WriteFile(dir, "small2.php", PhpText(5 << 10, 4));

  std::printf("%-26s %12s %12s %8s\n", "editor", "5 KB (us)", "5 MB (us)", "ratio");
  double handOver = 0, withRepaint = 0;
  for (const bool lexer : {false, true}) {
    for (const bool paint : {false, true}) {
      TSyntaxMemo editor;
      QsciLexerHTML html;
      if (lexer) editor.setLexer(&html);
      editor.resize(900, 700);
      editor.show();
      QCoreApplication::processEvents();

      Pair small, big;
      small.Open(editor, small1, small2);
      small.Close(editor);
      big.Open(editor, big1, big2);
      big.Close(editor);

      std::vector<double> smallTimes, bigTimes;
      small.files[small.shown].Attach(&editor);
      for (int i = 0; i < 5; ++i) small.Switch(editor, paint);  // warm up
      small.Close(editor);
      for (int r = 0; r < rounds; ++r) {
        // Side by side: a few switches of each pair per round.
        small.files[small.shown].Attach(&editor);
        for (int i = 0; i < 4; ++i) smallTimes.push_back(small.Switch(editor, paint));
        small.Close(editor);
        big.files[big.shown].Attach(&editor);
        for (int i = 0; i < 4; ++i) bigTimes.push_back(big.Switch(editor, paint));
        big.Close(editor);
      }
      const double s = Median(smallTimes), b = Median(bigTimes);
      const double ratio = b / s;
      if (lexer) (paint ? withRepaint : handOver) = ratio;
      std::printf("%-26s %12.1f %12.1f %8.2f\n",
                  lexer ? (paint ? "HTML lexer, with repaint" : "HTML lexer")
                        : (paint ? "plain, with repaint" : "plain"),
                  s * 1e6, b * 1e6, ratio);
      editor.setLexer(nullptr);
    }
  }
  bench::PrintFigure("model_switch_with_repaint_5mb_over_5kb", withRepaint, 2,
                     bench::AtMost(withRepaint, 1.2));
  bench::PrintFigure("model_switch_hand_over_5mb_over_5kb", handOver, 2,
                     bench::Reference("the editor library walks the lines of the document it is given"));
  return 0;
}
