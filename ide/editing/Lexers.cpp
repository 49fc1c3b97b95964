#include "Lexers.h"

#include "Folding.h"

#include "LongLines.h"

#include <string_view>

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// ---- the style -> kind table ------------------------------------------------

struct TStyleInfo {
  int Kind;
  const char* Name;
};

// Indexed by style number. Kinds equal the style numbers by choice; callers
// never rely on that and always go through TokenKindOfStyle.
constexpr std::array<TStyleInfo, lsStyleCount> kStyles = {{
    {kKindNone, "Default"},
    {1, "Identifier"},
    {2, "Keyword"},
    {3, "String"},
    {4, "CharString"},
    {5, "Number"},
    {6, "Comment"},
    {7, "Operator"},
    {8, "HtmlText"},
    {9, "PhpTag"},
    {kKindVariable, "Variable"},
    {kKindBetweenWords, "Whitespace"},
    {12, "OpenParen"},
    {13, "CloseParen"},
    {14, "Comma"},
    {15, "Semicolon"},
    {16, "OpenParen2"},
    {17, "CloseParen2"},
    {18, "Comma2"},
    {19, "Semicolon2"},
    {20, "HtmlTag"},
    {21, "HtmlAttribute"},
    {22, "HtmlValue"},
    {23, "HtmlEntity"},
    {24, "HtmlComment"},
}};

// ---- scanner state -----------------------------------------------------------

// pLineComment only where a checkpoint (LexCheckpoints.h) cuts a "//" or
// "#" comment: a line never ends in it.
enum PhpSub { pCode, pBlockComment, pDq, pSq, pBacktick, pHeredoc, pNowdoc, pLineComment };
enum HtmlSub { hText, hTag, hAfterEq, hValueDq, hValueSq, hComment };
constexpr int kValid = 0x200;
constexpr int kInPhp = 0x100;
// Inside a heredoc or nowdoc the state names its closing label by a number
// (bits 10..22; 0 is a label without a number), so a line in the middle of
// the body can be styled without going back to its opening line.
constexpr int kLabelShift = 10;
constexpr int kMaxLabels = (1 << 13) - 1;
// The fold depth at a line's end (Folding.h), bits 23..30: kept by the
// editor with the scanner's state, never read by the scanner.
constexpr int kFoldShift = 23;
constexpr int kFoldMask = kMaxFoldDepth << kFoldShift;
constexpr int kMaxNumberedLabel = 256;  // bytes
// Labels numbered for the life of the process: a file of many generated
// labels keeps at most this many (about a megabyte); later ones get none.
constexpr int kNumberedLabelLimit = 4096;
static_assert(kNumberedLabelLimit <= kMaxLabels, "every numbered label fits the state");

int PackState(bool inPhp, int php, int html, int label = 0) {
  return kValid | (inPhp ? kInPhp : 0) | (php & 0xF) | ((html & 0xF) << 4) | (label << kLabelShift);
}

int LabelOfState(int state) { return (state >> kLabelShift) & kMaxLabels; }

// The numbers of heredoc labels: one per distinct label text seen, for the
// life of the process (labels are short names; their number is bounded by
// kNumberedLabelLimit, longer or further ones get none).
class TLabelNumbers {
 public:
  int NumberOf(const QByteArray& label) {
    if (label.size() > kMaxNumberedLabel) return 0;
    auto it = numbers_.constFind(label);
    if (it != numbers_.constEnd()) return *it;
    if (labels_.size() >= kNumberedLabelLimit) return 0;
    labels_.append(label);
    numbers_.insert(label, int(labels_.size()));
    return int(labels_.size());
  }
  QByteArray LabelOf(int number) const {
    return number > 0 && number <= labels_.size() ? labels_[number - 1] : QByteArray();
  }

 private:
  QHash<QByteArray, int> numbers_;
  QList<QByteArray> labels_;
};

TLabelNumbers& LabelNumbers() {
  static TLabelNumbers numbers;
  return numbers;
}

