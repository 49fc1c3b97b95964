// What a search looks for, as the Find, Replace and Find in files dialogs
// collect it, and the one regular expression every search runs for it.
//
// Contract:
// - A plain text is matched literally (its characters are escaped); a
//   regular expression is Perl's syntax as PCRE2 reads it, with Unicode
//   properties on, so \w, \d and \b know letters beyond ASCII.
// - ^ and $ match at every line's start and end (multi-line mode); "."
//   does not match a line break. The texts searched write every line break
//   as one "\n", so "\n" in a pattern matches any line break of the file.
// - Without match case, letters compare without regard to case.
// - Whole words: the characters just before and after an occurrence must not
//   be letters, digits, marks or "_" (the editor's word characters).
// - A replacement takes \0..\9 and $0..$9 (the whole match and its groups),
//   ${N} and ${name} for numbered and named groups, \n and \t, and "\\" and
//   "$$" for a backslash and a dollar; a group that did not take part gives
//   nothing. In a plain search the replacement is taken as it stands.
#pragma once

#include <QRegularExpression>
#include <QString>

struct TSearchPattern {
  QString Text;
  bool Regex = false;
  bool MatchCase = false;
  bool WholeWord = false;

  friend bool operator==(const TSearchPattern&, const TSearchPattern&) = default;
};

// The expression a search runs; it is invalid when the pattern is a regular
// expression that does not compile.
QRegularExpression PatternExpression(const TSearchPattern& pattern);

// Empty for a valid pattern; otherwise "Invalid regular expression: <the
// reason> at position N" (N counted from 1).
QString PatternError(const TSearchPattern& pattern);

// The replacement of one occurrence: the text itself for a plain pattern,
// the expansion of its group references for a regular expression.
QString ReplacementFor(const TSearchPattern& pattern, const QString& replacement,
                       const QRegularExpressionMatch& match);

// The expansion of a replacement's group references (see the contract).
QString ExpandReplacement(const QString& replacement, const QRegularExpressionMatch& match);

// Whether text, all of it, is an occurrence of the pattern (the selection
// that the last search selected).
bool IsWholeMatch(const TSearchPattern& pattern, const QString& text);
