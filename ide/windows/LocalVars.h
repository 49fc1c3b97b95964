// The variables windows (local variables, automatic watches): a two-column
// tree of the variable lines of one statement's report, arrays unfolding
// into their elements.
//
// The lines are kept as plain nodes; a tree item is made for a top-level
// line when it arrives and for the elements of an array when the array is
// expanded, so a stop with a large array costs its lines, not its items.
// Arrays that were expanded at one stop are expanded again at the next.
// A name given again at the same stop (the automatic watches repeat what a
// statement fetches several times) is shown once: the repeated line and its
// elements are dropped.
#pragma once

#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

#include "DockFrmBase.h"

class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class QAction;

class TfrmLocalVars : public TDockableFormBase {
  Q_OBJECT

 public:
  explicit TfrmLocalVars(QWidget* parent = nullptr);
  ~TfrmLocalVars() override;

  // One variable line as the debug session delivers it: an array line
  // (value "Array") is followed by its elements, each named by the array's
  // expression, "[", key and "]". An empty name is ignored.
  void AddVariable(const QString& name, const QString& value);
  // A line of the $this report: shown like AddVariable's, above the other
  // top-level lines (after the earlier $this lines). A "$this" without a
  // value (outside any object) is ignored.
  void AddThisVariable(const QString& name, const QString& value);
  // Removes every node and closes every open array.
  void ClearVariables();

  // Column widths first (keys Column<i>Width), then the base record.
  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  // The prefixes of the open arrays, outermost first.
  QStringList ArrayPrefix() const { return m_arrayPrefix; }

  QTreeWidget* tvwMain = nullptr;
  QMenu* pumVars = nullptr;
  QAction* mniDockable = nullptr;

 private:
  struct TNode;

  void Add(const QString& name, const QString& value, bool isThis);
  QTreeWidgetItem* MakeItem(TNode& node);
  void Populate(QTreeWidgetItem* item);
  void Collapsed(QTreeWidgetItem* item);

  QStringList m_arrayPrefix;
  std::vector<TNode*> m_openNodes;  // the open arrays' nodes, outermost first
  std::vector<std::unique_ptr<TNode>> m_roots;
  QSet<QString> m_rootNames;  // raw names of the top-level lines
  QString m_skipPrefix;       // elements of a repeated array being dropped
  QSet<QString> m_expanded;   // lower-case names of the expanded arrays
  int m_thisRows = 0;
  qsizetype m_nodeCount = 0;
};
