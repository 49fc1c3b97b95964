// The index of a project: one TFileIndex per file and the tables that find
// a symbol by name, a class's members (with what it inherits) and the usages
// of a symbol. Safe to use from several threads: the indexer's threads put
// files in while the window's thread asks (a readers-writer lock; putting a
// file in holds it for the file's table entries only, never for parsing).
//
// Results refer to their file's index (TSymbolRef keeps it alive), so they
// stay valid while the file is indexed again.
//
// Inheritance: a class's members are its own, then those of its traits, its
// parent class and its ancestors', then its interfaces'; the first of a name
// wins. Cycles in a broken hierarchy end the walk.
//
// Usages of a member: the references to the member's name whose receiver
// is the member's class, one of its ancestors or descendants; and those
// whose receiver the file could not tell, when no class outside that family
// has a member of that name (otherwise they would be guesses).
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <shared_mutex>

#include "CodeModel.h"

struct TSymbolRef {
  TFileIndexPtr File;
  int Index = -1;
  const TSymbol& Symbol() const { return File->Symbols[size_t(Index)]; }
  bool IsNull() const { return !File; }
  friend bool operator==(const TSymbolRef& a, const TSymbolRef& b) {
    return a.File == b.File && a.Index == b.Index;
  }
};

struct TUsage {
  QString Path;
  int Line = 0;    // 0-based
  int Column = 0;  // bytes
  int Offset = 0;
  int Length = 0;
};

enum class TMemberKind { Method, Property, Constant };  // Constant: class constants and enum cases

class TProjectIndex {
 public:
  TProjectIndex() = default;
  TProjectIndex(const TProjectIndex&) = delete;
  TProjectIndex& operator=(const TProjectIndex&) = delete;

  // Adds a file's index or replaces the one of the same path.
  void Put(TFileIndexPtr file);
  void Remove(const QString& path);
  void Clear();

  TFileIndexPtr File(const QString& path) const;
  int FileCount() const;
  QStringList Paths() const;
  // Runs fn over every file's index (under the read lock: fn must not call
  // back into the index).
  void ForEachFile(const std::function<void(const TFileIndex&)>& fn) const;

  QList<TSymbolRef> FindClass(const QString& fqn) const;
  QList<TSymbolRef> FindFunction(const QString& fqn) const;
  QList<TSymbolRef> FindConstant(const QString& fqn) const;
  // A member of a class or the nearest that it inherits; candidates of the
  // same class in several files all come.
  QList<TSymbolRef> FindMember(const QString& classFqn, const QString& name, TMemberKind kind) const;
  // Every member visible on the class, the nearest declaration of each name.
  QList<TSymbolRef> Members(const QString& classFqn) const;
  // Classes, functions and constants whose short name begins with prefix
  // (without regard to case), at most limit, in name order.
  QList<TSymbolRef> WithPrefix(const QString& prefix, int limit) const;
  // Every symbol whose name contains text (its Fqn, when text has "::" or
  // a backslash), without regard to case, the names that begin with it
  // first, at most limit.
  QList<TSymbolRef> Search(const QString& text, int limit) const;

  // The ancestors of a class (parents, interfaces, traits), nearest first.
  QStringList Ancestors(const QString& classFqn) const;
  // Its descendants: classes that extend, implement or use it, transitively.
  QStringList Descendants(const QString& classFqn) const;

  QList<TUsage> Usages(const TSymbolRef& symbol) const;

 private:
  static QString KeyOf(const TSymbol& symbol);
  void Unlink(const TFileIndexPtr& file);
  void Link(const TFileIndexPtr& file);
  QList<TSymbolRef> Lookup(const QString& key) const;
  QStringList AncestorsLocked(const QString& classFqn) const;
  QStringList DescendantsLocked(const QString& classFqn) const;
  QList<TSymbolRef> FindMemberLocked(const QString& classFqn, const QString& name, TMemberKind kind) const;

  mutable std::shared_mutex mutex_;
  QHash<QString, TFileIndexPtr> files_;
  QHash<QString, QList<TSymbolRef>> byKey_;         // KeyOf
  QMap<QString, QList<TSymbolRef>> topLevelNames_;  // lower-case short names of classes, functions, constants
  QHash<QString, QList<TSymbolRef>> membersByName_;  // kind letter + member key
  QHash<QString, QStringList> childrenOf_;  // lower-case class Fqn -> classes that extend, implement, use it
};
