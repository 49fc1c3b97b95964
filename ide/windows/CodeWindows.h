// The code intelligence's tool window: the Outline (the symbols of the file
// in the editor as a tree, following the caret). A click in the outline goes
// there through the window's commands; the rows come from ShowSymbols. The
// usages Find usages finds are listed in the Find results window.
#pragma once

#include <QList>
#include <QString>

#include "CodeModel.h"
#include "DockFrmBase.h"
#include "LocationCommands.h"

class QTreeWidget;
class QTreeWidgetItem;

class TfrmOutline : public TDockableFormBase {
  Q_OBJECT

 public:
  explicit TfrmOutline(QWidget* parent = nullptr);

  void SetCommands(TLocationCommands* commands) { commands_ = commands; }
  // The symbols of one file: classes with their members under them,
  // functions and constants beside them, in the file's order. None
  // (nullptr) empties the tree.
  void ShowSymbols(const TFileIndexPtr& file);
  // Selects the innermost symbol whose declaration holds the byte offset.
  void FollowCaret(int offset);
  const TFileIndexPtr& File() const { return file_; }

  // The tree's rows as text, indented by depth ("class Cart", "  add(...)"),
  // and the selected row's text.
  QStringList Rows() const;
  QString SelectedRow() const;

  QTreeWidget* tvwOutline = nullptr;

 private:
  void Activated(QTreeWidgetItem* item);

  TLocationCommands* commands_ = nullptr;
  TFileIndexPtr file_;
  QList<QTreeWidgetItem*> items_;  // by symbol index
  bool following_ = false;
};
