#include "SearchPattern.h"

namespace {

// The editor's word characters, as PCRE2 classes.
constexpr char kNotWordBefore[] = R"((?<![\p{L}\p{N}\p{M}_]))";
constexpr char kNotWordAfter[] = R"((?![\p{L}\p{N}\p{M}_]))";

QString PatternSource(const TSearchPattern& pattern) {
  QString source = pattern.Regex ? pattern.Text : QRegularExpression::escape(pattern.Text);
  if (pattern.WholeWord)
    source = QLatin1String(kNotWordBefore) + QStringLiteral("(?:") + source + QStringLiteral(")") +
             QLatin1String(kNotWordAfter);
  return source;
}

QRegularExpression::PatternOptions OptionsOf(const TSearchPattern& pattern) {
  QRegularExpression::PatternOptions options =
      QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
  if (!pattern.MatchCase) options |= QRegularExpression::CaseInsensitiveOption;
  return options;
}

// A group's text by number, or nothing when the match has no such group.
QString Group(const QRegularExpressionMatch& match, int number) {
  return number <= match.lastCapturedIndex() ? match.captured(number) : QString();
}

}  // namespace

QRegularExpression PatternExpression(const TSearchPattern& pattern) {
  return QRegularExpression(PatternSource(pattern), OptionsOf(pattern));
}

QString PatternError(const TSearchPattern& pattern) {
  if (!pattern.Regex) return QString();
  const QRegularExpression expression = PatternExpression(pattern);
  if (expression.isValid()) return QString();
  // The offset counts in the source, which whole words prefix.
  qsizetype offset = expression.patternErrorOffset();
  if (pattern.WholeWord) offset -= qsizetype(sizeof(kNotWordBefore) - 1 + 3);
  offset = std::clamp<qsizetype>(offset, 0, pattern.Text.size());
  return QStringLiteral("Invalid regular expression: %1 at position %2")
      .arg(expression.errorString())
      .arg(offset + 1);
}

QString ReplacementFor(const TSearchPattern& pattern, const QString& replacement,
                       const QRegularExpressionMatch& match) {
  return pattern.Regex ? ExpandReplacement(replacement, match) : replacement;
}

QString ExpandReplacement(const QString& replacement, const QRegularExpressionMatch& match) {
  QString out;
  out.reserve(replacement.size());
  const qsizetype n = replacement.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = replacement[i];
    const QChar next = i + 1 < n ? replacement[i + 1] : QChar();
    if (c == u'\\' && i + 1 < n) {
      if (next.isDigit() && next.unicode() < 128) {
        out += Group(match, next.digitValue());
      } else if (next == u'n') {
        out += QLatin1Char('\n');
      } else if (next == u't') {
        out += QLatin1Char('\t');
      } else if (next == u'\\') {
        out += QLatin1Char('\\');
      } else {
        // Not an escape the replacement knows: kept as it stands.
        out += c;
        out += next;
      }
      ++i;
      continue;
    }
    if (c == u'$' && i + 1 < n) {
      if (next == u'$') {
        out += QLatin1Char('$');
        ++i;
        continue;
      }
      if (next.isDigit() && next.unicode() < 128) {
        out += Group(match, next.digitValue());
        ++i;
        continue;
      }
      if (next == u'{') {
        const qsizetype close = replacement.indexOf(QLatin1Char('}'), i + 2);
        if (close > i + 2) {
          const QString name = replacement.mid(i + 2, close - i - 2);
          bool isNumber = false;
          const int number = name.toInt(&isNumber);
          if (isNumber && number >= 0)
            out += Group(match, number);
          else
            out += match.captured(name);
          i = close;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

bool IsWholeMatch(const TSearchPattern& pattern, const QString& text) {
  if (text.isEmpty()) return false;
  if (!pattern.Regex) {
    return text.compare(pattern.Text, pattern.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
  }
  const QRegularExpression whole(QRegularExpression::anchoredPattern(PatternSource(pattern)),
                                 OptionsOf(pattern));
  return whole.isValid() && whole.match(text).hasMatch();
}
