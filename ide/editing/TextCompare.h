// Two versions of a text as a unified diff, made by the system's diff
// program (diffutils): what the user compares before choosing between the
// file on disk and the text in the editor.
#pragma once

#include <QByteArray>
#include <QString>

namespace textcompare {

struct Result {
  QString Diff;   // empty when the two are equal
  QString Error;  // why no comparison could be made
  bool Ok() const { return Error.isEmpty(); }
};

// The bytes of both versions go to owner-only temporary files. At most
// maxBytes of the diff are kept; a last line says that the rest was cut.
Result UnifiedDiff(const QByteArray& before, const QString& beforeLabel, const QByteArray& after,
                   const QString& afterLabel, qint64 maxBytes = qint64(8) << 20);

}  // namespace textcompare
