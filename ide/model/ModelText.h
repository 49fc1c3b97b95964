// Name helpers shared by the project and the open-file list.
#pragma once

#include <QCollatorSortKey>
#include <QString>

namespace model {

// Compares two texts ignoring letter case, in the collation order of the
// user's locale: < 0, 0 or > 0.
int CompareTextLocale(const QString& a, const QString& b);
inline bool SameTextLocale(const QString& a, const QString& b) { return CompareTextLocale(a, b) == 0; }
// A key that orders as CompareTextLocale does, for sorting many names.
QCollatorSortKey SortKeyLocale(const QString& text);

// The part of a path after its last "/".
QString FileNamePart(const QString& path);
// A file name without its extension: everything from its last "." goes
// ("a.b.php" -> "a.b", ".dsk" -> "").
QString WithoutExtension(const QString& fileName);

}  // namespace model
