// What the editor asks of the code at a caret: where a name is defined,
// which symbol it is (for its usages), what may be typed there
// (completion) and which parameters the call around it takes. Pure
// functions of one parsed text and the project's index; no widgets.
//
// Offsets are bytes of the text. Results give places as files, 0-based
// lines and byte columns.
//
// Types. A member's class comes from a simple inference over the file and
// the index: $this, self, static and parent; new X; a parameter's declared
// type or its @param; a variable's last assignment above the caret (from
// new X, a call whose function or method declares or documents its return
// type, a typed property, another variable), its @var comment, a foreach
// over an array of X[] documented or declared, a catch, and an instanceof
// check of an if around the caret or an assert() above it; a property's
// declared type or @var; chains of these ($a->b()->c). Nothing is run or
// guessed beyond that: a name whose class is not known this way has no
// definition.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "PhpTree.h"
#include "ProjectIndex.h"

struct TCodeLocation {
  QString Path;
  int Line = 0;
  int Column = 0;  // bytes
  // What is there: "Shop\Cart::add(Item $item)", for a list of candidates.
  QString Label;
};

// One parsed text: the open file.
struct TCodeDocument {
  const TPhpTree& Tree;
  const QByteArray& Text;
  QString Path;
};

struct TCompletionItem {
  enum Kind : uint8_t {
    Class,
    Interface,
    Trait,
    Enum,
    Function,
    Method,
    Property,
    Constant,
    Variable,
    Keyword
  };
  Kind ItemKind = Function;
  QString Text;    // what is inserted
  QString Detail;  // the signature or type shown beside it
  bool Callable = false;
};

struct TCompletion {
  enum Context : uint8_t {
    Words,      // Ctrl+Space on a word: classes, functions, constants (and the built-in list)
    Members,    // after -> or ?->
    Static,     // after ::
    Variables,  // after $
    NewClass,   // after new
    Qualified,  // a name with a backslash
  };
  Context At = Words;
  QString Prefix;                // the part of the name typed before the caret
  int PrefixStart = 0;           // byte offset where the typed part begins
  QList<TCompletionItem> Items;  // in name order
};

struct TParamHint {
  QString Name;        // "Cart::add"
  QStringList Params;  // "Item $item", "int $count = 1"
  QString ReturnType;  // as declared, may be empty
  int Active = 0;      // the parameter the caret is in (0-based)
  bool Variadic = false;
};

class TCodeQueries {
 public:
  explicit TCodeQueries(const TProjectIndex& index) : index_(index) {}

  // Where the name at offset is declared; several candidates when the index
  // has several; none when it is unknown. A declaration's own name gives
  // itself; a variable gives the place it was first assigned or declared.
  QList<TCodeLocation> DefinitionAt(const TCodeDocument& doc, uint32_t offset) const;
  // The project's symbols that the name at offset refers to (a
  // declaration's name gives the declared symbol).
  QList<TSymbolRef> SymbolsAt(const TCodeDocument& doc, uint32_t offset) const;
  // Completion at the caret (offset just after what was typed).
  TCompletion CompleteAt(const TCodeDocument& doc, uint32_t offset, int limit = 500) const;
  // The parameters of the call whose brackets hold the caret.
  std::optional<TParamHint> ParamHintAt(const TCodeDocument& doc, uint32_t offset) const;

  // The resolved type (CodeModel.h) of an expression node.
  QString TypeOf(const TCodeDocument& doc, TSNode expression) const;

  static TCodeLocation LocationOf(const TSymbolRef& ref);
  static QString LabelOf(const TSymbol& symbol);

 private:
  QString TypeOf(const TCodeDocument& doc, TSNode expression, int depth) const;
  QString VariableType(const TCodeDocument& doc, TSNode variable, int depth) const;
  QString EnclosingClass(const TCodeDocument& doc, TSNode node, bool parent = false) const;
  QString MemberType(const QString& type, const QString& name, TMemberKind kind) const;
  QList<TSymbolRef> ResolveName(const TCodeDocument& doc, TSNode name) const;
  QList<TSymbolRef> MembersOfType(const QString& type, const QString& name, TMemberKind kind) const;
  QString ClassNameAt(const TCodeDocument& doc, TSNode nameNode) const;
  void AddMembers(TCompletion& completion, const QString& type, bool statics, const QString& from,
                  int limit) const;
  void AddVariables(TCompletion& completion, const TCodeDocument& doc, uint32_t offset) const;
  std::optional<TCodeLocation> VariableDefinition(const TCodeDocument& doc, TSNode variable) const;
  TSNode ReceiverBefore(const TCodeDocument& doc, uint32_t operatorStart) const;
  static TSSymbol Kind(const char* name);
  // The function (or constant) a name node names, with PHP's fallback to
  // the global name.
  QList<TSymbolRef> FindGlobal(const TCodeDocument& doc, TSNode name, bool function) const;
  QList<TSymbolRef> CalleeByText(const TCodeDocument& doc, uint32_t nameEnd) const;

  const TProjectIndex& index_;
};