bool IsBlank(uchar c) { return c <= ' '; }
bool IsAlpha(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uchar c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(uchar c) { return IsAlpha(c) || c == '_' || c >= 0x80; }
bool IsIdent(uchar c) { return IsIdentStart(c) || IsDigit(c); }
bool IsTagNameChar(uchar c) {
  return IsAlpha(c) || IsDigit(c) || c == '_' || c == ':' || c == '.' || c == '-';
}

const QSet<QByteArray>& Keywords() {
  static const QSet<QByteArray> words = {
      "abstract",     "and",           "array",        "as",           "break",
      "callable",     "case",          "catch",        "class",        "clone",
      "const",        "continue",      "declare",      "default",      "die",
      "do",           "echo",          "else",         "elseif",       "empty",
      "enddeclare",   "endfor",        "endforeach",   "endif",        "endswitch",
      "endwhile",     "enum",          "eval",         "exit",         "extends",
      "false",        "final",         "finally",      "fn",           "for",
      "foreach",      "function",      "global",       "goto",         "if",
      "implements",   "include",       "include_once", "instanceof",   "insteadof",
      "interface",    "isset",         "list",         "match",        "namespace",
      "new",          "null",          "or",           "parent",       "print",
      "private",      "protected",     "public",       "readonly",     "require",
      "require_once", "return",        "self",         "static",       "switch",
      "throw",        "trait",         "true",         "try",          "unset",
      "use",          "var",           "while",        "xor",          "yield",
      "__class__",    "__dir__",       "__file__",     "__function__", "__line__",
      "__method__",   "__namespace__", "__trait__"};
  return words;
}

class TScanner {
 public:
  TScanner(const QByteArray& text, int state, const TLexOptions& options)
      : s_(text), n_(text.size()), styles_(n_, 0), options_(options) {
    if (!(state & kValid)) state = LexInitialState(TKestrinLexer::StartInPhp);
    inPhp_ = state & kInPhp;
    php_ = state & 0xF;
    html_ = (state >> 4) & 0xF;
    if (php_ == pHeredoc || php_ == pNowdoc) {
      labelNumber_ = LabelOfState(state);
      label_ = LabelNumbers().LabelOf(labelNumber_);
    }
  }

  QByteArray Run(QList<int>* lineStates) {
    int i = 0;
    while (i < n_) {
      int end = i;
      while (end < n_ && s_[end] != '\n' && s_[end] != '\r') ++end;
      if (end < n_) end += (s_[end] == '\r' && end + 1 < n_ && s_[end + 1] == '\n') ? 2 : 1;
      // A text that starts at a checkpoint starts inside its first line.
      ScanLine(i == 0 && options_.StartsMidLine ? -1 : i, i, end);
      if (lineStates) lineStates->append(State());
      i = end;
    }
    return styles_;
  }

  int State() const { return PackState(inPhp_, php_, html_, labelNumber_); }

 private:
  uchar At(int i) const { return i < n_ ? uchar(s_[i]) : 0; }
  bool Matches(int i, const char* word, bool ignoreCase = false) const {
    for (int k = 0; word[k]; ++k) {
      uchar c = At(i + k);
      if (ignoreCase && c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
      if (c != uchar(word[k])) return false;
    }
    return true;
  }
  void Set(int from, int to, int style) {
    for (int k = from; k < to && k < n_; ++k) styles_[k] = char(style);
  }
  // A bracket, comma or semicolon: its own token even next to a twin.
  void Punct(int i, int style) {
    const int twin = style + (lsOpenParen2 - lsOpenParen);
    const int before = i > 0 ? uchar(styles_[i - 1]) : options_.StyleBefore;
    styles_[i] = char(before == style ? twin : style);
  }
  int BlankRun(int i, int end) {
    int j = i;
    while (j < end && j < limit_ && IsBlank(At(j))) ++j;
    Set(i, j, lsWhitespace);
    return j;
  }
  // "<?php", "<?=" or "<?" at i: its length, else 0.
  int PhpOpenTag(int i) const {
    if (!Matches(i, "<?")) return 0;
    if (Matches(i + 2, "php", true)) return 5;
    if (At(i + 2) == '=') return 3;
    return 2;
  }

  // Scans [from, end), one line (lineStart -1: the line starts before the
  // text). With checkpoints asked for, the text and the comments, strings
  // and blanks that run on past the next checkpoint's place (limit_) are cut
  // there, so that the states kept cover a long line evenly; a cut never
  // changes a style.
  void ScanLine(int lineStart, int from, int end) {
    const int every = options_.CheckpointEvery;
    int next = every > 0 ? from + every : end;
    int i = from;
    while (i < end) {
      limit_ = std::min(end, next);
      i = inPhp_ ? ScanPhp(i, lineStart, end) : ScanHtml(i, end);
      if (every <= 0 || i < next) continue;
      next = i + every;
      if (i < end && options_.Checkpoints && !LexStateNeedsOpeningLine(State()))
        options_.Checkpoints->push_back({i, State(), uchar(styles_[i - 1])});
    }
    limit_ = n_;
  }

  // Finds the closing quote q from i, honouring backslash escapes; returns
  // the index after it, or end when the string goes on. A double-quoted
  // string skips its "{$...}" parts unless interpolate is false.
  int StringEnd(int i, int end, char q, bool* closed, bool interpolate = true, int stop = -1) const {
    if (stop < 0) stop = end;
    while (i < stop) {
      if (s_[i] == '\\') {
        i += 2;
        continue;
      }
      if (q == '"' && interpolate &&
          ((s_[i] == '{' && At(i + 1) == '$') || (s_[i] == '$' && At(i + 1) == '{'))) {
        const int j = InterpolationEnd(s_[i] == '$' ? i + 1 : i, end);
        if (j > 0) {
          i = j;
          continue;
        }
      }
      if (s_[i] == q) {
        *closed = true;
        return i + 1;
      }
      ++i;
    }
    *closed = false;
    return stop < end ? i : end;
  }

  // "{$...}" (or the brace of "${...}") at i inside a double-quoted string:
  // the index after its closing brace, where quotes inside it belong to
  // strings of the expression; -1 when it does not close on this line within
  // kMaxInterpolation characters (then it is plain string text). Strings
  // inside it are not searched for expressions of their own, so the work per
  // character stays bounded on any line.
  static constexpr int kMaxInterpolation = 256;
  int InterpolationEnd(int i, int end) const {
    end = qMin(end, i + kMaxInterpolation);
    int depth = 0;
    for (int k = i; k < end; ++k) {
      const char c = s_[k];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) return k + 1;
      } else if (c == '"' || c == '\'') {
        bool closed = false;
        k = StringEnd(k + 1, end, c, &closed, false) - 1;
        if (!closed) return -1;
      }
    }
    return -1;
  }

  // Where needle stands wholly inside [from, end), or -1. Searches stay
  // within the line: an open comment must not make every line scan the rest
  // of the text.
  int FindIn(int from, int end, const char* needle) const {
    if (from >= end) return -1;
    const std::string_view line(s_.constData() + from, size_t(end - from));
    const size_t p = line.find(needle);
    return p == std::string_view::npos ? -1 : from + int(p);
  }

  // The first "<?" from i before end, or end.
  int PhpTagFrom(int i, int end) const {
    const int j = FindIn(i, end, "<?");
    return j < 0 ? end : j;
  }

  // A "//" or "#" comment from i (or its rest, after a cut): to the line's
  // end or a "?>".
  int LineComment(int i, int end) {
    int j = i;
    while (j < end && At(j) != '\r' && At(j) != '\n' && !(At(j) == '?' && At(j + 1) == '>')) {
      if (j >= limit_) {
        Set(i, j, lsComment);
        php_ = pLineComment;
        return j;
      }
      ++j;
    }
    Set(i, j, lsComment);
    php_ = pCode;
    return j;
  }

  int ScanPhp(int i, int lineStart, int end) {
    switch (php_) {
      case pBlockComment: {
        // A "*/" that starts before the limit lies wholly before limit_ + 2.
        int j = FindIn(i, std::min(end, limit_ + 1), "*/");
        if (j < 0) {
          Set(i, limit_, lsComment);
          return limit_;
        }
        Set(i, j + 2, lsComment);
        php_ = pCode;
        return j + 2;
      }
      case pDq:
      case pSq:
      case pBacktick: {
        const char q = php_ == pDq ? '"' : php_ == pSq ? '\'' : '`';
        bool closed = false;
        int j = StringEnd(i, end, q, &closed, true, limit_);
        Set(i, j, php_ == pSq ? lsCharString : lsString);
        if (closed) php_ = pCode;
        return j;
      }
      case pLineComment: return LineComment(i, end);
      case pHeredoc:
      case pNowdoc: {
        const int style = php_ == pNowdoc ? lsCharString : lsString;
        if (i == lineStart && !label_.isEmpty()) {
          int j = i;
          while (j < end && (At(j) == ' ' || At(j) == '\t')) ++j;
          if (s_.mid(j, label_.size()) == label_ && !IsIdent(At(j + label_.size()))) {
            j += label_.size();
            Set(i, j, style);
            php_ = pCode;
            label_.clear();
            labelNumber_ = 0;
            return j;
          }
        }
        Set(i, limit_, style);
        return limit_;
      }
      default: break;
    }

    const uchar c = At(i);
    if (IsBlank(c)) return BlankRun(i, end);
    if (c == '?' && At(i + 1) == '>') {
      Set(i, i + 2, lsPhpTag);
      inPhp_ = false;
      return i + 2;
    }
    if (int tag = PhpOpenTag(i)) {
      Set(i, i + tag, lsPhpTag);
      return i + tag;
    }
    if (c == '$' && IsIdentStart(At(i + 1))) {
      int j = i + 1;
      while (j < end && IsIdent(At(j))) ++j;
      Set(i, j, lsVariable);
      return j;
    }
    if (IsIdentStart(c)) {
      int j = i;
      while (j < end && IsIdent(At(j))) ++j;
      Set(i, j, Keywords().contains(s_.mid(i, j - i).toLower()) ? lsKeyword : lsIdentifier);
      return j;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(i + 1)))) {
      const bool hex = c == '0' && (At(i + 1) == 'x' || At(i + 1) == 'X');
      int j = i + 1;
      while (j < end) {
        const uchar d = At(j);
        if (IsIdent(d) || d == '.' ||
            (!hex && (d == '+' || d == '-') && (At(j - 1) == 'e' || At(j - 1) == 'E')))
          ++j;
        else
          break;
      }
      Set(i, j, lsNumber);
      return j;
    }
    if ((c == '/' && At(i + 1) == '/') || (c == '#' && At(i + 1) != '[')) return LineComment(i, end);
    if (c == '/' && At(i + 1) == '*') {
      Set(i, i + 2, lsComment);
      php_ = pBlockComment;
      return i + 2;
    }
    if (c == '"' || c == '\'' || c == '`') {
      Set(i, i + 1, c == '\'' ? lsCharString : lsString);
      php_ = c == '"' ? pDq : c == '\'' ? pSq : pBacktick;
      return i + 1;
    }
    if (Matches(i, "<<<")) {
      // Looks ahead a bounded way only (kLexLookahead): at most 64 blanks,
      // and a quoted label of at most kMaxNumberedLabel bytes.
      int j = i + 3;
      while (j < end && j < i + 3 + 64 && (At(j) == ' ' || At(j) == '\t')) ++j;
      const uchar quote = (At(j) == '"' || At(j) == '\'') ? At(j) : 0;
      if (quote) ++j;
      int k = j;
      if (IsIdentStart(At(k))) {
        while (k < end && IsIdent(At(k)) && !(quote && k - j > kMaxNumberedLabel)) ++k;
        if (!quote || At(k) == quote) {
          label_ = s_.mid(j, k - j);
          labelNumber_ = LabelNumbers().NumberOf(label_);
          if (quote) ++k;
          php_ = quote == '\'' ? pNowdoc : pHeredoc;
          Set(i, k, php_ == pNowdoc ? lsCharString : lsString);
          return k;
        }
      }
    }
    switch (c) {
      case '(': Punct(i, lsOpenParen); return i + 1;
      case ')': Punct(i, lsCloseParen); return i + 1;
      case ',': Punct(i, lsComma); return i + 1;
      case ';': Punct(i, lsSemicolon); return i + 1;
      default: Set(i, i + 1, lsOperator); return i + 1;
    }
  }

  int ScanHtml(int i, int end) {
    switch (html_) {
      case hComment: {
        // PHP runs inside an HTML comment; the comment goes on after "?>".
        if (PhpOpenTag(i)) break;
        // Up to the limit only: the "<?" or "-->" that starts before it
        // lies wholly before limit_ + 2 (and the two cannot overlap).
        const int near = std::min(end, limit_ + 1);
        const int found = PhpTagFrom(i, near);
        const int tag = found < near ? found : limit_;
        int j = FindIn(i, tag < limit_ ? tag : std::min(end, limit_ + 2), "-->");
        if (j < 0) {
          Set(i, tag, lsHtmlComment);
          return tag;
        }
        Set(i, j + 3, lsHtmlComment);
        html_ = hText;
        return j + 3;
      }
      case hValueDq:
      case hValueSq: {
        // So does PHP inside an attribute value.
        if (PhpOpenTag(i)) break;
        const char q = html_ == hValueDq ? '"' : '\'';
        const int near = std::min(end, limit_ + 1);
        const int found = PhpTagFrom(i, near);
        const int tag = found < near ? found : limit_;
        int j = FindIn(i, tag, q == '"' ? "\"" : "'");
        if (j < 0) {
          Set(i, tag, lsHtmlValue);
          return tag;
        }
        Set(i, j + 1, lsHtmlValue);
        html_ = hTag;
        return j + 1;
      }
      default: break;
    }

    const uchar c = At(i);
    if (IsBlank(c)) return BlankRun(i, end);
    if (int tag = PhpOpenTag(i)) {
      Set(i, i + tag, lsPhpTag);
      inPhp_ = true;
      php_ = pCode;
      return i + tag;
    }
    if (html_ == hText) {
      if (Matches(i, "<!--")) {
        Set(i, i + 4, lsHtmlComment);
        html_ = hComment;
        return i + 4;
      }
      if (c == '<' && (IsAlpha(At(i + 1)) || At(i + 1) == '/' || At(i + 1) == '!')) {
        int j = i + 1;
        if (At(j) == '/' || At(j) == '!') ++j;
        while (j < end && IsTagNameChar(At(j))) ++j;
        Set(i, j, lsHtmlTag);
        html_ = hTag;
        return j;
      }
      if (c == '&') {
        int j = i + 1;
        if (At(j) == '#') ++j;
        int k = j;
        while (k < end && (IsAlpha(At(k)) || IsDigit(At(k)))) ++k;
        if (k > j && At(k) == ';') {
          Set(i, k + 1, lsHtmlEntity);
          return k + 1;
        }
      }
      int j = i + 1;
      while (j < end && !IsBlank(At(j)) && At(j) != '<' && At(j) != '&') ++j;
      Set(i, j, lsHtmlText);
      return j;
    }

    // Inside a tag.
    if (c == '>') {
      Set(i, i + 1, lsHtmlTag);
      html_ = hText;
      return i + 1;
    }
    if (c == '/' && At(i + 1) == '>') {
      Set(i, i + 2, lsHtmlTag);
      html_ = hText;
      return i + 2;
    }
    if (c == '=') {
      Set(i, i + 1, lsOperator);
      html_ = hAfterEq;
      return i + 1;
    }
    if (c == '"' || c == '\'') {
      Set(i, i + 1, lsHtmlValue);
      html_ = c == '"' ? hValueDq : hValueSq;
      return i + 1;
    }
    int j = i + 1;
    if (html_ == hAfterEq) {
      while (j < end && !IsBlank(At(j)) && At(j) != '>' && !Matches(j, "<?")) ++j;
      Set(i, j, lsHtmlValue);
      html_ = hTag;
      return j;
    }
    while (j < end && !IsBlank(At(j)) && At(j) != '=' && At(j) != '>' && At(j) != '/' && At(j) != '"' &&
           At(j) != '\'' && !Matches(j, "<?"))
      ++j;
    Set(i, j, lsHtmlAttribute);
    return j;
  }

  const QByteArray& s_;
  const int n_;
  QByteArray styles_;
  bool inPhp_ = true;
  int php_ = pCode;
  int html_ = hText;
  QByteArray label_;
  int labelNumber_ = 0;
  const TLexOptions& options_;
  int limit_ = n_;  // where a cut step stops (ScanLine)
};

}  // namespace

