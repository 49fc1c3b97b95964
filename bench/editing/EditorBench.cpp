// The editor and the variables windows on big texts and big values, each
// figure a ratio of two costs measured side by side in this run, printed
// with its goal (or as a reference):
// - next_match_50mb_over_50kb: the next match from near the end of a 50 MB
//   text over the same from near the end of a 50 KB text (goal <= 2);
// - replace_all_10mb_over_text_replace: Replace All of a word with 18,230
//   occurrences in 10 MB over QString::replace of the same on the bare text
//   (goal <= 3; replace_all_seconds beside it for reference: Geany took
//   1.27 s);
// - styling_10mb_ours_over_qscilexerhtml: styling all of a 10 MB PHP text
//   with our parser over QScintilla's HTML/PHP lexer on the same text
//   (goal <= 1);
// - stop_100000_elements_over_ten_variables: the IDE's CPU per stop in a
//   real session (the main window, the real interpreter and monitor),
//   stepping in a loop of a script whose local array has 100,000 elements
//   over the same in a script with ten variables (goal <= 1.5: a stop costs
//   what its top-level variables cost). The monitor reports a bounded block
//   of lines, so the lines per stop are printed too. It listens on the
//   debug port: run it under the port's lock, not beside tests;
// - variables_window_100000_lines_over_ten_lines: the variables window
//   alone fed a report of 100,000 lines (the array's elements) over one of
//   ten, repeated stops whose last value changes; the lines are made before
//   they are timed (reference);
// - typing: a key (with its styling and repaint) at the end of a 50 MB text
//   (goal <= 16 ms, a frame at 60 Hz) over the same at the end of 50 KB and
//   at the top of the 50 MB text (goals <= 2); a 10 MB single line opened
//   over 10 MB of ordinary lines (reference: shown whole, the line took 13 s
//   to open) and a key at its end (goal <= 16 ms); a key inside an
//   unterminated heredoc of 25 MB (goal <= 16 ms) over one of 25 KB (goal
//   <= 2). The editor library counts the characters from the start of the
//   text at every edit (its accessibility notice of the insertion), and
//   measures every character of a line it shows: the editor takes neither
//   notice and shows only a span of a long line (ide/editing/LongLines.h),
//   and these figures show what is left. A key on the 10 MB line restyles
//   from the parser's last checkpoint before it (ide/editing/
//   LexCheckpoints.h) and is laid out once; what is left is that layout:
//   the library lays out every character of a line whose text changed,
//   shown or not (EditView::LayoutLine), about 85 ms for 10 MB here, and
//   for a key that lengthens the line allocates that layout anew, since
//   its cache keeps a layout only while the line fits in it
//   (LineLayoutCache::Retrieve): that goal is out of reach while the
//   library holds the line as one.
//   The process's memory after 50 keys on that line over before them
//   (goal <= 1.05: editing does not make it grow);
// - find: Find of a word at the end of a 50 MB file from its start, in the
//   editor as the Find command runs it: the first of the file over the
//   later ones, medians over five freshly opened editors with ten later
//   ones each (goal <= 1.25: the first costs what the rest do), and the
//   later ones over Kate's, ignoring case and with match case
//   (goals <= 1), Kate's being KTextEditor's search that Kate's search bar
//   runs, over the same file (bench/editing/kate/setup builds it; skipped
//   without);
// - load: a file of 1 GB opened in the editor: the process's peak memory
//   while loading, above what it held before, over the file's size (goal <=
//   2; the library keeps a style byte beside each byte of text, so 2 is its
//   floor), and the seconds it took (reference).
//
//   bench_editor [section...]    (next_match, replace_all, styling, typing, find, load, stop: those only)
#include "BenchStats.h"
#include "DebugPortProbe.h"
#include "Figure.h"
#include "LocalVars.h"
#include "SessionStops.h"
#include "SyntaxMemo.h"

#include <Qsci/qscilexerhtml.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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
  const double start = bench::ProcessCpuSeconds();
  work();
  return bench::ProcessCpuSeconds() - start;
}

// The median of `runs` timings.
double Median(int runs, const std::function<double()>& once) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(once());
  return bench::Median(std::move(t));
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
  const int start = editor.Document().CharLength() - 40;
  return Median(21, [&] {
    editor.SetSelStart(start);
    return Seconds([&] {
      if (editor.FindAndSelect(QStringLiteral("needle"), false, false, true) < 0)
        std::fprintf(stderr, "no match\n");
    });
  });
}

void FullStyling(QsciScintilla& editor) { editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L); }

