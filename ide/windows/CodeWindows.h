// The code intelligence's tool windows: the Outline (the symbols of the
// file in the editor as a tree, following the caret) and the Usages (the
// places found by Find usages: file, line and the line's text). A click in
// the outline or a double-click on a usage goes there through the windows'
// commands; the rows come from ShowSymbols and ShowUsages.
#pragma once

#include <QList>
#include <QString>

#include "CodeModel.h"
#include "DockFrmBase.h"

class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// What the code windows ask of the IDE.
class TLocationCommands {
 public:
  virtual ~TLocationCommands() = default;
  // Shows a file at a 0-based line and byte column.
  virtual void GotoLocation(const QString& path, int line, int column) = 0;
};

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

// One place found.
struct TUsageRow {
  QString Path;
  int Line = 0;    // 0-based
  int Column = 0;  // bytes
  QString Text;    // the line's text
};

class TfrmUsages : public TDockableFormBase {
  Q_OBJECT

 public:
  enum Column { colFile, colLine, colText, colCount };

  explicit TfrmUsages(QWidget* parent = nullptr);

  void SetCommands(TLocationCommands* commands) { commands_ = commands; }
  // Replaces the rows; title says what was looked for ("Usages of Cart::add: 3").
  void ShowUsages(const QString& title, const QList<TUsageRow>& rows);
  int RowCount() const;
  TUsageRow Row(int row) const;
  QString Title() const;
  // The row's place (double-click and Enter).
  void GotoRow(int row);

  QTreeWidget* tvwUsages = nullptr;
  QLabel* lblTitle = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TLocationCommands* commands_ = nullptr;
  QList<TUsageRow> rows_;
};
