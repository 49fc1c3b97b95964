// The debug sessions that wait for their turn: which script, from where,
// and the user's choice for each (debug it next, let it run, end it). The
// dialog stays open beside the editor and follows the engine's list.
#pragma once

#include <QDialog>
#include <QPointer>

#include "DebugEngine.h"

class QPushButton;
class QTreeWidget;

class TfrmWaitingSessions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmWaitingSessions(TDebugEngine& engine, QWidget* parent = nullptr);

  // Shows the engine's list as it is now, keeping the selection.
  void Refresh();

  QTreeWidget* lvSessions = nullptr;
  QPushButton* btnDebugNext = nullptr;
  QPushButton* btnLetRun = nullptr;
  QPushButton* btnEnd = nullptr;

 private:
  void Act(TWaitingAction action);
  void UpdateButtons();

  QPointer<TDebugEngine> engine_;
};
