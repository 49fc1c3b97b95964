#include "TextFinder.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <functional>

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate(); }

bool IsContinuation(char c) { return (uchar(c) & 0xC0) == 0x80; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr std::string_view kLongS = "\xC5\xBF";
constexpr std::string_view kKelvin = "\xE2\x84\xAA";

}  // namespace

TTextFinder::TTextFinder(const QString& needle, bool matchCase, bool wholeWord)
    : needle_(needle.toUtf8()), wholeWord_(wholeWord) {
  const bool ascii = std::all_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 0x80; });
  searchesBytes_ = !needle.isEmpty() && !needle.contains(QLatin1Char('\n')) &&
                   !needle.contains(QLatin1Char('\r')) && !needle.contains(QChar::ReplacementCharacter) &&
                   (matchCase || ascii);
  if (!searchesBytes_) return;
  if (matchCase) {
    // The C library's search of bytes: vectorised, and linear however the
    // needle repeats itself.
    search_ = [bytes = needle_](std::string_view text, long from) {
      const void* found =
          ::memmem(text.data() + from, text.size() - size_t(from), bytes.constData(), size_t(bytes.size()));
      return found ? long(static_cast<const char*>(found) - text.data()) : -1L;
    };
    return;
  }
  const QByteArray lower = needle_.toLower();
  foldsSOrK_ = lower.contains('s') || lower.contains('k');
  // Horspool's search with ASCII letters folded: a skip for every byte.
  std::array<long, 256> skip{};
  const qsizetype length = lower.size();
  skip.fill(long(length));
  for (qsizetype i = 0; i + 1 < length; ++i) {
    const uchar c = uchar(lower.at(i));
    skip[c] = long(length - 1 - i);
    if (c >= 'a' && c <= 'z') skip[c - 'a' + 'A'] = long(length - 1 - i);
  }
  search_ = [skip, lower](std::string_view text, long from) {
    const long n = long(lower.size());
    const long last = long(text.size()) - n;
    for (long at = from; at <= last; at += skip[uchar(text[size_t(at + n - 1)])]) {
      long i = n - 1;
      while (i >= 0 && AsciiLower(text[size_t(at + i)]) == lower.at(i)) --i;
      if (i < 0) return at;
    }
    return -1L;
  };
}

long TTextFinder::Find(std::string_view text, long from) const {
  if (!searchesBytes_) return kSearchAsText;
  const long length = long(text.size());
  for (long at = std::clamp(from, 0L, length);;) {
    const long found = at + Length() <= length ? search_(text, at) : -1;
    if (foldsSOrK_) {
      // A long s or a Kelvin sign before the occurrence (or before the end)
      // might match: the text decides.
      const std::string_view way =
          text.substr(size_t(at), size_t((found < 0 ? length : found + Length()) - at));
      if (way.find(kLongS) != std::string_view::npos || way.find(kKelvin) != std::string_view::npos)
        return kSearchAsText;
    }
    if (found < 0 || !wholeWord_ || IsWholeWord(text, found)) return found;
    at = found + 1;
  }
}

// The characters either side as the text read as UTF-16 has them: the unit
// just before (a low surrogate for a character outside the BMP) and just
// after; "\r\n" reads as "\n".
bool TTextFinder::IsWholeWord(std::string_view text, long start) const {
  const long end = start + Length();
  const auto asciiWord = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // ASCII either side is judged as it stands.
  const bool asciiBefore = start == 0 || uchar(text[size_t(start - 1)]) < 0x80;
  const bool asciiAfter = end >= long(text.size()) || uchar(text[size_t(end)]) < 0x80;
  if (asciiBefore && asciiAfter)
    return !(start > 0 && asciiWord(text[size_t(start - 1)])) &&
           !(end < long(text.size()) && asciiWord(text[size_t(end)]));
  if (start > 0) {
    long first = start - 1;
    while (first > 0 && start - first < 4 && IsContinuation(text[size_t(first)])) --first;
    const QString before = QString::fromUtf8(text.data() + first, start - first);
    if (!before.isEmpty() && IsWordChar(before.back())) return false;
  }
  if (end < long(text.size())) {
    long last = end + 1;
    while (last < long(text.size()) && last - end < 4 && IsContinuation(text[size_t(last)])) ++last;
    const QString after = QString::fromUtf8(text.data() + end, last - end);
    if (!after.isEmpty() && IsWordChar(after.front())) return false;
  }
  return true;
}
