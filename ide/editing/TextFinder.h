// A text found in the UTF-8 bytes of a document where they stand, as the
// search of the same text read as UTF-16 finds it (EditorDocument.h,
// Find): without the text read out and converted, so that a search runs at
// the speed of a byte search.
//
// The bytes are searched directly for a needle without line breaks and
// without U+FFFD (which stands for bytes that are not UTF-8 when the text
// is read), and, without match case, for a needle of ASCII only: the only
// other characters that match ASCII letters without regard to case are
// U+017F (long s, "s") and U+212A (Kelvin sign, "k"), and where one of them
// lies on the way of such a needle Find says so (kSearchAsText) and the
// caller searches the text. With whole words, the characters just before
// and after an occurrence must not be letters, digits, marks or "_".
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

class TTextFinder {
 public:
  static constexpr long kSearchAsText = -2;

  // needle: its line breaks as "\n".
  TTextFinder(const QString& needle, bool matchCase, bool wholeWord);
  // Whether the bytes can be searched for this needle.
  bool SearchesBytes() const { return searchesBytes_; }
  // Bytes of an occurrence.
  long Length() const { return long(needle_.size()); }
  // The first occurrence in `text` that starts at or after byte `from`: its
  // byte offset, -1 when there is none, or kSearchAsText.
  long Find(std::string_view text, long from) const;

 private:
  bool IsWholeWord(std::string_view text, long start) const;

  QByteArray needle_;
  bool wholeWord_ = false;
  bool searchesBytes_ = false;
  bool foldsSOrK_ = false;  // the needle has an "s" or a "k" and ignores case
  std::function<long(std::string_view, long)> search_;
};
