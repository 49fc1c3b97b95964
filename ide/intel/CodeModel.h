// What the index knows of one PHP file: its declarations (TSymbol), its
// imports (TUseImport) and the places that name a class, function, constant
// or member (TReference), as one immutable TFileIndex per file.
//
// Names. A fully qualified name (Fqn) has no leading backslash:
// "Shop\Cart" for a class, "Shop\total" for a function, "Shop\LIMIT" for a
// constant; a member adds "::name" to its class ("Shop\Cart::add",
// "Shop\Cart::$items" for a property, "Shop\Cart::MAX" for a class
// constant or an enum case). PHP compares class, function and method names
// without regard to case and properties and constants with it; Key() gives
// the form compared.
//
// Types. A declared or documented type is kept resolved: class names fully
// qualified with a leading backslash, other words as written, joined by "|"
// ("\Shop\Cart|null", "int", "\Shop\Item[]"); "static" stands for the class
// of the receiver (a method returning static or $this). ClassesOfType lists
// the class names of such a type.
//
// Positions are 0-based lines and byte offsets of the file's UTF-8 text;
// columns are bytes within the line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

enum class TSymbolKind : uint8_t {
  Class,
  Interface,
  Trait,
  Enum,
  EnumCase,
  Function,
  Method,
  Property,
  ClassConstant,
  Constant
};

// "class", "interface", ..., "constant": the words of the index dump.
const char* SymbolKindWord(TSymbolKind kind);
bool IsClassLike(TSymbolKind kind);
bool IsMember(TSymbolKind kind);

enum TSymbolFlag : uint16_t {
  sfStatic = 1,
  sfAbstract = 2,
  sfPrivate = 4,
  sfProtected = 8,
  sfReadonly = 16,
  sfByRef = 32,     // function &name()
  sfPromoted = 64,  // a constructor's promoted property
  sfDefine = 128,   // define('NAME', ...)
  sfFinal = 256,
  sfVariadic = 512,  // its last parameter
};

struct TSymbol {
  TSymbolKind Kind = TSymbolKind::Class;
  uint16_t Flags = 0;
  int Parent = -1;  // the class-like symbol (index in the file) of a member
  QString Name;     // as declared; a property without its "$"
  QString Fqn;
  int Line = 0;
  int Column = 0;      // of the name
  int NameOffset = 0;  // byte offset of the name
  int Start = 0;       // byte range of the whole declaration
  int End = 0;
  // Functions and methods: "(Item $item, int $count = 1)", parameters one
  // per entry in Params; constants: " = value".
  QString Signature;
  QStringList Params;
  // The declared type: a property's, a function's result; a documented one
  // when nothing is declared.
  QString Type;
  // Class-likes: the parent class (first) and the interfaces, an
  // interface's parents, the traits used; all fully qualified.
  QStringList Extends;
  QStringList Implements;
  QStringList Traits;
  QString Doc;  // the doc comment before the declaration, as written
};

struct TUseImport {
  enum Kind : uint8_t { Class, Function, Constant };
  Kind ImportKind = Class;
  QString Alias;  // the name it is known by
  QString Fqn;
};

// A place that names something.
struct TReference {
  enum Kind : uint8_t {
    ClassName,  // new X, X::, extends, implements, types, instanceof, use
    FunctionCall,
    ConstantName,
    MethodCall,      // ->m(), ::m()
    PropertyAccess,  // ->p, ::$p
    ClassConstant,   // X::C (an enum case too)
  };
  Kind RefKind = ClassName;
  int Line = 0;
  int Column = 0;
  int Offset = 0;
  int Length = 0;
  // The name as compared (Key form): for class names, functions and
  // constants the resolved Fqn; for members the member's name. A function
  // called by an unqualified name in a namespace is Fallback: PHP looks in
  // the namespace first, then in the global one.
  QString Name;
  // Members: the class of the receiver when the file alone tells it ($this,
  // self, static, parent, X::, new X, a typed parameter or variable); empty
  // when it does not.
  QString Receiver;
  bool Fallback = false;
};

// The form of a name that PHP compares: lower case for classes, functions,
// methods; as it is for properties and constants.
QString SymbolKey(TSymbolKind kind, const QString& fqn);
QString ClassKey(const QString& fqn);
// The class names in a resolved type ("\A|null" gives "A"); "array" shapes
// "\A[]" give nothing.
QStringList ClassesOfType(const QString& type);
// The element class of an array type ("\A[]" gives "A").
QStringList ElementClassesOfType(const QString& type);

struct TSyntaxError {
  int Offset = 0;  // bytes
  int Length = 0;
  int Line = 0;
  int Column = 0;
  QString Message;
};

struct TFileIndex {
  QString Path;
  std::vector<TSymbol> Symbols;  // in the order of the text
  std::vector<TUseImport> Uses;
  std::vector<TReference> References;
  // For a quick scan by name: ReferenceHash of each reference's Name.
  std::vector<uint32_t> ReferenceHashes;
  qint64 Size = 0;
  qint64 Modified = 0;  // the file's time stamp when read, ms since the epoch
};
using TFileIndexPtr = std::shared_ptr<const TFileIndex>;

// The hash of a name's last part ("Shop\\Cart" and "cart" alike), lower case.
uint32_t ReferenceHash(const QString& name);
