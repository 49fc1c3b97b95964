// The call stack window: one row per frame of the stopped script, innermost
// first (function, file name, line). Double-click (or Enter) on a row raises
// OnFrameActivated; the IDE then shows the frame's file at its line. The
// frames come from SetFrames at every stop and go with ClearFrames when the
// script runs on or the session ends.
#pragma once

#include <QList>

#include <functional>

#include "DockFrmBase.h"
#include "StackFrame.h"

class QMenu;
class QAction;
class QTreeWidget;

class TfrmCallStack : public TDockableFormBase {
  Q_OBJECT

 public:
  enum Column { colFunction, colFile, colLine, colCount };

  explicit TfrmCallStack(QWidget* parent = nullptr);

  // Replaces the rows: frames innermost first. omitted > 0 adds a last row
  // saying how many outer frames were left out.
  void SetFrames(const QList<TStackFrame>& frames, int omitted = 0);
  void ClearFrames();
  QList<TStackFrame> Frames() const { return frames_; }
  // The frame of the selected row; -1 when none.
  int SelectedFrame() const;
  // Selects a frame's row and raises OnFrameActivated for it.
  void ActivateFrame(int index);

  // Raised with the frame's index (0 innermost) and the frame.
  std::function<void(int index, const TStackFrame& frame)> OnFrameActivated;

  void LoadLayout(TIniFile& ini) override;
  void SaveLayout(TIniFile& ini) override;

  QTreeWidget* tvwFrames = nullptr;
  QMenu* pumFrames = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<TStackFrame> frames_;
};
