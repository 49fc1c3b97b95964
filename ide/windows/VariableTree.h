// Variable lines into tree nodes, as the variables windows and the watches
// window show them: a line whose value is "Array" opens an array node, and
// the lines after it that are named by the array's expression, "[", key and
// "]" (compared without letter case) become its children, depth-first.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The item data role of a row's expression (the line's raw name) in the
// trees TVariableTreeBuilder makes.
constexpr int kExpressionRole = Qt::UserRole + 1;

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

// Editing values in a variables tree (column 1): a double-click on a value,
// or F2 on a row, opens the value for editing; Enter hands the text to
// OnSetValue with the row's expression, and the value shown stays until the
// debugger's answer replaces it. Escape, an empty or an unchanged text does
// nothing. A row whose expression is empty (the "..." row, $this itself)
// has no value to edit.
class TValueEditing : public QObject {
  Q_OBJECT

 public:
  TValueEditing(QTreeWidget* tree, std::function<QString(const QTreeWidgetItem*)> expressionOf);

  std::function<void(const QString& expression, const QString& value)> OnSetValue;
  // Opens a row's value for editing; false for a row that has none.
  bool Edit(QTreeWidgetItem* item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed(QTreeWidgetItem* item, int column);

  QTreeWidget* tree_;
  std::function<QString(const QTreeWidgetItem*)> expressionOf_;
  QTreeWidgetItem* editing_ = nullptr;  // the row being edited, while its editor is open
  QString shown_;                       // its value as shown before
};
