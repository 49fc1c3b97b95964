#include "DbgpValues.h"

#include "DbgpWire.h"

#include <QRegularExpression>

#include <algorithm>

namespace dbgp {

namespace {

bool IsIntegerKey(const QString& key) {
  static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
  return integer.match(key).hasMatch();
}

// A string key as the engine names it: Xdebug sends the key itself; a
// peer may quote it already.
QString QuotedKey(const QString& key) {
  if (key.size() >= 2 && ((key.startsWith(QLatin1Char('"')) && key.endsWith(QLatin1Char('"'))) ||
                          (key.startsWith(QLatin1Char('\'')) && key.endsWith(QLatin1Char('\'')))))
    return QLatin1Char('"') + key.mid(1, key.size() - 2) + QLatin1Char('"');
  return QLatin1Char('"') + key + QLatin1Char('"');
}

int Fetched(const TProperty& p) { return int(p.Children.size()); }

}  // namespace

bool IsArray(const TProperty& p) {
  return p.Type == QLatin1String("array") || p.Type == QLatin1String("hash");
}

bool IsObject(const TProperty& p) { return p.Type == QLatin1String("object"); }

bool IsShown(const TProperty& p) { return p.Type != QLatin1String("uninitialized"); }

QString ValueText(const TProperty& p) {
  const QString& t = p.Type;
  if (IsArray(p)) return QStringLiteral("Array");
  if (IsObject(p)) return QStringLiteral("Object");
  if (t == QLatin1String("bool")) return p.Value == QLatin1String("1") ? QStringLiteral("1") : QString();
  if (t == QLatin1String("null")) return {};
  if (t == QLatin1String("resource")) {
    // Xdebug: "resource id='5' type='stream'".
    static const QRegularExpression id(QStringLiteral("id='([0-9]+)'"));
    const QRegularExpressionMatch m = id.match(p.Value);
    return m.hasMatch() ? QStringLiteral("Resource id #") + m.captured(1) : p.Value;
  }
  return p.Value;
}

QString ChildExpression(const QString& parent, const TProperty& property, const TProperty& child) {
  if (IsArray(property))
    return parent + QLatin1Char('[') + (IsIntegerKey(child.Name) ? child.Name : QuotedKey(child.Name)) +
           QLatin1Char(']');
  QString name = child.Name;
  // Xdebug names some members with their class ("*Cart*items") in older
  // versions; the facet says what they are.
  if (name.startsWith(QLatin1Char('*'))) {
    const qsizetype second = name.indexOf(QLatin1Char('*'), 1);
    if (second > 0) name = name.mid(second + 1);
  }
  if (child.Facet.contains(QLatin1String("static"))) return parent + QStringLiteral("::") + name;
  return parent + QStringLiteral("->") + name;
}

QString LeftOutText(int shown, int total) {
  return QStringLiteral("%1 of %2 shown: double-click for the next %3")
      .arg(shown)
      .arg(total)
      .arg(std::min(kPageSize, std::max(0, total - shown)));
}

void AppendLines(const TProperty& p, const QString& expression, TLines& out) {
  if (!IsShown(p)) return;
  out.append({expression, ValueText(p)});
  if (!IsArray(p) && !IsObject(p)) return;
  for (const TProperty& child : p.Children) AppendLines(child, ChildExpression(expression, p, child), out);
  // An object's members left out have no array to go under.
  if (IsArray(p) && p.NumChildren > Fetched(p))
    out.append({QStringLiteral("..."), LeftOutText(Fetched(p), p.NumChildren)});
}

TDebugValue DebugValueOf(const TProperty& p, const QString& expression, int frame) {
  TDebugValue v{expression, {}, 0, frame};
  const QString& t = p.Type;
  if (IsArray(p)) {
    v.Members = std::max(p.NumChildren, Fetched(p));
    v.Value = v.Members == 1 ? QStringLiteral("Array (1 element)")
                             : QStringLiteral("Array (%1 elements)").arg(v.Members);
  } else if (IsObject(p)) {
    v.Members = std::max(p.NumChildren, Fetched(p));
    v.Value = QStringLiteral("Object (%1)").arg(p.ClassName);
  } else if (t == QLatin1String("string")) {
    v.Value = QLatin1Char('"') + p.Value + QLatin1Char('"');
  } else if (t == QLatin1String("bool")) {
    v.Value = p.Value == QLatin1String("1") ? QStringLiteral("true") : QStringLiteral("false");
  } else if (t == QLatin1String("null")) {
    v.Value = QStringLiteral("null");
  } else {
    v.Value = ValueText(p);
  }
  return v;
}

TValuePage MemberPageOf(const TDebugValue& of, int page, const TProperty& answer) {
  TValuePage out{of, page, {}, 0};
  for (const TProperty& child : answer.Children) {
    if (!IsShown(child)) continue;
    out.Members.append(DebugValueOf(child, ChildExpression(of.Expression, answer, child), of.Frame));
  }
  const int size = answer.PageSize > 0 ? answer.PageSize : kPageSize;
  out.Remaining = std::max<qint64>(0, qint64(answer.NumChildren) - qint64(page) * size - Fetched(answer));
  return out;
}

std::uint8_t ErrorKindOfType(const QString& type) {
  // Xdebug's names of PHP's error types; a peer may send the number.
  static const struct {
    const char* Name;
    std::uint8_t Kind;
  } kTypes[] = {
      {"fatal error", 1},
      {"recoverable fatal error", 1},
      {"catchable fatal error", 1},
      {"warning", 2},
      {"parse error", 3},
      {"notice", 4},
      {"strict standards", 4},
      {"deprecated", 4},
      {"core error", 5},
      {"core warning", 6},
      {"compile error", 1},
      {"compile warning", 2},
      {"user error", 1},
      {"user warning", 2},
      {"user notice", 4},
      {"user deprecated", 4},
  };
  const QString lower = type.trimmed().toLower();
  for (const auto& t : kTypes)
    if (lower == QLatin1String(t.Name)) return t.Kind;
  bool number = false;
  const int php = lower.toInt(&number);
  if (number) {
    switch (php) {
      case 1:
      case 64:
      case 256:
      case 4096: return 1;
      case 2:
      case 128:
      case 512: return 2;
      case 4: return 3;
      case 8:
      case 1024:
      case 2048:
      case 8192:
      case 16384: return 4;
      case 16: return 5;
      case 32: return 6;
      default: return 0;
    }
  }
  return 0;
}

QList<QString> StatementVariables(const QString& statement) {
  QList<QString> names;
  const qsizetype n = statement.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = statement.at(i);
    if (c == QLatin1Char('\'')) {  // no variables in single quotes
      for (++i; i < n && statement.at(i) != QLatin1Char('\''); ++i)
        if (statement.at(i) == QLatin1Char('\\')) ++i;
      ++i;
      continue;
    }
    if (c == QLatin1Char('#') ||
        (c == QLatin1Char('/') && i + 1 < n && statement.at(i + 1) == QLatin1Char('/')))
      break;
    if (c == QLatin1Char('$') && i + 1 < n &&
        (statement.at(i + 1).isLetter() || statement.at(i + 1) == QLatin1Char('_'))) {
      qsizetype end = i + 1;
      while (end < n && (statement.at(end).isLetterOrNumber() || statement.at(end) == QLatin1Char('_')))
        ++end;
      const QString name = statement.mid(i, end - i);
      if (!names.contains(name)) names.append(name);
      i = end;
      continue;
    }
    ++i;
  }
  return names;
}

}  // namespace dbgp
