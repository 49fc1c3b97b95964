// Variable lines into tree nodes, as the variables windows and the watches
// window show them: a line whose value is "Array" opens an array node, and
// the lines after it that are named by the array's expression, "[", key and
// "]" (compared without letter case) become its children, depth-first.
#pragma once

#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// An element's name after its array's prefix: the key without the closing
// "]". A member of an element that is an object ("0]->p" of $a[0]->p) keeps
// its member part and loses only the bracket that closes the key ("0->p").
QString VariableElementName(const QString& rest);

class TVariableTreeBuilder {
 public:
  explicit TVariableTreeBuilder(QTreeWidget* tree) : tree_(tree) {}

  // Closes every open array; the next lines go under base (nullptr: the
  // tree's top level).
  void Reset(QTreeWidgetItem* base = nullptr);
  // Opens the array of the raw name whose node is node (the base, for a
  // watch whose own value is an array).
  void OpenArray(const QString& name, QTreeWidgetItem* node);
  // One line; an empty name is ignored. The shown name loses a leading "$"
  // and, inside an array, the array's prefix and the closing "]".
  void Add(const QString& name, const QString& value);

 private:
  QTreeWidget* tree_;
  QTreeWidgetItem* base_ = nullptr;
  QStringList prefixes_;
  QTreeWidgetItem* current_ = nullptr;
};
