#include "EditorSettings.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <stdexcept>
#include <vector>

namespace {

const char kHeader[] = "Kestrin Editor Profile";

struct TIntOption {
  const char* Name;
  int TEditorSettings::*Field;
  int Min, Max;
};
struct TBoolOption {
  const char* Name;
  bool TEditorSettings::*Field;
};
struct TTextOption {
  const char* Name;
  QString TEditorSettings::*Field;
};
struct TColorEntry {
  const char* Name;
  QColor TEditorSettings::*Fore;
  QColor TEditorSettings::*Back;  // nullptr: a single colour
};

const TTextOption kTextOptions[] = {
    {"FontFamily", &TEditorSettings::FontFamily},
    {"GutterFontFamily", &TEditorSettings::GutterFontFamily},
    {"ColorScheme", &TEditorSettings::ColorScheme},
};
const TIntOption kIntOptions[] = {
    {"FontSize", &TEditorSettings::FontSize, 4, 200},
    {"GutterFontSize", &TEditorSettings::GutterFontSize, 4, 200},
    {"GutterWidth", &TEditorSettings::GutterWidth, 0, 500},
    {"LeftMargin", &TEditorSettings::LeftMargin, 0, 100},
    {"RightMargin", &TEditorSettings::RightMargin, 0, 1000},
    {"TabWidth", &TEditorSettings::TabWidth, 1, 32},
    {"IndentWidth", &TEditorSettings::IndentWidth, 1, 32},
};
const TBoolOption kBoolOptions[] = {
    {"ShowRightMargin", &TEditorSettings::ShowRightMargin},
    {"ShowGutter", &TEditorSettings::ShowGutter},
    {"ShowLineNumbers", &TEditorSettings::ShowLineNumbers},
    {"UseTabs", &TEditorSettings::UseTabs},
    {"AutoIndent", &TEditorSettings::AutoIndent},
    {"ShowAllChars", &TEditorSettings::ShowAllChars},
    {"WordWrap", &TEditorSettings::WordWrap},
};
const TColorEntry kColors[] = {
    {"Selection", &TEditorSettings::SelectionFore, &TEditorSettings::SelectionBack},
    {"Gutter", &TEditorSettings::GutterFore, &TEditorSettings::GutterBack},
    {"RightMargin", &TEditorSettings::RightMarginColor, nullptr},
    {"Caret", &TEditorSettings::CaretColor, nullptr},
    {"Breakpoint", &TEditorSettings::BreakpointFore, &TEditorSettings::BreakpointBack},
    {"DisabledBreakpoint", &TEditorSettings::DisabledBreakpointFore,
     &TEditorSettings::DisabledBreakpointBack},
    {"ExecutionPoint", &TEditorSettings::ExecutionFore, &TEditorSettings::ExecutionBack},
    {"Bookmark", &TEditorSettings::BookmarkFore, &TEditorSettings::BookmarkBack},
};

QString ColorText(const QColor& c) { return c.name(QColor::HexRgb); }

QString Escape(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c == u'\\')
      out += QLatin1String("\\\\");
    else if (c == u'\n')
      out += QLatin1String("\\n");
    else if (c == u'\r')
      out += QLatin1String("\\r");
    else
      out += c;
  }
  return out;
}

QString Unescape(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size()) {
      const QChar n = s[i + 1];
      if (n == u'\\' || n == u'n' || n == u'r') {
        out += n == u'\\' ? QChar(u'\\') : n == u'n' ? QChar(u'\n') : QChar(u'\r');
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

[[noreturn]] void Fail(int line, const QString& reason) {
  throw std::runtime_error(
      QStringLiteral("Invalid editor profile, line %1: %2").arg(line).arg(reason).toStdString());
}

QColor ParseColor(const QString& text, int line) {
  static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) Fail(line, QStringLiteral("'%1' is no colour (#rrggbb)").arg(t));
  return QColor(t.mid(1, 2).toInt(nullptr, 16), t.mid(3, 2).toInt(nullptr, 16),
                t.mid(5, 2).toInt(nullptr, 16));
}

int ParseInt(const QString& text, int line, int min, int max) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok) Fail(line, QStringLiteral("'%1' is no integer").arg(text));
  if (v < min || v > max) Fail(line, QStringLiteral("%1 is outside %2..%3").arg(v).arg(min).arg(max));
  return v;
}

bool ParseBool(const QString& text, int line) {
  if (text == QLatin1String("1")) return true;
  if (text == QLatin1String("0")) return false;
  Fail(line, QStringLiteral("'%1' is no boolean (1 or 0)").arg(text));
}