// The cost of one key typed at position: the key, its styling and the
// repaint of the view (median of `runs`).
double KeyCost(TSyntaxMemo& editor, int position, int runs = 11) {
  editor.SetSelStart(position);
  QApplication::processEvents();
  return Median(runs, [&] {
    return Seconds([&] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QApplication::sendEvent(&editor, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QApplication::sendEvent(&editor, &release);
      QApplication::processEvents();
      editor.repaint();
    });
  });
}

// Seconds to open path in a shown editor until its view is painted.
double OpenCost(TSyntaxMemo& editor, const QString& path) {
  return Seconds([&] {
    editor.Document().LoadFromFile(path);
    QApplication::processEvents();
    editor.repaint();
  });
}

// This process's resident memory now and at its peak, from /proc.
double StatusBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}
double ResidentBytes() { return StatusBytes("VmRSS:"); }
double PeakResidentBytes() { return StatusBytes("VmHWM:"); }
// The peak starts again from what is resident now.
void ResetPeakResidentBytes() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Kate's Find over path (bench/editing/kate): the seconds of each of its
// searches, the first one of its process first; none without the helper.
std::vector<double> KateFindSeconds(const QString& path, const QString& needle, bool matchCase) {
  const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/../kate-find/kate_find");
  if (!QFileInfo::exists(helper)) return {};
  QProcess kate;
  QStringList arguments{path, needle, QStringLiteral("11")};
  if (matchCase) arguments << QStringLiteral("case");
  kate.start(helper, arguments);
  if (!kate.waitForFinished(600'000) || kate.exitCode() != 0) return {};
  std::vector<double> seconds;
  for (const QByteArray& line : kate.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) seconds.push_back(line.toDouble());
  return seconds.size() > 1 ? seconds : std::vector<double>();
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

// One stop's report as the debug session delivers it; the last line's
// value (the loop counter) is new at every stop.
void FeedStop(TfrmLocalVars& window, const TLines& lines) {
  static int counter = 0;
  const QString last = QString::number(++counter);
  window.BeginVariables();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) window.AddVariable(lines[i].first, lines[i].second);
  if (!lines.empty()) window.AddVariable(lines.back().first, last);
  window.EndVariables();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QStringList only;
  for (int i = 1; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
  const auto wanted = [&](const char* section) {
    return only.isEmpty() || only.contains(QLatin1String(section));
  };
  using bench::AtMost;
  using bench::PrintFigure;
  using bench::Reference;

  if (wanted("next_match")) {
    const double big = NextMatchCost(PhpText(50'000'000));
    const double small = NextMatchCost(PhpText(50'000));
    PrintFigure("next_match_50mb_over_50kb", big / small, 2, AtMost(big / small, 2));
  }
  if (wanted("replace_all")) {
    // 18,374 occurrences of the word in about 10 MB.
    QByteArray text = PhpText(10'000'000);
    const int lines = int(text.count('\n'));
    text = PhpText(10'000'000, std::max(1, lines / 18374));
    // Medians of rounds on fresh texts, the two measured in turn.
    int count = 0;
    std::vector<double> oursRounds, floorRounds;
    for (int round = 0; round < 5; ++round) {
      TSyntaxMemo editor;
      Load(editor, text);
      oursRounds.push_back(Seconds(
          [&] { count = editor.ReplaceAll(QStringLiteral("needle"), QStringLiteral("pin"), true, true); }));
      QString plain = QString::fromUtf8(text);
      floorRounds.push_back(
          Seconds([&] { plain.replace(QStringLiteral("$needle"), QStringLiteral("$pin")); }));
    }
    const double ours = bench::Median(oursRounds);
    const double floor = bench::Median(floorRounds);
    std::printf("  replace_all: %d occurrences\n", count);
    PrintFigure("replace_all_seconds", ours, 3, Reference("Geany took 1.27 s"));
    PrintFigure("replace_all_10mb_over_text_replace", ours / floor, 2, AtMost(ours / floor, 3));
  }
  if (wanted("styling")) {
    const QByteArray text = PhpText(10'000'000);
    TSyntaxMemo ours;
    Load(ours, text);
    const double oursTime = Seconds([&] { FullStyling(ours); });
    QsciScintilla theirs;
    QsciLexerHTML html;
    theirs.setLexer(&html);
    Load(theirs, text);
    const double theirsTime = Seconds([&] { FullStyling(theirs); });
    PrintFigure("styling_10mb_ours_over_qscilexerhtml", oursTime / theirsTime, 2,
                AtMost(oursTime / theirsTime, 1));
  }
  if (wanted("typing")) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
      const QString path = dir.filePath(name);
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
      return path;
    };
    const auto shown = [](TSyntaxMemo& editor) {
      editor.resize(800, 600);
      editor.show();
    };
    // A key at the end of a 50 MB file and of a 50 KB one, and at the top.
    double endCost[2] = {}, topCost = 0;
    for (int big = 0; big < 2; ++big) {
      TSyntaxMemo editor;
      shown(editor);
      OpenCost(editor, write(QStringLiteral("t%1.php").arg(big), PhpText(big ? 50'000'000 : 50'000)));
      if (big) topCost = KeyCost(editor, 10);
      endCost[big] = KeyCost(editor, editor.Document().CharLength() - 5);
    }
    PrintFigure("typing_end_of_50mb_ms", endCost[1] * 1000, 2, AtMost(endCost[1] * 1000, 16));
    PrintFigure("typing_end_of_50mb_over_50kb", endCost[1] / endCost[0], 2,
                AtMost(endCost[1] / endCost[0], 2));
    PrintFigure("typing_end_of_50mb_over_top", endCost[1] / topCost, 2, AtMost(endCost[1] / topCost, 2));
    // A single line of 10 MB over 10 MB of ordinary lines, opened.
    QByteArray line = "<?php $a = '" + QByteArray(10'000'000, 'a') + "';\n";
    TSyntaxMemo single, lines;
    shown(single);
    shown(lines);
    const double singleOpen = OpenCost(single, write(QStringLiteral("line.php"), line));
    const double linesOpen = OpenCost(lines, write(QStringLiteral("lines.php"), PhpText(10'000'000)));
    PrintFigure("open_10mb_single_line_seconds", singleOpen, 3, Reference("13 s with the line shown whole"));
    PrintFigure("open_10mb_single_line_over_10mb_of_lines", singleOpen / linesOpen, 2, Reference());
    const double longLineKey = KeyCost(single, single.Document().CharLength() - 4, 3) * 1000;
    PrintFigure("typing_end_of_10mb_single_line_ms", longLineKey, 2, AtMost(longLineKey, 16));
    const double before = ResidentBytes();
    (void)KeyCost(single, single.Document().CharLength() - 4, 50);
    const double after = ResidentBytes();
    PrintFigure("typing_10mb_single_line_memory_after_over_before_50_keys", after / before, 2,
                AtMost(after / before, 1.05));
    // A key inside an unterminated heredoc of 25 MB and of 25 KB.
    double heredoc[2] = {};
    for (int big = 0; big < 2; ++big) {
      QByteArray text = "<?php\n$h = <<<EOT\n";
      while (text.size() < (big ? 25'000'000 : 25'000)) text += "heredoc text line {$x} here\n";
      TSyntaxMemo editor;
      shown(editor);
      OpenCost(editor, write(QStringLiteral("h%1.php").arg(big), text));
      heredoc[big] = KeyCost(editor, int(text.size() / 2));
    }
    PrintFigure("typing_in_25mb_heredoc_ms", heredoc[1] * 1000, 2, AtMost(heredoc[1] * 1000, 16));
    PrintFigure("typing_in_25mb_heredoc_over_25kb", heredoc[1] / heredoc[0], 2,
                AtMost(heredoc[1] / heredoc[0], 2));
  }
  if (wanted("find")) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("find.php"));
    {
      QFile file(path);
      const QByteArray text = PhpText(50'000'000) + "$needle = 1;\n";
      if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    }
    for (const bool matchCase : {false, true}) {
      // The first Find of a freshly opened file and ten after it, in each
      // of five editors: medians over all, so that one slow moment of a
      // busy machine is not taken for the first Find's cost.
      std::vector<double> firsts, laters;
      for (int round = 0; round < 5; ++round) {
        TSyntaxMemo editor;
        editor.resize(800, 600);
        editor.show();
        OpenCost(editor, path);
        const auto find = [&] {
          editor.SetSelStart(0);
          return Seconds([&] {
            if (editor.FindAndSelect(QStringLiteral("needle"), false, matchCase, false) < 0)
              std::fprintf(stderr, "no match\n");
          });
        };
        firsts.push_back(find());
        for (int i = 0; i < 10; ++i) laters.push_back(find());
      }
      const double first = bench::Median(firsts);
      const double later = bench::Median(laters);
      const std::string name = matchCase ? "find_50mb_match_case" : "find_50mb";
      if (!matchCase)
        PrintFigure("find_50mb_first_over_later", first / later, 2, AtMost(first / later, 1.25));
      PrintFigure(name + "_ms", later * 1000, 2, Reference());
      const std::vector<double> kate = KateFindSeconds(path, QStringLiteral("needle"), matchCase);
      if (kate.empty()) {
        std::printf("%s_ours_over_kate: skipped (bench/editing/kate/setup builds Kate's Find)\n",
                    name.c_str());
        continue;
      }
      const double kateLater = bench::Median(std::vector<double>(kate.begin() + 1, kate.end()));
      PrintFigure(name + "_kate_ms", kateLater * 1000, 2,
                  Reference("KTextEditor's search, as Kate's search bar runs it"));
      PrintFigure(name + "_kate_first_ms", kate.front() * 1000, 2, Reference());
      PrintFigure(name + "_ours_over_kate", later / kateLater, 2, AtMost(later / kateLater, 1));
    }
  }
  if (wanted("load")) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.php"));
    qint64 size = 0;
    {
      QFile file(path);
      const QByteArray block = PhpText(1 << 24);
      if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
      while (size < 1'000'000'000) {
        if (file.write(block) != block.size()) qFatal("cannot write %s", qPrintable(path));
        size += block.size();
      }
    }
    TSyntaxMemo editor;
    editor.resize(800, 600);
    editor.show();
    QApplication::processEvents();
    ResetPeakResidentBytes();
    const double before = ResidentBytes();
    const double seconds = OpenCost(editor, path);
    const double peak = PeakResidentBytes();
    PrintFigure("load_1gb_seconds", seconds, 2, Reference("7.4 s when the file was read whole first"));
    PrintFigure("load_1gb_peak_over_file_size", (peak - before) / double(size), 2,
                AtMost((peak - before) / double(size), 2));
  }
  if (wanted("stop")) {
    QTemporaryDir dir;
    const auto script = [&](const QString& name, const QByteArray& variables) {
      const QString path = dir.filePath(name);
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) ||
          !file.write("<?php\nfunction work() {\n" + variables +
                      "  $i = 0;\n  while (true) {\n    $i++;\n  }\n}\nwork();\n"))
        qFatal("cannot write %s", qPrintable(path));
      return path;
    };
    QByteArray ten;
    for (int i = 0; i < 9; ++i) ten += "  $v" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg-data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg-config")).toUtf8());
    if (SomeoneListensOnTheDebugPort()) {
      std::printf("stop_100000_elements_over_ten_variables: not measured (the debug port is in use)\n");
    } else {
      const TSessionStops big =
          MeasureSessionStops(script(QStringLiteral("big.php"), "  $big = range(0, 99999);\n"), 200);
      const TSessionStops small = MeasureSessionStops(script(QStringLiteral("ten.php"), ten), 800);
      if (!big.Error.isEmpty() || !small.Error.isEmpty()) {
        std::printf("stop_100000_elements_over_ten_variables: not measured (%s)\n",
                    qPrintable(big.Error.isEmpty() ? small.Error : big.Error));
      } else {
        std::printf(
            "  stop: %.0f variable lines per stop with the 100,000 elements, %.0f with ten variables\n",
            big.LinesPerStop, small.LinesPerStop);
        PrintFigure("stop_100000_elements_ide_cpu_ms", big.CpuSecondsPerStop * 1000, 3, Reference());
        PrintFigure("stop_ten_variables_ide_cpu_ms", small.CpuSecondsPerStop * 1000, 3, Reference());
        const double ratio = big.CpuSecondsPerStop / small.CpuSecondsPerStop;
        PrintFigure("stop_100000_elements_over_ten_variables", ratio, 2, AtMost(ratio, 1.5));
      }
    }

    TfrmLocalVars window;
    window.show();
    const TLines bigStop = StopLines(100000), tenStop = StopLines(0);
    FeedStop(window, bigStop);
    FeedStop(window, tenStop);
    const double bigWindow = Median(5, [&] { return CpuSeconds([&] { FeedStop(window, bigStop); }); });
    const double tenWindow = Median(21, [&] { return CpuSeconds([&] { FeedStop(window, tenStop); }); });
    PrintFigure("variables_window_100000_lines_ms", bigWindow * 1000, 2, Reference());
    PrintFigure("variables_window_ten_lines_ms", tenWindow * 1000, 3, Reference());
    PrintFigure("variables_window_100000_lines_over_ten_lines", bigWindow / tenWindow, 2,
                Reference("the window alone, fed every line"));
  }
  return 0;
}
