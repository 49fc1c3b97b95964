// Indexes Debian's PHP library tree (/usr/share/php, or the folder given)
// with the code intelligence and with intelephense side by side, rounds
// alternating, each side in a process of its own, and prints the ratios of
// their median time and peak memory (goal: at most 0.5 each); then the
// percentiles of definition, completion and usages lookups on that index
// (goals: 99th percentile under 5 ms, usages under 50 ms), and the median
// re-parse after a one-byte edit of a 10 MB file made of the tree's files
// (goal under 15 ms).
//
// intelephense (npm) is installed by the benchmark into the build's own
// folder when it is missing and the registry answers; without it the
// ratios are left out.
//
//   bench_index [rounds] [folder]
//   bench_index --index FOLDER     (a round of the code intelligence, in a child)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "CodeQueries.h"
#include "Indexer.h"
#include "SymbolExtractor.h"

namespace {

constexpr const char* kIntelephenseVersion = "1.18.5";

long PeakKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// One indexing of the folder; prints "ms=T peak_kb=M files=N".
int IndexRound(const QString& folder) {
  TProjectIndex index;
  TIndexer indexer(index);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&indexer, &TIndexer::Finished, [&](int files, qint64) {
    std::printf("ms=%lld peak_kb=%ld files=%d\n", static_cast<long long>(clock.elapsed()), PeakKb(), files);
    QCoreApplication::quit();
  });
  indexer.SetSources({}, {folder});
  return QCoreApplication::exec();
}

struct TRound {
  double Ms = -1;
  double PeakMb = -1;
  int Files = 0;
};

TRound ParseRound(const QByteArray& line) {
  TRound r;
  for (const QByteArray& field : line.trimmed().split(' ')) {
    if (field.startsWith("ms=")) r.Ms = field.mid(3).toDouble();
    if (field.startsWith("peak_kb=")) r.PeakMb = field.mid(8).toDouble() / 1024;
    if (field.startsWith("files=")) r.Files = field.mid(6).toInt();
  }
  return r;
}

TRound RunChild(const QString& program, const QStringList& args) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(program, args);
  if (!child.waitForStarted() || !child.waitForFinished(900000)) return {};
  return ParseRound(child.readAllStandardOutput());
}

// intelephense's server script, installed into the build's folder when
// missing; empty when it cannot be had.
QString Intelephense() {
  const QString dir = QStringLiteral(KESTRIN_INTELEPHENSE_DIR);
  const QString script = dir + QStringLiteral("/node_modules/intelephense/lib/intelephense.js");
  if (QFileInfo::exists(script)) return script;
  std::printf("installing intelephense %s into %s\n", kIntelephenseVersion, qPrintable(dir));
  std::fflush(stdout);
  QProcess npm;
  npm.setProcessChannelMode(QProcess::ForwardedChannels);
  npm.start(QStringLiteral("npm"),
            {QStringLiteral("install"), QStringLiteral("--prefix"), dir,
             QStringLiteral("intelephense@%1").arg(QLatin1String(kIntelephenseVersion)),
             QStringLiteral("--no-audit"), QStringLiteral("--no-fund")});
  if (!npm.waitForStarted() || !npm.waitForFinished(600000) || npm.exitCode() != 0) return QString();
  return QFileInfo::exists(script) ? script : QString();
}

struct TPercentiles {
  double P50, P90, P99, Max;
};

TPercentiles Percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  return {at(0.5), at(0.9), at(0.99), ms.back()};
}

void PrintPercentiles(const char* what, size_t count, std::vector<double> ms, double goal) {
  if (ms.empty()) {
    std::printf("%s: no samples\n", what);
    return;
  }
  const TPercentiles p = Percentiles(std::move(ms));
  std::printf("%s (%zu lookups): p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms (goal p99 < %.0f ms)\n",
              what, count, p.P50, p.P90, p.P99, p.Max, goal);
}

