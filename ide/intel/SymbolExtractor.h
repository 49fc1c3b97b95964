// The index's view of one parsed file: its declarations, imports and
// references, and its syntax errors. Pure functions of a tree and its text.
//
// What is declared:
// - classes, interfaces, traits and enums with a name (anonymous classes are
//   not: they cannot be named elsewhere), with their members: methods,
//   properties (a constructor's promoted parameters too), class constants
//   and enum cases;
// - functions, wherever they stand (inside an if or another function: PHP
//   declares them when that code runs), but not closures or arrow functions;
// - constants of `const` statements and of define() calls whose name is a
//   plain string.
// A part of the file the parser could not make sense of (an unclosed brace
// while typing) is still walked: what it could parse inside is declared.
//
// References are what the file alone can tell: see TReference. A member's
// receiver is known for $this, self, static, parent, a named class, new X,
// and variables typed by a parameter, a catch, `$v = new X`, an instanceof
// check or an @var comment, and $this->property of a property declared with
// a type in the same class.
#pragma once

#include <QByteArray>
#include <QList>

#include "CodeModel.h"
#include "PhpTree.h"

TFileIndex ExtractFileIndex(const TPhpTree& tree, const QByteArray& text, const QString& path);

// The parser's error and missing nodes, in text order, at most `limit`.
// A missing node is reported where it should be ("Missing ;"); an error
// node over its bytes ("Syntax error" followed by what the parser saw).
QList<TSyntaxError> CollectSyntaxErrors(TSNode root, const QByteArray& text, int limit);

// A doc comment's type for a tag: "@var Cart $c" gives "Cart" for @var (and
// for "$c" when varName is given, or any when it is empty); empty when none.
QString DocTagType(const QString& doc, const QString& tag, const QString& varName = QString());

// A type as written (a declared type node's text or a doc comment's word)
// resolved as CodeModel.h keeps types; self becomes selfClass, parent
// parentClass; static and $this stay "static" (the receiver's class).
struct TNameScope;
QString ResolveTypeText(const QString& written, const TNameScope& scope, const QString& selfClass,
                        const QString& parentClass);
