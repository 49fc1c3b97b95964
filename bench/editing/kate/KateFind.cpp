// Kate's Find, timed: the search of KTextEditor's document that Kate's
// search bar runs (KTextEditor::Document::searchText), over a file opened
// as Kate opens it. bench_editor runs it beside its own Find.
//
//   kate_find FILE NEEDLE RUNS [case]
//
// Prints the seconds of each search from the start of the text to the
// first occurrence, one a line, the first search of the process first.
#include <KTextEditor/Document>
#include <KTextEditor/Editor>

#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kate_find FILE NEEDLE RUNS [case]\n");
    return 2;
  }
  QApplication app(argc, argv);
  KTextEditor::Document* document = KTextEditor::Editor::instance()->createDocument(nullptr);
  if (!document->openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])))) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const QString needle = QString::fromLocal8Bit(argv[2]);
  const int runs = QString::fromLocal8Bit(argv[3]).toInt();
  const KTextEditor::SearchOptions options = argc > 4
                                                 ? KTextEditor::SearchOptions(KTextEditor::Default)
                                                 : KTextEditor::SearchOptions(KTextEditor::CaseInsensitive);
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    const QVector<KTextEditor::Range> found =
        document->searchText(document->documentRange(), needle, options);
    const qint64 ns = timer.nsecsElapsed();
    if (found.isEmpty() || !found.first().isValid()) {
      std::fprintf(stderr, "not found\n");
      return 1;
    }
    std::printf("%.6f\n", double(ns) / 1e9);
  }
  return 0;
}
