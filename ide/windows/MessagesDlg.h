// The messages window: the IDE's log, a list of at most 101 text lines,
// oldest first.
#pragma once

#include <QStringList>

#include "DockFrmBase.h"

class QListWidget;
class QMenu;
class QAction;

class TfrmMessages : public TDockableFormBase {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 101;

  explicit TfrmMessages(QWidget* parent = nullptr);

  // Appends one line (no time stamp, no splitting; a carriage return in it
  // shows as a line break within the line, and a long line wraps: the
  // whole message is seen, and is the line's tooltip); with more than 100
  // lines the oldest goes first. The list scrolls to the new line;
  // visibility does not change and nothing is selected.
  void AddMessage(const QString& text);
  // AddMessage, then the window is shown and brought forward.
  void AddMessageAndShow(const QString& text);
  void ClearMessages();
  QStringList Lines() const;
  // Copy (the pop-up menu, Ctrl+C): the selected messages, one a line, or
  // the newest when none is selected.
  void CopySelected();

  void LoadLayout(TIniFile& ini) override;

  QListWidget* lstMessages = nullptr;
  QMenu* pumMessages = nullptr;
  QAction* mniClearMessages = nullptr;
  QAction* mniCopyMessages = nullptr;
  QAction* mniDockable = nullptr;

 private:
  void mniClearMessagesClick() { ClearMessages(); }
};