QFont SystemFixedFont() {
  auto fixed = [](const QFont& f) {
    const QFontMetrics m(f);
    return m.horizontalAdvance(QLatin1Char('i')) == m.horizontalAdvance(QLatin1Char('W'));
  };
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (fixed(f)) return f;
  for (const QString& family : QFontDatabase::families()) {
    QFont candidate(family);
    if (QFontDatabase::isFixedPitch(family) && fixed(candidate)) return candidate;
  }
  return f;
}

int TokenKindOfStyle(int style) {
  style = BaseStyle(style);
  if (style < 0 || style >= lsStyleCount) return kKindNone;
  return kStyles[style].Kind;
}

QString StyleName(int style) {
  if (style <= lsDefault || style >= lsStyleCount) return QString();
  return QString::fromLatin1(kStyles[style].Name);
}

int StyleOfName(const QString& name) {
  for (int s = lsDefault + 1; s < lsStyleCount; ++s)
    if (name == QLatin1String(kStyles[s].Name)) return s;
  return -1;
}

TStyleLook DefaultStyleLook(int style) {
  const QColor white(255, 255, 255);
  auto look = [&](QColor fore, bool bold = false, bool italic = false) {
    return TStyleLook{fore, white, bold, italic};
  };
  switch (style) {
    case lsKeyword: return look(QColor(0, 0, 128), true);
    case lsString:
    case lsCharString: return look(QColor(0, 0, 192));
    case lsNumber: return look(QColor(0, 128, 128));
    case lsComment: return look(QColor(0, 128, 0), false, true);
    case lsHtmlText: return look(QColor(64, 64, 64));
    case lsPhpTag: return look(QColor(128, 0, 128), true);
    case lsVariable: return look(QColor(160, 0, 80));
    case lsHtmlTag: return look(QColor(0, 0, 128));
    case lsHtmlAttribute: return look(QColor(160, 80, 0));
    case lsHtmlValue: return look(QColor(0, 0, 192));
    case lsHtmlEntity: return look(QColor(128, 0, 128));
    case lsHtmlComment: return look(QColor(0, 128, 0), false, true);
    default: return look(QColor(0, 0, 0));
  }
}

