// How PHP resolves a name written in a file: the namespace it stands in
// and the `use` imports of that namespace. Pure functions and a plain value,
// shared by the extraction of a file and the queries at a caret.
//
//   Class names: "\A\B" is A\B; "A\B" takes the import of A when there is
//   one, else the namespace's prefix; "B" takes its import, else the
//   namespace's prefix; "namespace\B" is always the namespace's. self,
//   static and parent are not names of classes (ResolveClass gives them
//   back in lower case). Function and constant names take their own
//   imports (use function, use const) for an unqualified name and fall back
//   to the global name at run time (Fallback).
#pragma once

#include <QHash>
#include <QString>

#include <tree_sitter/api.h>

class QByteArray;

struct TNameScope {
  QString Namespace;                  // "" for the global one
  QHash<QString, QString> Classes;    // lower-case alias -> Fqn
  QHash<QString, QString> Functions;  // lower-case alias -> Fqn
  QHash<QString, QString> Constants;  // alias -> Fqn

  QString Qualify(const QString& shortName) const;
  QString ResolveClass(const QString& written) const;
  // Gives the namespaced candidate; fallback is set when PHP would try the
  // global name next.
  QString ResolveFunction(const QString& written, bool* fallback) const;
  QString ResolveConstant(const QString& written, bool* fallback) const;
};

// The words that are types but no class names: int, string, self, ...
bool IsBuiltinTypeWord(const QString& lowerWord);
// self, static, parent.
bool IsRelativeClassWord(const QString& lowerWord);

// The scope at a byte offset of a parsed file: its namespace and the imports
// above the offset within that namespace.
TNameScope NameScopeAt(TSNode root, const QByteArray& text, uint32_t offset);
// Adds the imports of one use declaration to a scope; calls found for each
// class import's name node (a usage of that class) when given.
struct TUseImport;
void AddUseDeclaration(TNameScope& scope, TSNode declaration, const QByteArray& text,
                       QList<TUseImport>* imports = nullptr);