QKeySequence ParseKeys(const QString& text, int line) {
  const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
  bool ok = seq.count() >= 1 && seq.count() <= 2;
  for (int i = 0; ok && i < seq.count(); ++i)
    ok = seq[i].key() != Qt::Key_unknown && seq[i].key() != Qt::Key(0);
  if (!ok) Fail(line, QStringLiteral("'%1' is no key sequence of one or two keys").arg(text));
  return seq;
}

}  // namespace

TEditorSettings TEditorSettings::Defaults() {
  TEditorSettings s;
  for (int style = lsDefault + 1; style < lsStyleCount; ++style) s.Styles[style] = DefaultStyleLook(style);
  s.Keys = TKeyMap::Default();
  return s;
}

void TEditorSettings::Save(QIODevice& device) const {
  QString out;
  auto line = [&out](const QString& l) { out += l + QLatin1Char('\n'); };
  line(QStringLiteral("; Kestrin editor profile"));
  line(QStringLiteral("[%1]").arg(QLatin1String(kHeader)));
  line(QStringLiteral("Version=1"));
  line(QString());
  line(QStringLiteral("[Options]"));
  for (const auto& o : kTextOptions) line(QStringLiteral("%1=%2").arg(o.Name, this->*o.Field));
  for (const auto& o : kIntOptions) line(QStringLiteral("%1=%2").arg(o.Name).arg(this->*o.Field));
  for (const auto& o : kBoolOptions) line(QStringLiteral("%1=%2").arg(o.Name).arg((this->*o.Field) ? 1 : 0));
  line(QString());
  line(QStringLiteral("[Colors]"));
  for (const auto& c : kColors) {
    QString v = ColorText(this->*c.Fore);
    if (c.Back) v += QLatin1Char(',') + ColorText(this->*c.Back);
    line(QStringLiteral("%1=%2").arg(c.Name, v));
  }
  line(QString());
  line(QStringLiteral("[Styles]"));
  for (const auto& [style, look] : Styles) {
    const QString name = StyleName(style);
    if (name.isEmpty()) continue;
    QString flags;
    if (look.Bold) flags += QLatin1Char('b');
    if (look.Italic) flags += QLatin1Char('i');
    line(QStringLiteral("%1=%2,%3,%4").arg(name, ColorText(look.Fore), ColorText(look.Back), flags));
  }
  line(QString());
  line(QStringLiteral("[Commands]"));
  for (const auto& [command, description] : Keys.Descriptions())
    line(QStringLiteral("%1=%2").arg(command).arg(Escape(description)));
  line(QString());
  line(QStringLiteral("[Keys]"));
  std::map<int, QList<QKeySequence>> keysByCommand;
  for (const auto& b : Keys.Bindings()) keysByCommand[b.Command].append(b.Keys());
  for (const auto& [command, description] : Keys.Descriptions())
    if (!keysByCommand.count(command)) line(QStringLiteral("%1=").arg(command));
  for (const auto& b : Keys.Bindings())
    line(QStringLiteral("%1=%2").arg(b.Command).arg(b.Keys().toString(QKeySequence::PortableText)));

  const QByteArray bytes = out.toUtf8();
  if (device.write(bytes) != bytes.size()) {
    throw std::runtime_error(
        QStringLiteral("Cannot write editor profile: %1").arg(device.errorString()).toStdString());
  }
}

