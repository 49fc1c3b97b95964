#include "IniFile.h"

#include "FileIO.h"

#include <QFile>
#include <QHash>

#include <climits>
#include <stdexcept>
#include <vector>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
// The largest file read: far beyond any project, desktop or settings file.
constexpr qint64 kLargestFile = qint64(256) << 20;

QString Fold(const QString& name) { return name.trimmed().toCaseFolded(); }

// One line of the file: its bytes as read (kept for lines nobody changes), its
// terminator, and what it means.
struct Line {
  QByteArray raw;
  QByteArray eol;
  bool isKey = false;
  QString key;  // as spelled in the file, trimmed
  QString value;

  // A line kept as it is, meaning nothing to the lookups.
  static Line Plain(QByteArray raw, QByteArray eol) {
    Line line;
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    return line;
  }

  static Line Parse(QByteArray raw, QByteArray eol) {
    Line line = Plain(std::move(raw), std::move(eol));
    const QString text = QString::fromUtf8(line.raw).trimmed();
    if (text.startsWith(u';') || text.startsWith(u'[')) return line;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) return line;
    line.isKey = true;
    line.key = text.left(eq).trimmed();
    line.value = text.mid(eq + 1).trimmed();
    return line;
  }

  static Line Make(const QString& key, const QString& value, const QByteArray& eol) {
    return Parse((key + u'=' + value).toUtf8(), eol);
  }
};

struct Section {
  Line header;
  QString name;
  std::vector<Line> lines;  // everything up to the next header
  // Folded key -> index in `lines` of its first occurrence.
  QHash<QString, int> keys;
  int lastKeyLine = -1;

  void Index() {
    keys.clear();
    lastKeyLine = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
      if (!lines[i].isKey) continue;
      const QString folded = Fold(lines[i].key);
      if (!keys.contains(folded)) keys.insert(folded, i);
      lastKeyLine = i;
    }
  }

  const Line* Find(const QString& key) const {
    auto it = keys.constFind(Fold(key));
    return it == keys.constEnd() ? nullptr : &lines[*it];
  }
};

// The parsed file. Lookups go to the first section of a name and the first
// key of a name within it, as the private-profile functions do.
struct Document {
  QByteArray bom;
  std::vector<Line> preamble;  // lines before the first section
  std::vector<Section> sections;
  QHash<QString, int> sectionIndex;  // folded name -> first section
  QByteArray eol = "\n";             // terminator for lines we add

  void IndexSections() {
    sectionIndex.clear();
    for (int i = int(sections.size()) - 1; i >= 0; --i) sectionIndex.insert(Fold(sections[i].name), i);
  }

  static Document Parse(const QByteArray& bytes) {
    Document doc;
    qsizetype pos = 0;
    if (bytes.startsWith(kUtf8Bom)) {
      doc.bom = kUtf8Bom;
      pos = kUtf8Bom.size();
    }
    bool eolSeen = false;
    while (pos < bytes.size()) {
      qsizetype end = pos;
      while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
      QByteArray eol;
      if (end < bytes.size()) {
        eol = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
                  ? QByteArray("\r\n")
                  : QByteArray(1, bytes[end]);
        if (!eolSeen) {
          doc.eol = eol;
          eolSeen = true;
        }
      }
      QByteArray raw = bytes.mid(pos, end - pos);
      pos = end + eol.size();

      const QString text = QString::fromUtf8(raw).trimmed();
      if (text.startsWith(u'[')) {
        Section section;
        qsizetype close = text.indexOf(u']');
        section.name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
        section.header = Line::Plain(std::move(raw), std::move(eol));
        doc.sections.push_back(std::move(section));
      } else {
        Line line = Line::Parse(std::move(raw), std::move(eol));
        if (doc.sections.empty())
          doc.preamble.push_back(std::move(line));
        else
          doc.sections.back().lines.push_back(std::move(line));
      }
    }
    for (Section& s : doc.sections) s.Index();
    doc.IndexSections();
    return doc;
  }

  QByteArray Serialize() const {
    QByteArray out = bom;
    auto put = [&out](const Line& line) {
      out += line.raw;
      out += line.eol;
    };
    for (const Line& l : preamble) put(l);
    for (const Section& s : sections) {
      put(s.header);
      for (const Line& l : s.lines) put(l);
    }
    return out;
  }

