#include "ModelText.h"

#include <QCollator>
#include <QLocale>

namespace model {
namespace {

// Case is folded before collating, so the order and the equality ignore
// letter case with any collation backend.
const QCollator& Collator() {
  static const QCollator collator{QLocale()};
  return collator;
}

}  // namespace

int CompareTextLocale(const QString& a, const QString& b) {
  return Collator().compare(a.toCaseFolded(), b.toCaseFolded());
}

QCollatorSortKey SortKeyLocale(const QString& text) { return Collator().sortKey(text.toCaseFolded()); }

QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString WithoutExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

}  // namespace model
