// The editor and the variables windows on big texts and big values, each
// figure a ratio of two costs measured side by side in this run:
// - next_match_50mb_over_50kb: the next match from near the end of a 50 MB
//   text over the same from near the end of a 50 KB text (goal <= 2);
// - replace_all_10mb_over_text_replace: Replace All of a word with 18,374
//   occurrences in 10 MB over QString::replace of the same on the bare text
//   (the seconds are printed beside it; Geany took 1.27 s);
// - styling_10mb_ours_over_qscilexerhtml: styling all of a 10 MB PHP text
//   with our parser over QScintilla's HTML/PHP lexer on the same text
//   (goal <= 1);
// - stop_100000_elements_over_ten_variables: the variables window's CPU for
//   a stop whose local array has 100,000 elements over a stop with ten
//   variables, repeated stops with unchanged values (goal <= 10). The lines
//   are made before they are timed; reading them from the wire is not part
//   of it, nor is the rest of a stop (the editor's execution line), which
//   the goal counts in the IDE's CPU per stop.
//
//   bench_editor
#include "LocalVars.h"
#include "SyntaxMemo.h"

#include <Qsci/qscilexerhtml.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double CpuSeconds(const std::function<void()>& work) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  };
  const double start = now();
  work();
  return now() - start;
}

// The median of `runs` timings.
double Median(int runs, const std::function<double()>& once) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(once());
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// PHP text of about `bytes` bytes: functions, strings, comments, a heredoc
// now and then; "needle" stands once in every `needleEvery` lines.
QByteArray PhpText(qsizetype bytes, int needleEvery = 0) {
  QByteArray text = "<?php\n";
  for (int i = 0; text.size() < bytes; ++i) {
    if (i % 200 == 0) text += "$h = <<<EOT\nsome text {$x} here\nEOT;\n";
    text += "function f" + QByteArray::number(i) + "($a, $b) { return $a . \"s\" . 'c'; } // note\n";
    if (needleEvery && i % needleEvery == 0) text += "$needle = 1;\n";
  }
  return text;
}

void Load(QsciScintilla& editor, const QByteArray& text) {
  editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, text.constData());
}

double NextMatchCost(const QByteArray& text) {
  TSyntaxMemo editor;
  Load(editor, text + "$tail = 1;\n$needle = 2;\n");
  const int start = editor.CharLength() - 40;
  return Median(21, [&] {
    editor.SetSelStart(start);
    return Seconds([&] {
      if (editor.FindAndSelect(QStringLiteral("needle"), false, false, true) < 0)
        std::fprintf(stderr, "no match\n");
    });
  });
}

void FullStyling(QsciScintilla& editor) {
  editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
}

using TLines = std::vector<std::pair<QString, QString>>;

// The lines of a stop: ten variables, or an array of `elements` elements and
// one more variable.
TLines StopLines(int elements) {
  TLines lines;
  if (elements > 0) {
    lines.emplace_back(QStringLiteral("$big"), QStringLiteral("Array"));
    for (int i = 0; i < elements; ++i)
      lines.emplace_back(QStringLiteral("$big[%1]").arg(i), QString::number(i * 7));
    lines.emplace_back(QStringLiteral("$i"), QStringLiteral("3"));
  } else {
    for (int i = 0; i < 10; ++i) lines.emplace_back(QStringLiteral("$v%1").arg(i), QString::number(i));
  }
  return lines;
}

void FeedStop(TfrmLocalVars& window, const TLines& lines) {
  window.ClearVariables();
  for (const auto& [name, value] : lines) window.AddVariable(name, value);
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);

  {
    const double big = NextMatchCost(PhpText(50'000'000));
    const double small = NextMatchCost(PhpText(50'000));
    std::printf("next_match_50mb_over_50kb: %.2f\n", big / small);
  }
  {
    // 18,374 occurrences of the word in about 10 MB.
    QByteArray text = PhpText(10'000'000);
    const int lines = int(text.count('\n'));
    text = PhpText(10'000'000, std::max(1, lines / 18374));
    TSyntaxMemo editor;
    Load(editor, text);
    int count = 0;
    const double ours = Seconds([&] {
      count = editor.ReplaceAll(QStringLiteral("needle"), QStringLiteral("pin"), true, true);
    });
    QString plain = QString::fromUtf8(text);
    const double floor = Seconds([&] { plain.replace(QStringLiteral("$needle"), QStringLiteral("$pin")); });
    std::printf("replace_all_occurrences: %d\n", count);
    std::printf("replace_all_seconds: %.3f\n", ours);
    std::printf("replace_all_10mb_over_text_replace: %.2f\n", ours / floor);
  }
  {
    const QByteArray text = PhpText(10'000'000);
    TSyntaxMemo ours;
    Load(ours, text);
    const double oursTime = Seconds([&] { FullStyling(ours); });
    QsciScintilla theirs;
    QsciLexerHTML html;
    theirs.setLexer(&html);
    Load(theirs, text);
    const double theirsTime = Seconds([&] { FullStyling(theirs); });
    std::printf("styling_10mb_ours_over_qscilexerhtml: %.2f\n", oursTime / theirsTime);
  }
  {
    TfrmLocalVars window;
    window.show();
    const TLines bigStop = StopLines(100000), tenStop = StopLines(0);
    FeedStop(window, bigStop);
    FeedStop(window, tenStop);
    const double big = Median(5, [&] { return CpuSeconds([&] { FeedStop(window, bigStop); }); });
    const double ten = Median(21, [&] { return CpuSeconds([&] { FeedStop(window, tenStop); }); });
    std::printf("stop_100000_elements_ms: %.1f\n", big * 1000);
    std::printf("stop_ten_variables_ms: %.2f\n", ten * 1000);
    std::printf("stop_100000_elements_over_ten_variables: %.2f\n", big / ten);
  }
  return 0;
}