  Section* FindSection(const QString& name) {
    auto it = sectionIndex.constFind(Fold(name));
    return it == sectionIndex.constEnd() ? nullptr : &sections[*it];
  }
  const Section* FindSection(const QString& name) const {
    return const_cast<Document*>(this)->FindSection(name);
  }

  // The line that ends the file so far gets a terminator before a line is
  // added after it.
  Line* LastLine() {
    if (!sections.empty()) {
      Section& last = sections.back();
      return last.lines.empty() ? &last.header : &last.lines.back();
    }
    return preamble.empty() ? nullptr : &preamble.back();
  }

  void Write(const QString& sectionName, const QString& key, const QString& value) {
    Section* section = FindSection(sectionName);
    if (!section) {
      if (Line* last = LastLine(); last && last->eol.isEmpty()) last->eol = eol;
      Section fresh;
      fresh.name = sectionName.trimmed();
      fresh.header = Line::Plain((u'[' + fresh.name + u']').toUtf8(), eol);
      sections.push_back(std::move(fresh));
      IndexSections();
      section = &sections.back();
    }
    auto it = section->keys.constFind(Fold(key));
    if (it != section->keys.constEnd()) {
      Line& line = section->lines[*it];
      line = Line::Make(line.key, value, line.eol);
      return;
    }
    // A new key goes after the section's last key, so key indexes stay valid.
    const int at = section->lastKeyLine + 1;
    Line* before = at > 0 ? &section->lines[at - 1] : &section->header;
    if (before->eol.isEmpty()) before->eol = eol;
    section->lines.insert(section->lines.begin() + at, Line::Make(key.trimmed(), value, eol));
    section->keys.insert(Fold(key), at);
    section->lastKeyLine = at;
  }

  bool DeleteKey(const QString& sectionName, const QString& key) {
    Section* section = FindSection(sectionName);
    if (!section || !section->keys.contains(Fold(key))) return false;
    const QString folded = Fold(key);
    std::erase_if(section->lines, [&](const Line& l) { return l.isKey && Fold(l.key) == folded; });
    section->Index();
    return true;
  }

  bool EraseSection(const QString& name) {
    const QString folded = Fold(name);
    const auto removed = std::erase_if(sections, [&](const Section& s) { return Fold(s.name) == folded; });
    IndexSections();
    return removed > 0;
  }
};

[[noreturn]] void ThrowUnableToWrite(const QString& path, const QString& why = QString()) {
  QString message = QStringLiteral("Unable to write to ") + path;
  if (!why.isEmpty()) message += QStringLiteral(": ") + why;
  throw std::runtime_error(message.toStdString());
}

bool HasLineBreak(const QString& text) { return text.contains(u'\n') || text.contains(u'\r'); }

// Names and values are stored one per line; anything that would make another
// line (or another key) out of them is refused before the file is touched.
void CheckWritable(const QString& path, const QString& section, const QString& key, const QString* value) {
  if (HasLineBreak(section) || section.contains(u']'))
    ThrowUnableToWrite(path, QStringLiteral("invalid section name"));
  if (HasLineBreak(key) || key.contains(u'=') || key.trimmed().startsWith(u'[') ||
      key.trimmed().startsWith(u';'))
    ThrowUnableToWrite(path, QStringLiteral("invalid key name"));
  if (value && HasLineBreak(*value)) ThrowUnableToWrite(path, QStringLiteral("a value holds a line break"));
}

}  // namespace

struct TIniFile::Data {
  QString fileName;
  Mode mode = Direct;
  // Buffered mode: the parsed file, and whether an existing file could not
  // be read (then writing it back would lose its contents).
  Document doc;
  bool readFailed = false;

  // Reads the file: a missing file is empty; `failed` tells an existing file
  // that could not be read.
  Document Load(bool& failed) const {
    failed = false;
    if (!QFile::exists(fileName)) return Document();
    // Only a regular file, and not one larger than any settings file: a FIFO
    // or a device named here would block or fill the memory.
    const fileio::ReadResult file = fileio::ReadRegularFile(fileName, kLargestFile);
    if (!file.Ok()) {
      failed = true;
      return Document();
    }
    return Document::Parse(file.Bytes);
  }

