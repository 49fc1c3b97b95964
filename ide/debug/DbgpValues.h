// DBGp properties as the variables and watches windows take them: one
// (name, value) line per value, depth-first, in the shape the line
// protocol's reports have (VariableTree.h):
//   - a value's text is what echo prints, as the monitor gives it: a
//     string's own text, numbers as written, true "1", false and null "",
//     "Array", "Object", "Resource id #N"; an uninitialized variable has
//     no line;
//   - an array's elements follow it, named "$a[0]" and "$a[\"key\"]";
//     an object's members follow it as "$o->name" ("$o::name" for a
//     static one);
//   - where the engine left elements out (a page not fetched yet, a level
//     below the fetched depth) a line "..." follows the last element
//     fetched, its value saying how many are left; the window puts it
//     under the array it cuts.
// Pages fetched later are merged into the property they belong to
// (MergePage), so a stop's report can be given again with them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <vector>

#include "DbgpMessage.h"
#include "DebugValue.h"

namespace dbgp {

using TLines = QList<QPair<QString, QString>>;

QString ValueText(const TProperty& property);
bool IsShown(const TProperty& property);
bool IsArray(const TProperty& property);
bool IsObject(const TProperty& property);

// The expression of a child of the property reached by `parent`.
QString ChildExpression(const QString& parent, const TProperty& property, const TProperty& child);

// The lines of a property reached by `expression` and of everything fetched
// below it.
void AppendLines(const TProperty& property, const QString& expression, TLines& out);

// The text of the "..." line: how many elements are left out.
QString LeftOutText(int shown, int total);

// Values by pages (DebugValue.h): a property as one value, reached by
// `expression` in `frame`: its text as the windows show a value by pages (a
// string between double quotes, "Array (N elements)", "Object (Class)",
// false, true, null, a number, "Resource id #N") and how many members it
// has (the engine counts an object's too).
TDebugValue DebugValueOf(const TProperty& property, const QString& expression, int frame);
// A property_get answer for page `page` of `of`'s members; the members
// shown (uninitialized ones are not) and how many follow the page.
TValuePage MemberPageOf(const TDebugValue& of, int page, const TProperty& answer);

// The kind of an error as TDebugEngine::ErrorKindOf gives it, from the
// type an "error" notification names ("Fatal error", "Warning", ...).
std::uint8_t ErrorKindOfType(const QString& type);

// The variable names a PHP statement reads, in order, each once ("$a",
// "$this"): a statement's automatic watches. Names in single-quoted
// strings and comments are not taken.
QList<QString> StatementVariables(const QString& statement);

}  // namespace dbgp