TStyleLook TwinLook(int style, TStyleLook look) {
  // A grey a little off the ground, light or dark.
  if (style >= kCutStyleOffset && BaseStyle(style) != style)
    look.Back = look.Back.lightness() < 128 ? QColor(64, 64, 64) : QColor(208, 208, 208);
  return look;
}

int LexInitialState(TKestrinLexer::StartMode mode) {
  return PackState(mode == TKestrinLexer::StartInPhp, pCode, hText);
}

bool LexStateInHeredoc(int state) {
  const int php = state & 0xF;
  return (state & kValid) && (state & kInPhp) && (php == pHeredoc || php == pNowdoc);
}

bool LexStateInFoldBlock(int state) {
  if (!(state & kValid)) return false;
  if (state & kInPhp) {
    const int php = state & 0xF;
    return php == pBlockComment || php == pHeredoc || php == pNowdoc;
  }
  return ((state >> 4) & 0xF) == hComment;
}

int LexFoldDepth(int state) { return (state & kValid) ? (state & kFoldMask) >> kFoldShift : 0; }

int LexWithFoldDepth(int state, int depth) {
  return (state & ~kFoldMask) | (std::clamp(depth, 0, kMaxFoldDepth) << kFoldShift);
}

bool LexStateNeedsOpeningLine(int state) { return LexStateInHeredoc(state) && LabelOfState(state) == 0; }