  void Store(const Document& document) const {
    const QByteArray bytes = document.Serialize();
    if (!fileio::WriteFileAtomically(fileName, bytes).isEmpty()) ThrowUnableToWrite(fileName);
  }

  // Runs a read against the held or the freshly read file.
  template <typename F>
  auto Read(F&& f) const {
    if (mode == Buffered) return f(doc);
    bool failed = false;
    const Document fresh = Load(failed);
    return f(fresh);
  }

  // Runs a change against the held file, or reads, changes and stores the
  // file. `f` returns whether it changed anything.
  template <typename F>
  void Change(F&& f) {
    if (mode == Buffered) {
      f(doc);
      return;
    }
    bool failed = false;
    Document fresh = Load(failed);
    if (failed) ThrowUnableToWrite(fileName);
    if (f(fresh)) Store(fresh);
  }
};

TIniFile::TIniFile(const QString& fileName, Mode mode) : d(new Data) {
  d->fileName = fileName;
  d->mode = mode;
  if (mode == Buffered) d->doc = d->Load(d->readFailed);
}

TIniFile::~TIniFile() { delete d; }

QString TIniFile::FileName() const { return d->fileName; }

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return d->Read([&](const Document& doc) {
    const Section* s = doc.FindSection(section);
    const Line* line = s ? s->Find(key) : nullptr;
    return line ? line->value : def;
  });
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  int value = 0;
  return ParseInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return d->Read([&](const Document& doc) {
    const Section* s = doc.FindSection(section);
    return s && s->Find(key);
  });
}

bool TIniFile::SectionExists(const QString& section) const {
  return d->Read([&](const Document& doc) { return doc.FindSection(section) != nullptr; });
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const {
  return d->Read([&](const Document& doc) {
    QList<QPair<QString, QString>> result;
    const Section* s = doc.FindSection(section);
    if (!s) return result;
    for (int i = 0; i < int(s->lines.size()); ++i) {
      const Line& line = s->lines[i];
      // Only the first of repeated keys counts, as for ReadString.
      if (line.isKey && s->keys.value(Fold(line.key), -1) == i) result.append({line.key, line.value});
    }
    return result;
  });
}

QStringList TIniFile::ReadSections() const {
  return d->Read([](const Document& doc) {
    QStringList names;
    for (int i = 0; i < int(doc.sections.size()); ++i)
      if (doc.sectionIndex.value(Fold(doc.sections[i].name), -1) == i) names << doc.sections[i].name;
    return names;
  });
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  CheckWritable(d->fileName, section, key, &value);
  d->Change([&](Document& doc) {
    doc.Write(section, key, value);
    return true;
  });
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  d->Change([&](Document& doc) { return doc.DeleteKey(section, key); });
}

void TIniFile::EraseSection(const QString& section) {
  d->Change([&](Document& doc) { return doc.EraseSection(section); });
}

void TIniFile::Clear() {
  if (d->mode == Buffered) {
    d->doc = Document();
    d->readFailed = false;
    return;
  }
  d->Store(Document());
}

void TIniFile::Flush() {
  if (d->mode != Buffered) return;
  if (d->readFailed) ThrowUnableToWrite(d->fileName);
  d->Store(d->doc);
}

bool TIniFile::ParseInteger(const QString& text, int& value) {
  const QString t = text.trimmed();
  if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
    quint64 n = 0;
    for (qsizetype i = 2; i < t.size(); ++i) {
      const char16_t c = t[i].unicode();
      int digit = -1;
      if (c >= u'0' && c <= u'9')
        digit = c - u'0';
      else if (c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
      if (digit < 0) return false;
      n = n * 16 + digit;
      if (n > 0xFFFFFFFFull) return false;
    }
    // Eight hex digits make a 32-bit pattern: 0xFFFFFFFF reads as -1.
    value = int(quint32(n));
    return true;
  }
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  if (i >= t.size()) return false;
  qint64 n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    n = n * 10 + (t[i].unicode() - '0');
    if (n > qint64(1) << 31) return false;
  }
  if (negative) n = -n;
  if (n < INT_MIN || n > INT_MAX) return false;
  value = int(n);
  return true;
}
