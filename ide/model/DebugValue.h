// Values as the variables windows show them, for a debugger that gives a
// stop's variables by their top level and the members of each value when
// they are asked for, a page at a time (TDebugCapability::PagedValues).
// Whatever protocol the engine speaks, a value names itself by the PHP
// expression that reads it and the frame it was read in; a window hands
// the value back to ask for its members.
#pragma once

#include <QList>
#include <QString>

struct TDebugValue {
  QString Expression;  // "$cart", "$cart->items[0]", "$this"
  QString Value;       // the text shown: "\"apple\"", "Array (3 elements)", "Object (Cart)", "false"
  qint64 Members = 0;  // how many members it has; -1: some (counted when they are fetched)
  int Frame = 0;       // the frame of the call stack it was read in, 0 innermost
};

// One page of a value's members, in their order.
struct TValuePage {
  TDebugValue Of;  // the value asked about (its Expression and Frame)
  int Page = 0;    // 0 first
  QList<TDebugValue> Members;
  qint64 Remaining = 0;  // members after this page
};

// Where a stop's variable belongs: the function's locals (or a file's
// top-level code's variables), the frame's object, the automatic watches.
enum class TVariableScope { Local, This, Auto };
