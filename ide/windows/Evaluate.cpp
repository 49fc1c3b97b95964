#include "Evaluate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Glyphs.h"

TfrmEvaluate::TfrmEvaluate(QWidget* owner, TEvaluator evaluator, TModifier modifier)
    : QDialog(owner), m_evaluator(std::move(evaluator)), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("frmEvaluate"));
  setWindowTitle(tr("Evaluate"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  barMain = new QToolBar(this);
  barMain->setObjectName(QStringLiteral("barMain"));
  barMain->setMovable(false);
  barMain->setIconSize(QSize(24, 24));
  barMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  btnEvaluate = new QToolButton(barMain);
  btnEvaluate->setObjectName(QStringLiteral("btnEvaluate"));
  btnEvaluate->setText(tr("E&valuate"));
  btnEvaluate->setIcon(glyphs::Evaluate());
  btnEvaluate->setAutoRaise(true);
  btnEvaluate->setMinimumSize(55, 36);
  btnEvaluate->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  barMain->addWidget(btnEvaluate);
  connect(btnEvaluate, &QToolButton::clicked, this, &TfrmEvaluate::btnEvaluateClick);
  if (m_modifier) {
    btnModify = new QToolButton(barMain);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnModify->setText(tr("&Modify"));
    btnModify->setIcon(glyphs::Evaluate());
    btnModify->setAutoRaise(true);
    btnModify->setMinimumSize(55, 36);
    btnModify->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    barMain->addWidget(btnModify);
    connect(btnModify, &QToolButton::clicked, this, &TfrmEvaluate::btnModifyClick);
  }

  pumLabels = new QMenu(this);
  pumLabels->setObjectName(QStringLiteral("pumLabels"));
  mniLabels = pumLabels->addAction(tr("Text Labels"));
  mniLabels->setObjectName(QStringLiteral("mniLabels"));
  mniLabels->setCheckable(true);
  mniLabels->setChecked(true);
  // The check mark is toggled by mniLabelsClick itself, not by the action.
  connect(mniLabels, &QAction::triggered, this, [this] {
    mniLabels->setChecked(!mniLabels->isChecked());
    mniLabelsClick();
  });
  barMain->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(barMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumLabels->popup(barMain->mapToGlobal(p)); });

  cbxExpression = new QComboBox(this);
  cbxExpression->setObjectName(QStringLiteral("cbxExpression"));
  cbxExpression->setEditable(true);
  cbxExpression->setInsertPolicy(QComboBox::NoInsert);
  // The combo box holds the focus and keeps Enter from its line edit, so both
  // are watched.
  cbxExpression->installEventFilter(this);
  cbxExpression->lineEdit()->installEventFilter(this);

  Label1 = new QLabel(tr("&Expression:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setBuddy(cbxExpression);

  memResult = new QPlainTextEdit(this);
  memResult->setObjectName(QStringLiteral("memResult"));
  memResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Label2 = new QLabel(tr("R&esult:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setBuddy(memResult);

  QLabel* newValueLabel = nullptr;
  if (m_modifier) {
    edtNewValue = new QLineEdit(this);
    edtNewValue->setObjectName(QStringLiteral("edtNewValue"));
    edtNewValue->setPlaceholderText(tr("a PHP expression: 5, 'text', [1, 2]"));
    newValueLabel = new QLabel(tr("&New value:"), this);
    newValueLabel->setBuddy(edtNewValue);
    connect(edtNewValue, &QLineEdit::returnPressed, this, &TfrmEvaluate::btnModifyClick);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(barMain);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 4, 8, 0);
  body->addWidget(Label1);
  body->addWidget(cbxExpression);
  body->addWidget(Label2);
  body->addWidget(memResult, 1);
  if (m_modifier) {
    body->addWidget(newValueLabel);
    body->addWidget(edtNewValue);
  }
  layout->addLayout(body, 1);

  resize(366, 222);
  cbxExpression->setFocus();
}

void TfrmEvaluate::btnEvaluateClick() {
  memResult->setPlainText(m_evaluator ? m_evaluator(cbxExpression->currentText()) : QString());
}

void TfrmEvaluate::btnModifyClick() {
  if (!m_modifier) return;
  memResult->setPlainText(m_modifier(cbxExpression->currentText(), edtNewValue->text()));
}

void TfrmEvaluate::mniLabelsClick() {
  mniLabels->setChecked(!mniLabels->isChecked());
  const Qt::ToolButtonStyle style =
      mniLabels->isChecked() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
  barMain->setToolButtonStyle(style);
  btnEvaluate->setToolButtonStyle(style);
  if (btnModify) btnModify->setToolButtonStyle(style);
}

bool TfrmEvaluate::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == cbxExpression || watched == cbxExpression->lineEdit()) && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      btnEvaluateClick();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void ShowEvaluateDialog(QWidget* owner, const QString& expression, TEvaluator evaluator, TModifier modifier) {
  TfrmEvaluate dialog(owner, std::move(evaluator), std::move(modifier));
  dialog.cbxExpression->setEditText(expression);
  dialog.memResult->clear();
  if (!expression.isEmpty()) dialog.btnEvaluateClick();
  dialog.exec();
}