// Lookups on an index of the folder, as the editor asks them.
void Lookups(const QString& folder) {
  TProjectIndex index;
  TIndexer indexer(index);
  QSignalSpy finished(&indexer, &TIndexer::Finished);
  indexer.SetSources({}, {folder});
  if (!finished.wait(600000)) {
    std::printf("indexing did not finish\n");
    return;
  }
  TCodeQueries queries(index);
  // Every 40th member call of every file: definition at its name and
  // completion just after its "->".
  QStringList paths = index.Paths();
  paths.sort();
  std::vector<double> definitions, completions;
  TPhpParser parser;
  int seen = 0;
  for (const QString& path : paths) {
    const TFileIndexPtr file = index.File(path);
    std::vector<int> sites;
    for (const TReference& r : file->References)
      if (r.RefKind == TReference::MethodCall && seen++ % 40 == 0) sites.push_back(r.Offset);
    if (sites.empty()) continue;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = in.readAll();
    const TPhpTree tree = parser.Parse(text);
    const TCodeDocument doc{tree, text, path};
    for (const int offset : sites) {
      QElapsedTimer t;
      t.start();
      const QList<TCodeLocation> found = queries.DefinitionAt(doc, uint32_t(offset + 1));
      definitions.push_back(double(t.nsecsElapsed()) / 1e6);
      t.restart();
      const TCompletion c = queries.CompleteAt(doc, uint32_t(offset));
      completions.push_back(double(t.nsecsElapsed()) / 1e6);
      Q_UNUSED(found);
      Q_UNUSED(c);
    }
  }
  PrintPercentiles("definition", definitions.size(), definitions, 5);
  PrintPercentiles("completion after ->", completions.size(), completions, 5);
  // Usages of every 50th method and class.
  std::vector<double> usages;
  int symbols = 0;
  size_t found = 0;
  for (const QString& path : paths) {
    const TFileIndexPtr file = index.File(path);
    for (int i = 0; i < int(file->Symbols.size()); ++i) {
      const TSymbolKind kind = file->Symbols[size_t(i)].Kind;
      if (kind != TSymbolKind::Method && kind != TSymbolKind::Class) continue;
      if (symbols++ % 50 != 0) continue;
      QElapsedTimer t;
      t.start();
      found += size_t(index.Usages(TSymbolRef{file, i}).size());
      usages.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  std::printf("usages found: %zu\n", found);
  PrintPercentiles("usages across the tree", usages.size(), usages, 50);
}

// The tree's files one after another in one PHP text of about 10 MB.
QByteArray LargeText(const QString& folder) {
  QByteArray text = "<?php\n";
  QStringList files = TIndexer::SourceFiles(folder);
  files.sort();
  // Round again when the tree holds less (a class declared twice is no
  // syntax error).
  const qsizetype wanted = 10 * 1024 * 1024;
  for (int round = 0; round < 4 && text.size() < wanted; ++round) {
    for (const QString& path : files) {
      QFile in(path);
      if (!in.open(QIODevice::ReadOnly)) continue;
      QByteArray body = in.readAll();
      if (!body.startsWith("<?php")) continue;
      body.remove(0, 5);
      if (body.contains("?>")) continue;  // keeps the text PHP from end to end
      text += body;
      text += "\n";
      if (text.size() >= wanted) break;
    }
  }
  return text;
}

void Reparse(const QString& folder) {
  QByteArray text = LargeText(folder);
  TPhpParser parser;
  QElapsedTimer t;
  t.start();
  TPhpTree tree = parser.Parse(text);
  const double whole = double(t.nsecsElapsed()) / 1e6;
  std::vector<double> keys;
  // A key typed at ten places through the text, each a one-byte insertion.
  for (int i = 1; i <= 10; ++i) {
    const qsizetype at = text.size() * i / 11;
    const qsizetype lineStart = text.lastIndexOf('\n', at - 1) + 1;
    const uint32_t row = uint32_t(std::count(text.constData(), text.constData() + at, '\n'));
    text.insert(at, ' ');
    const TSPoint start{row, uint32_t(at - lineStart)};
    const TSPoint end{row, uint32_t(at - lineStart + 1)};
    t.restart();
    tree.Edit(uint32_t(at), uint32_t(at), uint32_t(at + 1), start, start, end);
    tree = parser.Parse(text, &tree);
    keys.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "parse of a %.1f MB file: %.0f ms; re-parse after a key: median %.1f ms, max %.1f ms (goal < 15 ms)\n",
      double(text.size()) / (1024 * 1024), whole, bench::Median(keys),
      *std::max_element(keys.begin(), keys.end()));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == QLatin1String("--index")) return IndexRound(args[2]);
  const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
  const QString folder = args.size() > 2 ? args[2] : QStringLiteral("/usr/share/php");

  const QString intelephense = Intelephense();
  if (intelephense.isEmpty()) std::printf("intelephense not available: the ratios are left out\n");
  QTemporaryDir storage;
  std::vector<double> ourMs, ourMb, theirMs, theirMb;
  int files = 0;
  for (int r = 0; r < rounds; ++r) {
    const TRound ours =
        RunChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--index"), folder});
    ourMs.push_back(ours.Ms);
    ourMb.push_back(ours.PeakMb);
    files = ours.Files;
    if (!intelephense.isEmpty()) {
      QDir(storage.path()).removeRecursively();
      QDir().mkpath(storage.path());
      const TRound theirs = RunChild(QStringLiteral("node"), {QStringLiteral(KESTRIN_INTELEPHENSE_DRIVER),
                                                              intelephense, folder, storage.path()});
      theirMs.push_back(theirs.Ms);
      theirMb.push_back(theirs.PeakMb);
    }
  }
  const double ms = bench::Median(ourMs), mb = bench::Median(ourMb);
  std::printf("kestrin: %d files in %.0f ms, peak %.0f MB (median of %d rounds)\n", files, ms, mb, rounds);
  if (!theirMs.empty() && bench::Median(theirMs) > 0) {
    const double tms = bench::Median(theirMs), tmb = bench::Median(theirMb);
    std::printf("intelephense %s: %.0f ms, peak %.0f MB\n", kIntelephenseVersion, tms, tmb);
    std::printf("index time kestrin/intelephense: %.2f (goal <= 0.5)\n", ms / tms);
    std::printf("index memory kestrin/intelephense: %.2f (goal <= 0.5)\n", mb / tmb);
  }
  std::fflush(stdout);
  Lookups(folder);
  Reparse(folder);
  return 0;
}
