// The function list: PHP function declarations read from funclist.txt, one
// per line ("int strlen(string str)"), kept in file order.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Type of a declaration's result, one byte.
enum class TFunctionType : std::uint8_t {
  ftUnknown = 0,
  ftArray = 1,
  ftDouble = 2,
  ftInt = 3,
  ftObject = 4,
  ftString = 5,
  ftMixed = 6,
  ftBool = 7,
  ftVoid = 8,
  ftClass = 9,
  ftResource = 10,
};

// The type of a type word, compared exactly (with case). Besides the written
// words the aliases "float", "nt", "boolean" and "booelan" are read; every
// other word, and the empty word, is ftUnknown.
TFunctionType TypeWordToType(const QString& word);
// The written word of a type ("unknown" for a value outside the table).
QString TypeToTypeWord(TFunctionType type);

class TFunctionDecl {
 public:
  virtual ~TFunctionDecl() = default;

  // The function's name exactly as the line gives it (not trimmed).
  QString Name;
  TFunctionType ReturnType = TFunctionType::ftUnknown;
  // From the first "(" inclusive to the end of the line; empty without "(".
  QString ParamText;

  // Fills the declaration from one line: type word up to the first space,
  // that one space skipped, name up to the next "(", the rest is ParamText.
  void ParseLine(const QString& line);
  // ParamText, or "(void)" when it is empty.
  QString ParamsAsText() const;
};

// Owning list of declarations, in file order.
class TFunctionDeclList {
 public:
  TFunctionDeclList() = default;
  TFunctionDeclList(const TFunctionDeclList&) = delete;
  TFunctionDeclList& operator=(const TFunctionDeclList&) = delete;
  TFunctionDeclList(TFunctionDeclList&&) = default;
  TFunctionDeclList& operator=(TFunctionDeclList&&) = default;

  // Replaces the contents with the declarations of the file (UTF-8 text,
  // lines ended by CR LF or LF, empty lines skipped). On failure the list is
  // left empty and std::runtime_error is thrown: "File not found" for a
  // missing file, "Cannot read file '<path>': <reason>" otherwise.
  void LoadFromFile(const QString& path);

  // The first declaration in list order whose Name equals name, compared
  // without regard to case by the locale-aware comparison; nullptr if none.
  TFunctionDecl* FindByName(const QString& name) const;

  int Count() const { return static_cast<int>(items_.size()); }
  // Declaration i, 0 <= i < Count(). The pointer stays valid until the list
  // is cleared, reloaded or destroyed.
  TFunctionDecl* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }

  void Add(std::unique_ptr<TFunctionDecl> decl) { items_.push_back(std::move(decl)); }
  // Parses line into a new declaration and appends it.
  TFunctionDecl* AddLine(const QString& line);
  void Clear() { items_.clear(); }

 private:
  friend int FindPrefixIndex(const TFunctionDeclList&, int, int, const QString&);
  const QString& NameAt(int index) const { return items_[static_cast<std::size_t>(index)]->Name; }

  std::vector<std::unique_ptr<TFunctionDecl>> items_;
};

// Prefix comparison of the completion list: prefix against the first
// prefix.length() characters of name, a-z folded to A-Z (so "STR" and "str"
// are both prefixes of "strlen"); a name shorter than the prefix sorts before
// it. Negative when the prefix sorts before the name, 0 when name begins with
// it, positive when it sorts after. Characters are compared in code point
// order, which for UTF-8 text is the order of its bytes.
int ComparePrefix(const QString& prefix, const QString& name);
inline bool NameHasPrefix(const QString& name, const QString& prefix) {
  return ComparePrefix(prefix, name) == 0;
}

// Index of the first declaration in first..last (inclusive) whose name
// begins with prefix, or -1: a binary search over the range, which must be
// sorted by ComparePrefix's order, then a step back to the first of the
// entries that share the prefix, never before first. The step back halves
// the part of the range below the hit instead of walking it, so the whole
// search takes about log2(count) comparisons however many names share the
// prefix. Bounds outside the list are held to it.
int FindPrefixIndex(const TFunctionDeclList& list, int first, int last, const QString& prefix);

Q_DECLARE_METATYPE(const TFunctionDecl*)
