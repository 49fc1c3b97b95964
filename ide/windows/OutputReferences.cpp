#include "OutputReferences.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// A path: no blanks, quotes or brackets; with a "/" or an extension.
constexpr char kPath[] =
    R"((?<path>(?:[A-Za-z]:)?[^\s"'()<>:,;]*(?:/[^\s"'()<>:,;]+|\.[A-Za-z][A-Za-z0-9]{0,7})))";

const QList<QRegularExpression>& Patterns() {
  static const QList<QRegularExpression> patterns = {
      QRegularExpression(QStringLiteral(R"(\bin )") + QLatin1String(kPath) +
                         QStringLiteral(R"( on line (?<line>\d{1,9}))")),
      QRegularExpression(QStringLiteral(R"((?:^|\s))") + QLatin1String(kPath) +
                         QStringLiteral(R"(\((?<line>\d{1,9})\))")),
      QRegularExpression(QStringLiteral(R"((?:^|[\s"'(]))") + QLatin1String(kPath) +
                         QStringLiteral(R"(:(?<line>\d{1,9})(?::\d+)?\b)")),
  };
  return patterns;
}

}  // namespace

QList<TOutputReference> FindOutputReferences(const QString& line) {
  QList<TOutputReference> found;
  for (const QRegularExpression& pattern : Patterns()) {
    for (auto it = pattern.globalMatch(line); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const int start = int(m.capturedStart(QStringLiteral("path")));
      const int end = int(m.capturedEnd());
      bool overlaps = false;
      for (const TOutputReference& r : found)
        overlaps = overlaps || (start < r.Start + r.Length && r.Start < end);
      const int number = m.captured(QStringLiteral("line")).toInt();
      if (overlaps || number <= 0) continue;
      found.append({start, end - start, m.captured(QStringLiteral("path")), number});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const TOutputReference& a, const TOutputReference& b) { return a.Start < b.Start; });
  return found;
}

QString ResolvedReferencePath(const QString& path, const QString& folder) {
  if (QDir::isAbsolutePath(path) || folder.isEmpty()) return path;
  return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}
