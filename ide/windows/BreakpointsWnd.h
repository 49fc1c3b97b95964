// The breakpoints window: every breakpoint of every file, open or not, one
// row each (file, line, condition, hit count, where the debugger placed
// it), the check box of the row
// enabling it. Double-click goes to the breakpoint, Delete removes it; the
// pop-up menu also opens its properties. What a row asks for goes to the
// window's commands; the rows come from ShowBreakpoints.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "Breakpoints.h"
#include "DockFrmBase.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// What the breakpoints window asks of the IDE.
class TBreakpointCommands {
 public:
  virtual ~TBreakpointCommands() = default;
  virtual void GotoBreakpoint(const QString& file, int line) = 0;
  virtual void RemoveBreakpoint(const QString& file, int line) = 0;
  virtual void SetBreakpointEnabled(const QString& file, int line, bool enabled) = 0;
  virtual void EditBreakpoint(const QString& file, int line) = 0;
};

class TfrmBreakpoints : public TDockableFormBase {
  Q_OBJECT

 public:
  enum Column { colFile, colLine, colCondition, colHitCount, colResolved, colCount };

  explicit TfrmBreakpoints(QWidget* parent = nullptr);

  void SetCommands(TBreakpointCommands* commands) { commands_ = commands; }
  // Rebuilds the rows from the list; the selected breakpoint stays selected
  // when it is still there.
  void ShowBreakpoints(const TBreakpointList& list);

  // Where the debugger of the session placed the breakpoint of a file's
  // line ("line 12", "not resolved yet"), kept while its row is shown;
  // ClearResolutions empties the column (a new session).
  void SetResolution(const QString& file, int line, const QString& text);
  void ClearResolutions();
  QString Resolution(const QString& file, int line) const;

  // The row's breakpoint: its file and line; empty and 0 for none.
  QString RowFile(int row) const;
  int RowLine(int row) const;
  int RowCount() const;

  // The commands of the selected row (nothing without a selection).
  void GotoSelected();
  void RemoveSelected();
  void EditSelected();

  // Column widths (Column<i>Width) after the base record.
  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  QTreeWidget* tvwBreakpoints = nullptr;
  QMenu* pumBreakpoints = nullptr;
  QAction* mniProperties = nullptr;
  QAction* mniDelete = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RowChanged(QTreeWidgetItem* item, int column);

  TBreakpointCommands* commands_ = nullptr;
  bool filling_ = false;
  QHash<QPair<QString, int>, QString> resolutions_;
};
