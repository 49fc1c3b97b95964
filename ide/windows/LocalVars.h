// The variables windows (local variables, automatic watches): a two-column
// tree of the variable lines of one statement's report, arrays unfolding
// into their elements.
#pragma once

#include <QStringList>

#include "DockFrmBase.h"
#include "VariableTree.h"

class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class QAction;

class TfrmLocalVars : public TDockableFormBase {
  Q_OBJECT

 public:
  explicit TfrmLocalVars(QWidget* parent = nullptr);

  // One variable line as the debug session delivers it: an array line
  // (value "Array") is followed by its elements, each named by the array's
  // expression, "[", key and "]". An empty name is ignored.
  void AddVariable(const QString& name, const QString& value);
  // Removes every node and closes every open array.
  void ClearVariables();

  // Column widths first (keys Column<i>Width), then the base record.
  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  // The prefixes of the open arrays, outermost first.
  QStringList ArrayPrefix() const { return m_builder.ArrayPrefix(); }

  QTreeWidget* tvwMain = nullptr;
  QMenu* pumVars = nullptr;
  QAction* mniDockable = nullptr;

 private:
  TVariableTreeBuilder m_builder{nullptr};
};
