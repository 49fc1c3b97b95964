// The tab row's accessible interface, as QTabBar has one: a page tab list
// (named by the bar's accessible name) whose children are its tabs, then its
// two scroll buttons. A tab is a page tab named after its text (followed
// by ", modified" while its file has unsaved changes), described by its tool tip
// (the file's path), selected while it is the current one, focused while
// it is and the bar has the focus. Its actions: Press makes it current,
// SetFocus makes it current and gives the bar the focus (so assistive
// technology can walk the row with the arrow keys; the bar is no tab stop).
//
// Events: the bar calls the notifications below as tabs come and go, as a
// caption or a description changes, as the current tab changes (selection
// of the old and the new tab; focus too while the bar has the focus) and as
// the bar takes the focus. Each does nothing while no assistive technology
// listens.
//
// A tab's interface lives from its first use to the tab's removal or the
// bar's end; it knows its tab by the tab's id, so indexes may move.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

class TEditorTabBar;

class TEditorTabBarAccessible : public QAccessibleWidget {
 public:
  explicit TEditorTabBarAccessible(TEditorTabBar* bar);
  ~TEditorTabBarAccessible() override;
  TEditorTabBarAccessible(const TEditorTabBarAccessible&) = delete;
  TEditorTabBarAccessible& operator=(const TEditorTabBarAccessible&) = delete;

  // Makes the interface of every TEditorTabBar this class (once per process).
  static void Install();

  static void TabAdded(TEditorTabBar* bar, int index);
  // Before the tab goes.
  static void TabRemoving(TEditorTabBar* bar, int index);
  static void TabNameChanged(TEditorTabBar* bar, int index);
  static void TabDescriptionChanged(TEditorTabBar* bar, int index);
  // After the current index changed from previous (-1: none).
  static void CurrentChanged(TEditorTabBar* bar, int previous);
  static void FocusEntered(TEditorTabBar* bar);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  TEditorTabBar* Bar() const;
  // The interface of the tab at index, made on first use; nullptr for an
  // invalid index.
  QAccessibleInterface* Tab(int index) const;
  // Deletes the interface of the tab at index, if it has one.
  void Forget(int index);
  static void Notify(TEditorTabBar* bar, QAccessible::Event type, int index);

  mutable QHash<quint64, QAccessible::Id> tabs_;  // tab id -> its interface
};
