// The breakpoint properties dialog: enabled, condition (a PHP expression:
// the breakpoint stops when it is true) and hit count (stop at the Nth pass,
// or at every Nth pass) of one breakpoint.
#pragma once

#include <QDialog>

#include "Breakpoints.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TfrmBreakpointProps : public QDialog {
  Q_OBJECT

 public:
  // The hit count modes of cbxHitMode, in its order.
  enum HitMode { hmAlways, hmAtPass, hmEveryPass };

  explicit TfrmBreakpointProps(QWidget* parent = nullptr);

  // Shows the breakpoint of file; Breakpoint() gives it back as edited (its
  // line and marker unchanged).
  void SetBreakpoint(const QString& file, const TIDEBreakpoint& breakpoint);
  TIDEBreakpoint Breakpoint() const;

  QLabel* lblPlace = nullptr;
  QCheckBox* chkEnabled = nullptr;
  QLineEdit* edtCondition = nullptr;
  QComboBox* cbxHitMode = nullptr;
  QSpinBox* edtHitCount = nullptr;

 private:
  void UpdateHitCount();
  TIDEBreakpoint breakpoint_;
};

// Shows the dialog modally for the breakpoint; true and breakpoint changed
// when confirmed.
bool EditBreakpointProperties(QWidget* owner, const QString& file, TIDEBreakpoint& breakpoint);
