// The watches window: expressions the user keeps an eye on, one top-level
// row each (expression, value), an array's elements as its children like
// the variables windows show them. Insert asks for a new expression
// (OnInsertWatch), Delete removes the selected one. The values come from
// ShowValues at every stop and are emptied by ClearValues.
//
// The expressions are part of the window's section of the desktop file:
// WatchCount, then Watch0, Watch1, ... after the layout record.
#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

#include "DockFrmBase.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TValueEditing;

class TfrmWatches : public TDockableFormBase {
  Q_OBJECT

 public:
  // The lines of one evaluation's answer, in the monitor's order: the
  // expression's own line first, then its elements. Empty: no answer.
  using TWatchLines = QList<QPair<QString, QString>>;
  using TEvaluator = std::function<TWatchLines(const QString& expression)>;

  static constexpr int kMaxWatches = 1000;

  explicit TfrmWatches(QWidget* parent = nullptr);

  QStringList Expressions() const { return expressions_; }
  // Replaces the expressions (blank ones dropped, each kept once); values
  // empty.
  void SetExpressions(const QStringList& expressions);
  // Appends an expression (trimmed, one line); false for an empty one, one
  // already watched, or past kMaxWatches.
  bool AddWatch(const QString& expression);
  void RemoveWatch(int index);
  void RemoveSelected();
  int SelectedWatch() const;

  // Evaluates every expression and shows the answers; expanded rows stay
  // expanded.
  void ShowValues(const TEvaluator& evaluate);
  // Every value emptied; the expressions stay.
  void ClearValues();
  // The value shown for a watch.
  QString ValueText(int index) const;

  // Raised by Insert and the pop-up's "Add watch...".
  std::function<void()> OnInsertWatch;
  // Values are edited in place (TValueEditing, VariableTree.h): a watch's
  // row by its expression, an element's by the line's name. Raised with the
  // text entered.
  std::function<void(const QString& expression, const QString& value)> OnSetValue;
  // Opens a row's value for editing (double-click on the value, F2).
  bool EditValue(QTreeWidgetItem* item);

  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  QTreeWidget* tvwWatches = nullptr;
  QMenu* pumWatches = nullptr;
  QAction* mniAddWatch = nullptr;
  QAction* mniRemoveWatch = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild();

  QStringList expressions_;
  TValueEditing* editing_ = nullptr;
};
