#include "FunctionDefs.h"

#include "FileIO.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

// The largest function list read: many times the PHP manual's.
constexpr qint64 kLargestList = qint64(64) << 20;

struct TypeWord {
  const char* Word;
  TFunctionType Type;
};

// Written words first (index = value), then the aliases read on loading.
constexpr std::array<TypeWord, 15> kTypeWords{{
    {"unknown", TFunctionType::ftUnknown},
    {"array", TFunctionType::ftArray},
    {"double", TFunctionType::ftDouble},
    {"int", TFunctionType::ftInt},
    {"object", TFunctionType::ftObject},
    {"string", TFunctionType::ftString},
    {"mixed", TFunctionType::ftMixed},
    {"bool", TFunctionType::ftBool},
    {"void", TFunctionType::ftVoid},
    {"class", TFunctionType::ftClass},
    {"resource", TFunctionType::ftResource},
    {"float", TFunctionType::ftDouble},
    {"nt", TFunctionType::ftInt},
    {"boolean", TFunctionType::ftBool},
    {"booelan", TFunctionType::ftBool},
}};
constexpr std::size_t kWrittenWords = 11;

// a-z folded to A-Z, then UTF-16 units brought into code point order
// (surrogates above U+E000..U+FFFF).
inline int FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - (u'a' - u'A');
  if (c >= 0xE000) return c - 0x800;
  if (c >= 0xD800) return c + 0x2000;
  return c;
}

}  // namespace

TFunctionType TypeWordToType(const QString& word) {
  for (const TypeWord& entry : kTypeWords) {
    if (word == QLatin1String(entry.Word)) return entry.Type;
  }
  return TFunctionType::ftUnknown;
}

QString TypeToTypeWord(TFunctionType type) {
  const auto value = static_cast<std::size_t>(type);
  if (value >= kWrittenWords) return QStringLiteral("unknown");
  return QLatin1String(kTypeWords[value].Word);
}

void TFunctionDecl::ParseLine(const QString& line) {
  Name.clear();
  ParamText.clear();
  ReturnType = TFunctionType::ftUnknown;

  const qsizetype space = line.indexOf(u' ');
  ReturnType = TypeWordToType(space < 0 ? line : line.left(space));
  if (space < 0) return;

  const qsizetype nameStart = space + 1;
  const qsizetype bracket = line.indexOf(u'(', nameStart);
  if (bracket < 0) {
    Name = line.mid(nameStart);
  } else {
    Name = line.mid(nameStart, bracket - nameStart);
    ParamText = line.mid(bracket);
  }
}

QString TFunctionDecl::ParamsAsText() const {
  return ParamText.isEmpty() ? QStringLiteral("(void)") : ParamText;
}

TFunctionDecl* TFunctionDeclList::AddLine(const QString& line) {
  auto decl = std::make_unique<TFunctionDecl>();
  decl->ParseLine(line);
  TFunctionDecl* raw = decl.get();
  items_.push_back(std::move(decl));
  return raw;
}

void TFunctionDeclList::LoadFromFile(const QString& path) {
  Clear();

  const auto fail = [&path](const QString& reason) {
    throw std::runtime_error(QStringLiteral("Cannot read file '%1': %2").arg(path, reason).toStdString());
  };
  if (!QFileInfo::exists(path)) throw std::runtime_error("File not found");
  if (QFileInfo(path).isDir()) fail(QStringLiteral("it is a directory"));
  // Only a regular file of a function list's size: a FIFO would block the
  // start-up, a device fill the memory.
  const fileio::ReadResult file = fileio::ReadRegularFile(path, kLargestList);
  if (!file.Ok()) fail(file.Error);
  const QByteArray& data = file.Bytes;

  std::vector<std::unique_ptr<TFunctionDecl>> loaded;
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype end = data.indexOf('\n', start);
    if (end < 0) end = data.size();
    qsizetype lineEnd = end;
    if (lineEnd > start && data[lineEnd - 1] == '\r') --lineEnd;
    if (lineEnd > start) {
      auto decl = std::make_unique<TFunctionDecl>();
      decl->ParseLine(QString::fromUtf8(data.constData() + start, lineEnd - start));
      loaded.push_back(std::move(decl));
    }
    start = end + 1;
  }
  items_ = std::move(loaded);
}

TFunctionDecl* TFunctionDeclList::FindByName(const QString& name) const {
  const QString wanted = name.toCaseFolded();
  for (const auto& decl : items_) {
    if (QString::localeAwareCompare(decl->Name.toCaseFolded(), wanted) == 0) return decl.get();
  }
  return nullptr;
}

int ComparePrefix(const QString& prefix, const QString& name) {
  const qsizetype n = prefix.size();
  const qsizetype common = std::min(n, name.size());
  const QChar* p = prefix.constData();
  const QChar* q = name.constData();
  for (qsizetype k = 0; k < common; ++k) {
    if (p[k] == q[k]) continue;
    const int diff = FoldUnit(p[k].unicode()) - FoldUnit(q[k].unicode());
    if (diff != 0) return diff;
  }
  return common < n ? 1 : 0;  // a name shorter than the prefix sorts before it
}

int FindPrefixIndex(const TFunctionDeclList& list, int first, int last, const QString& prefix) {
  if (first < 0) first = 0;
  if (last >= list.Count()) last = list.Count() - 1;

  int found = -1;
  while (first <= last) {
    const int mid = first + (last - first) / 2;
    const int cmp = ComparePrefix(prefix, list.NameAt(mid));
    if (cmp < 0) {
      last = mid - 1;
    } else if (cmp > 0) {
      first = mid + 1;
    } else {
      found = mid;
      break;
    }
  }
  if (found < 0) return -1;

  // Step back to the first entry of the run that shares the prefix. Entries
  // below the search's final lower bound (first) sort before the prefix, so
  // the run starts in first..found; that range is halved rather than walked
  // entry by entry, which keeps the whole search near log2(count) probes
  // however long the run (a one-letter prefix).
  int known = found;    // begins with the prefix
  int low = first - 1;  // sorts before the prefix, or lies before the range
  while (known - low > 1) {
    const int mid = low + (known - low) / 2;
    if (ComparePrefix(prefix, list.NameAt(mid)) == 0) {
      known = mid;
    } else {
      low = mid;
    }
  }
  return known;
}
