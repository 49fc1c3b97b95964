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
// elements are dropped. The line that ends members a report left out
// (named "...") goes under the innermost open array.
//
// A report between BeginVariables and EndVariables replaces the lines shown
// and keeps what did not change: while its lines come in the order of the
// lines shown, each is only compared with the one it replaces (a new value
// of a line that is not an array, nor becomes one, is written into its
// node and item). From the first line that differs otherwise (another name,
// an array that is no longer one) the lines shown from there on are removed
// and the rest of the report is added anew; EndVariables removes the lines
// shown that the report did not reach. A stop whose values are the same as
// the last one's makes no node and no item.
#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "DockFrmBase.h"

class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class QAction;
class TValueEditing;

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
  // Removes every node and closes every open array; the memory of a large
  // tree goes back to the system.
  void ClearVariables();
  // A report that replaces the lines shown begins, and ends (see above).
  // Lines added without BeginVariables go after the lines shown.
  void BeginVariables();
  void EndVariables();

  // Column widths first (keys Column<i>Width), then the base record.
  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  // The prefixes of the open arrays, outermost first.
  QStringList ArrayPrefix() const { return m_arrayPrefix; }

  // Values are edited in place (TValueEditing, VariableTree.h); the row's
  // expression is the variable line's name. Raised with the text entered.
  std::function<void(const QString& expression, const QString& value)> OnSetValue;
  // Opens a row's value for editing (double-click on the value, F2).
  bool EditValue(QTreeWidgetItem* item);
  // The line named expression (and its elements) as the debugger now gives
  // it: the report shown is given again with these lines in its place, so
  // what did not change keeps its items. False when no line has that name.
  bool ReplaceValue(const QString& expression, const QList<QPair<QString, QString>>& lines);

  QTreeWidget* tvwMain = nullptr;
  QMenu* pumVars = nullptr;
  QAction* mniDockable = nullptr;

 private:
  struct TNode;

  void Add(const QString& name, const QString& value, bool isThis);
  // While a report replaces the lines shown: whether the line is the one
  // it replaces (its new value written in); false ends the comparing.
  bool Matches(const QString& name, const QString& value, bool isThis);
  void AddNode(const QString& name, const QString& value, bool isThis);
  // Removes the lines from the index'th on and opens the arrays (and the
  // dropping) as they were after the line before it.
  void TruncateLines(std::size_t index);
  void RemoveLastLine();
  void ClearTree();
  QTreeWidgetItem* MakeItem(TNode& node);
  void Populate(QTreeWidgetItem* item);
  void Collapsed(QTreeWidgetItem* item);
  void InstallValueEditing();

  QStringList m_arrayPrefix;
  std::vector<TNode*> m_openNodes;  // the open arrays' nodes, outermost first
  std::vector<std::unique_ptr<TNode>> m_roots;
  std::vector<std::unique_ptr<TNode>> m_dropped;  // repeated lines, in order
  std::vector<TNode*> m_lines;                    // every line in order, dropped ones too
  bool m_comparing = false;                       // a report compares its lines
  std::size_t m_compared = 0;                     // lines of it that matched
  QSet<QString> m_rootNames;                      // raw names of the top-level lines
  QString m_skipPrefix;                           // elements of a repeated array being dropped
  QSet<QString> m_expanded;                       // lower-case names of the expanded arrays
  int m_thisRows = 0;
  bool m_trimWanted = false;  // a large tree was held since the last clearing
  TValueEditing* m_editing = nullptr;
};
