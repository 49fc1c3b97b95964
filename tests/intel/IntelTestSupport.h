// Helpers of the intel tests: a file's index from a text, and a caret
// marked in a text by "<caret>".
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "CodeModel.h"
#include "PhpTree.h"
#include "ProjectIndex.h"
#include "SymbolExtractor.h"

#include <ostream>

// Readable values in the tests' messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace inteltest {

inline TFileIndexPtr IndexOf(const QString& path, const QByteArray& text) {
  TPhpParser parser;
  const TPhpTree tree = parser.Parse(text);
  return std::make_shared<TFileIndex>(ExtractFileIndex(tree, text, path));
}

// A text with its caret: the offset of "<caret>", which is removed.
struct TMarked {
  QByteArray Text;
  uint32_t Caret = 0;
};
inline TMarked Marked(const char* text) {
  TMarked m;
  m.Text = text;
  const qsizetype at = m.Text.indexOf("<caret>");
  if (at >= 0) {
    m.Caret = uint32_t(at);
    m.Text.remove(at, 7);
  }
  return m;
}

}  // namespace inteltest
