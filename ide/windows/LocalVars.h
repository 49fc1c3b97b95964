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
//
// Values by pages (an engine with PagedValues): AddValue gives a stop's
// top-level lines, each with how many members it has. A value with members
// shows an expander; expanding it asks for its first page of members
// (OnMembersWanted), which AddMembers puts under it, each member again
// with its expander; a page with more after it ends with a row "..." that
// asks for the next page when it is expanded or activated. A value the
// next stop reports again keeps its row and, when it was open, asks for
// its members afresh; values opened at one stop open again at the next.
#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "DebugValue.h"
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
  // A top-level value of an engine with values by pages (isThis: the
  // frame's object, shown as one row after the variables; ignored when it
  // is no object).
  void AddValue(const TDebugValue& value, bool isThis);
  // A page of members asked for; a page that no row waits for is dropped.
  void AddMembers(const TValuePage& page);
  // Asks the engine for a page of a value's members; false when it could
  // not ask (the row can ask again).
  std::function<bool(const TDebugValue& value, int page)> OnMembersWanted;
  // How many pages the rows shown have asked for and not got yet.
  int PagesAwaited() const { return m_pagesAwaited; }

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
  // The Name column keeps its share of the width when the window is
  // resized (the Value column takes the rest).
  QMenu* pumVars = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  void Activated(QTreeWidgetItem* item);
  // Values by pages: whether the line is the one it replaces; the row of a
  // value by its expression; asking for a row's next page; a row's members
  // dropped.
  bool MatchesValue(const TDebugValue& value, bool isThis);
  TNode* FindValue(const QString& expression) const;
  void FetchMembers(TNode& node);
  void DropMembers(TNode& node);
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
  int m_pagesAwaited = 0;
  bool m_trimWanted = false;  // a large tree was held since the last clearing
  TValueEditing* m_editing = nullptr;
};
