#include "BreakpointDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmBreakpointProps::TfrmBreakpointProps(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBreakpointProps"));
  setWindowTitle(QStringLiteral("Breakpoint properties"));
  auto* column = new QVBoxLayout(this);
  lblPlace = new QLabel(this);
  lblPlace->setObjectName(QStringLiteral("lblPlace"));
  column->addWidget(lblPlace);

  auto* form = new QFormLayout();
  chkEnabled = new QCheckBox(QStringLiteral("&Enabled"), this);
  chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
  form->addRow(QString(), chkEnabled);
  edtCondition = new QLineEdit(this);
  edtCondition->setObjectName(QStringLiteral("edtCondition"));
  edtCondition->setPlaceholderText(QStringLiteral("a PHP expression, e.g. $i == 500"));
  edtCondition->setMinimumWidth(260);
  form->addRow(QStringLiteral("&Condition:"), edtCondition);
  cbxHitMode = new QComboBox(this);
  cbxHitMode->setObjectName(QStringLiteral("cbxHitMode"));
  cbxHitMode->addItems({QStringLiteral("Stop at every pass"), QStringLiteral("Stop at pass number"),
                        QStringLiteral("Stop at every Nth pass")});
  form->addRow(QStringLiteral("&Hit count:"), cbxHitMode);
  edtHitCount = new QSpinBox(this);
  edtHitCount->setObjectName(QStringLiteral("edtHitCount"));
  edtHitCount->setRange(1, 999999999);
  form->addRow(QStringLiteral("&Pass:"), edtHitCount);
  column->addLayout(form);

  auto* note = new QLabel(QStringLiteral("The condition is a PHP expression evaluated where the "
                                         "breakpoint stands; the breakpoint stops when it is true."),
                          this);
  note->setWordWrap(true);
  column->addWidget(note);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("btnsDialog"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  connect(cbxHitMode, &QComboBox::currentIndexChanged, this, [this] { UpdateHitCount(); });
  UpdateHitCount();
}

void TfrmBreakpointProps::SetBreakpoint(const QString& file, const TIDEBreakpoint& breakpoint) {
  breakpoint_ = breakpoint;
  lblPlace->setText(QStringLiteral("%1, line %2").arg(QFileInfo(file).fileName()).arg(breakpoint.Line));
  lblPlace->setToolTip(file);
  chkEnabled->setChecked(breakpoint.Enabled);
  edtCondition->setText(breakpoint.Condition);
  cbxHitMode->setCurrentIndex(breakpoint.HitCount <= 0 ? hmAlways
                              : breakpoint.EveryHit    ? hmEveryPass
                                                       : hmAtPass);
  edtHitCount->setValue(std::max(1, breakpoint.HitCount));
  UpdateHitCount();
}

TIDEBreakpoint TfrmBreakpointProps::Breakpoint() const {
  TIDEBreakpoint bp = breakpoint_;
  bp.Enabled = chkEnabled->isChecked();
  bp.Condition = edtCondition->text().trimmed();
  const int mode = cbxHitMode->currentIndex();
  bp.HitCount = mode == hmAlways ? 0 : edtHitCount->value();
  bp.EveryHit = mode == hmEveryPass;
  return bp;
}

void TfrmBreakpointProps::UpdateHitCount() {
  edtHitCount->setEnabled(cbxHitMode->currentIndex() != hmAlways);
}

bool EditBreakpointProperties(QWidget* owner, const QString& file, TIDEBreakpoint& breakpoint) {
  TfrmBreakpointProps dialog(owner);
  dialog.SetBreakpoint(file, breakpoint);
  if (dialog.exec() != QDialog::Accepted) return false;
  breakpoint = dialog.Breakpoint();
  return true;
}