QByteArray LexStyles(const QByteArray& text, int& state, QList<int>* lineStates, const TLexOptions& options) {
  TScanner scanner(text, state, options);
  QByteArray styles = scanner.Run(lineStates);
  state = scanner.State();
  return styles;
}

TKestrinLexer::TKestrinLexer(StartMode mode, QObject* parent) : QsciLexerCustom(parent), mode_(mode) {}

const char* TKestrinLexer::language() const { return mode_ == StartInPhp ? "PHP" : "HTML"; }

// Twins of a style (LongLines.h) are described as their style, so that the
// editor gives them its looks too.
QString TKestrinLexer::description(int style) const { return StyleName(BaseStyle(style)); }

QColor TKestrinLexer::defaultColor(int style) const {
  return TwinLook(style, DefaultStyleLook(BaseStyle(style))).Fore;
}

QColor TKestrinLexer::defaultPaper(int style) const {
  return TwinLook(style, DefaultStyleLook(BaseStyle(style))).Back;
}

QFont TKestrinLexer::defaultFont(int style) const {
  QFont f = SystemFixedFont();
  const TStyleLook look = DefaultStyleLook(BaseStyle(style));
  f.setBold(look.Bold);
  f.setItalic(look.Italic);
  return f;
}

// Styles the lines that hold [start, end). Each line's state at its end is
// kept as its Scintilla line state; an edited line has none (TSyntaxMemo
// clears it), and neither has the line after one whose state changed while
// the line itself was not styled again. A line whose new state at its end
// equals the one it had leaves the following lines as they are, up to the
// next line without a state: styling after an edit costs what the edit
// changed and what is asked for, not the rest of the text. A long line is
// styled on its own, from its last checkpoint (LexCheckpoints.h) before the
// library's end of styling when the edit lies inside it.
void TKestrinLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  using Sci = QsciScintillaBase;
  auto send = [ed](unsigned msg, long w = 0, long l = 0) { return ed->SendScintilla(msg, w, l); };
  const int lineCount = int(send(Sci::SCI_GETLINECOUNT));
  const int length = int(send(Sci::SCI_GETLENGTH));
  auto lineState = [&](int line) { return int(send(Sci::SCI_GETLINESTATE, line)); };
  auto stateBefore = [&](int line) {
    if (line <= 0) return LexInitialState(mode_);
    const int s = lineState(line - 1);
    return (s & kValid) ? s : LexInitialState(mode_);
  };
  auto lineStart = [&](int line) {
    return line < lineCount ? int(send(Sci::SCI_POSITIONFROMLINE, line)) : length;
  };
  auto textLength = [&](int line) { return int(send(Sci::SCI_GETLINEENDPOSITION, line)) - lineStart(line); };
  TLexCheckpoints* checkpoints = checkpoints_ ? checkpoints_() : nullptr;
  // Styles before this byte are as the text has them.
  const int dirtyFrom = int(send(Sci::SCI_GETENDSTYLED));

  const int caret = int(send(Sci::SCI_GETCURRENTPOS));
  const int caretLine = int(send(Sci::SCI_LINEFROMPOSITION, caret));
  int line = int(send(Sci::SCI_LINEFROMPOSITION, start));
  // A heredoc whose label has no number is styled from its opening line.
  while (line > 0 && LexStateNeedsOpeningLine(stateBefore(line))) --line;
  const int lastLine = int(send(Sci::SCI_LINEFROMPOSITION, qMax(lineStart(line), end - 1)));
  const int to = lineStart(lastLine + 1);
  if (to <= lineStart(line)) return;

  // Lines are styled in blocks of about this many bytes (at least one line);
  // a long line is a block of its own.
  constexpr int kBlock = 1 << 16;
  while (line <= lastLine) {
    int from = lineStart(line);
    int state = stateBefore(line);
    int blockEnd = line;
    TLexOptions options;
    std::vector<TLexCheckpoint> fresh;
    if (checkpoints && textLength(line) > kLongLineBytes) {
      options.CheckpointEvery = kLexCheckpointBytes;
      options.Checkpoints = &fresh;
      const int textEnd = from + textLength(line);
      const TLexCheckpoint* last =
          dirtyFrom > from ? checkpoints->LastIn(from, std::min(dirtyFrom - kLexLookahead, textEnd))
                           : nullptr;
      if (last && (line == 0 || (lineState(line - 1) & kValid))) {
        from = int(last->Position);
        state = last->State;
        options.StyleBefore = last->StyleBefore;
        options.StartsMidLine = true;
      }
    } else {
      while (blockEnd < lastLine && lineStart(blockEnd + 1) - from < kBlock &&
             !(checkpoints && textLength(blockEnd + 1) > kLongLineBytes))
        ++blockEnd;
    }
    const int blockTo = lineStart(blockEnd + 1);
    QByteArray bytes = ed->bytes(from, blockTo);
    bytes.chop(1);  // bytes() appends a terminating NUL
    QList<int> lineStates;
    QByteArray styles = LexStyles(bytes, state, &lineStates, options);
    if (checkpoints && options.Checkpoints) {
      for (TLexCheckpoint& c : fresh) c.Position += from;
      checkpoints->Replace(from, blockTo, fresh);
    }
    // The fold depth goes with each line's state; the levels are set for
    // the lines whose state is set below.
    QList<int> foldLevels;
    for (int k = 0, before = stateBefore(line); k < lineStates.size(); before = lineStates[k], ++k) {
      if (k == 0 && options.StartsMidLine) {
        // Scanned from a checkpoint inside a long line: the line keeps the
        // fold level and depth it had (its start is not read again).
        foldLevels.append(int(send(Sci::SCI_GETFOLDLEVEL, line)));
        lineStates[k] = LexWithFoldDepth(lineStates[k], LexFoldDepth(lineState(line)));
        continue;
      }
      const int at = lineStart(line + k) - from;
      const int next = line + k + 1 <= blockEnd ? lineStart(line + k + 1) - from : int(bytes.size());
      const TLineFold fold = FoldOfLine(bytes.constData() + at, styles.constData() + at, next - at,
                                        LexStateInFoldBlock(before), LexStateInFoldBlock(lineStates[k]));
      const int depth = LexFoldDepth(before);
      foldLevels.append(FoldLevelOf(depth, fold));
      lineStates[k] = LexWithFoldDepth(lineStates[k], FoldDepthAfter(depth, fold));
    }
    // Long lines show only a span of their text (LongLines.h).
    for (int k = line; k <= blockEnd; ++k) {
      const int kStart = lineStart(k);
      const int kLength = textLength(k);
      if (kLength <= kLongLineBytes) continue;
      const int at = std::max(kStart, from);
      const int caretAt = k == caretLine ? caret - kStart : -1;
      const TSpanCuts cuts = SpanCuts(
          [&](int i) {
            return kStart + i >= from ? bytes[kStart + i - from] : char(send(Sci::SCI_GETCHARAT, kStart + i));
          },
          kLength, ShownSpan(kLength, caretAt));
      TwinOutsideSpan(styles.data() + (at - from), at - kStart, kStart + kLength - at, cuts);
    }

    // The first line of the block whose state stayed: the lines after it
    // keep their styles.
    int stayed = -1;
    for (int k = 0; k < lineStates.size() && line + k <= blockEnd; ++k) {
      // The line's level follows its start's depth even where its state stays.
      send(Sci::SCI_SETFOLDLEVEL, line + k, foldLevels[k]);
      const int old = lineState(line + k);
      if (old == lineStates[k] && (old & kValid)) {
        stayed = k;
        break;
      }
      send(Sci::SCI_SETLINESTATE, line + k, lineStates[k]);
      // The line after the range was styled from the state this line had.
      if (line + k == lastLine && lastLine + 1 < lineCount) send(Sci::SCI_SETLINESTATE, lastLine + 1, 0);
    }
    const int styledLast = stayed >= 0 ? line + stayed : blockEnd;
    const int styledTo = lineStart(styledLast + 1);
    send(Sci::SCI_STARTSTYLING, from);
    ed->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(styledTo - from), styles.constData());
    if (stayed < 0) {
      line = blockEnd + 1;
      continue;
    }
    // Skip to the next line without a state; it is styled from the state of
    // the line before it.
    line = styledLast + 1;
    while (line <= lastLine && (lineState(line) & kValid)) ++line;
  }
  send(Sci::SCI_STARTSTYLING, to);
}