TEditorSettings TEditorSettings::Load(QIODevice& device, const TEditorSettings& base) {
  if (!device.isReadable()) {
    throw std::runtime_error(
        QStringLiteral("Cannot read editor profile: %1").arg(device.errorString()).toStdString());
  }
  const QByteArray bytes = device.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(bytes);
  if (decoder.hasError()) Fail(1, QStringLiteral("the file is no UTF-8 text"));

  TEditorSettings s = base;
  enum Section {
    secNone,
    secHeader,
    secOptions,
    secColors,
    secStyles,
    secCommands,
    secKeys
  } section = secNone;
  bool versionSeen = false;
  struct TKeyEntry {
    int Line;
    int Command;
    QKeySequence Keys;  // empty: the command has no key
  };
  std::vector<TKeyEntry> keyEntries;

  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int n = 0; n < lines.size(); ++n) {
    const int lineNo = n + 1;
    QString l = lines[n];
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    const QString t = l.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) continue;

    if (t.startsWith(QLatin1Char('['))) {
      if (!t.endsWith(QLatin1Char(']'))) Fail(lineNo, QStringLiteral("unclosed section name"));
      const QString name = t.mid(1, t.size() - 2).trimmed();
      if (section == secNone) {
        if (name != QLatin1String(kHeader))
          Fail(lineNo, QStringLiteral("the file does not begin with [%1]").arg(kHeader));
        section = secHeader;
        continue;
      }
      if (!versionSeen) Fail(lineNo, QStringLiteral("Version is missing"));
      if (name == QLatin1String("Options"))
        section = secOptions;
      else if (name == QLatin1String("Colors"))
        section = secColors;
      else if (name == QLatin1String("Styles"))
        section = secStyles;
      else if (name == QLatin1String("Commands"))
        section = secCommands;
      else if (name == QLatin1String("Keys"))
        section = secKeys;
      else
        Fail(lineNo, QStringLiteral("unknown section [%1]").arg(name));
      continue;
    }

    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0) Fail(lineNo, QStringLiteral("'%1' is no Name=Value entry").arg(t));
    const QString name = t.left(eq).trimmed();
    const QString value = t.mid(eq + 1).trimmed();

    switch (section) {
      case secNone: Fail(lineNo, QStringLiteral("the file does not begin with [%1]").arg(kHeader));
      case secHeader:
        if (name != QLatin1String("Version")) Fail(lineNo, QStringLiteral("unknown name '%1'").arg(name));
        if (value != QLatin1String("1"))
          Fail(lineNo, QStringLiteral("version %1 is not supported").arg(value));
        versionSeen = true;
        break;
      case secOptions: {
        bool known = false;
        for (const auto& o : kTextOptions)
          if (name == QLatin1String(o.Name)) {
            s.*o.Field = value;
            known = true;
          }
        for (const auto& o : kIntOptions)
          if (name == QLatin1String(o.Name)) {
            s.*o.Field = ParseInt(value, lineNo, o.Min, o.Max);
            known = true;
          }
        for (const auto& o : kBoolOptions)
          if (name == QLatin1String(o.Name)) {
            s.*o.Field = ParseBool(value, lineNo);
            known = true;
          }
        if (!known) Fail(lineNo, QStringLiteral("unknown option '%1'").arg(name));
        break;
      }
      case secColors: {
        const TColorEntry* entry = nullptr;
        for (const auto& c : kColors)
          if (name == QLatin1String(c.Name)) entry = &c;
        if (!entry) Fail(lineNo, QStringLiteral("unknown colour '%1'").arg(name));
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() != (entry->Back ? 2 : 1))
          Fail(lineNo, QStringLiteral("'%1' needs %2")
                           .arg(name, QLatin1String(entry->Back ? "fore,back" : "one colour")));
        s.*entry->Fore = ParseColor(parts[0], lineNo);
        if (entry->Back) s.*entry->Back = ParseColor(parts[1], lineNo);
        break;
      }
      case secStyles: {
        const int style = StyleOfName(name);
        if (style < 0) Fail(lineNo, QStringLiteral("unknown style '%1'").arg(name));
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() < 2 || parts.size() > 3)
          Fail(lineNo, QStringLiteral("a style is fore,back[,flags]"));
        TStyleLook look{ParseColor(parts[0], lineNo), ParseColor(parts[1], lineNo)};
        const QString flags = parts.size() > 2 ? parts[2].trimmed() : QString();
        for (QChar f : flags) {
          if (f == u'b')
            look.Bold = true;
          else if (f == u'i')
            look.Italic = true;
          else
            Fail(lineNo, QStringLiteral("unknown style flag '%1'").arg(f));
        }
        s.Styles[style] = look;
        break;
      }
      case secCommands: s.Keys.SetDescription(ParseInt(name, lineNo, 0, 1000000), Unescape(value)); break;
      case secKeys:
        keyEntries.push_back(TKeyEntry{lineNo, ParseInt(name, lineNo, 0, 1000000),
                                       value.isEmpty() ? QKeySequence() : ParseKeys(value, lineNo)});
        break;
    }
  }
  if (section == secNone) Fail(1, QStringLiteral("the file does not begin with [%1]").arg(kHeader));
  if (!versionSeen) Fail(lines.size(), QStringLiteral("Version is missing"));

  for (const auto& e : keyEntries) s.Keys.UnbindCommand(e.Command);
  for (const auto& e : keyEntries) {
    if (e.Keys.isEmpty()) continue;
    try {
      s.Keys.Bind(e.Keys, e.Command);
    } catch (const std::runtime_error& error) {
      Fail(e.Line, QString::fromUtf8(error.what()));
    }
  }
  return s;
}