// Gives a long line the twins of the span around the caret (LongLines.h)
// from the styles it has, without scanning it again.
void TKestrinLexer::ShowSpanAroundCaret(int line) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  using Sci = QsciScintillaBase;
  auto send = [ed](unsigned msg, long w = 0, long l = 0) { return ed->SendScintilla(msg, w, l); };
  const int start = int(send(Sci::SCI_POSITIONFROMLINE, line));
  const int length = int(send(Sci::SCI_GETLINEENDPOSITION, line)) - start;
  if (length <= kLongLineBytes) return;
  const int caret = int(send(Sci::SCI_GETCURRENTPOS));
  const int caretAt = int(send(Sci::SCI_LINEFROMPOSITION, caret)) == line ? caret - start : -1;
  const TSpanCuts cuts = SpanCuts([&](int i) { return char(send(Sci::SCI_GETCHARAT, start + i)); }, length,
                                  ShownSpan(length, caretAt));
  const long styledEnd = send(Sci::SCI_GETENDSTYLED);
  constexpr int kPiece = 1 << 20;
  QByteArray styled;
  QByteArray styles;
  for (int from = 0; from < length; from += kPiece) {
    const int count = std::min(kPiece, length - from);
    styled.resize(2 * qsizetype(count) + 2);
    ed->SendScintilla(Sci::SCI_GETSTYLEDTEXT, long(start) + from, long(start) + from + count, styled.data());
    styles.resize(count);
    for (int i = 0; i < count; ++i) styles[i] = char(BaseStyle(uchar(styled[2 * qsizetype(i) + 1])));
    TwinOutsideSpan(styles.data(), from, count, cuts);
    send(Sci::SCI_STARTSTYLING, start + from);
    ed->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(count), styles.constData());
  }
  send(Sci::SCI_STARTSTYLING, styledEnd);
}
