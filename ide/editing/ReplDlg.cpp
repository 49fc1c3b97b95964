/*
 * Adds the replace controls to layouts that the base constructor must already have built. The
 * click and rejection handlers keep replaceAll_ in step with how the dialog was last closed, while
 * the other getters read the controls directly.
 */
#include "ReplDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TReplaceDialog::TReplaceDialog(QWidget* parent)
    : TSearchDialogBase(QStringLiteral("Find and Replace"), 322, 247, parent) {
  setObjectName(QStringLiteral("ReplaceDialog"));

  auto* replaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
  cbxReplaceText = new QComboBox(this);
  cbxReplaceText->setObjectName(QStringLiteral("cbxReplaceText"));
  cbxReplaceText->setEditable(true);
  cbxReplaceText->setInsertPolicy(QComboBox::NoInsert);
  replaceLabel->setBuddy(cbxReplaceText);
  textRows_->addWidget(replaceLabel, 1, 0);
  textRows_->addWidget(cbxReplaceText, 1, 1);

  chkPrompt = new QCheckBox(QStringLiteral("Prompt on replace"), this);
  chkPrompt->setObjectName(QStringLiteral("chkPrompt"));
  // After the three search options, before the column's closing stretch.
  optionsColumn_->insertWidget(optionsColumn_->count() - 1, chkPrompt);

  btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
  btnReplaceAll->setObjectName(QStringLiteral("btnReplaceAll"));
  // Push buttons in a dialog are auto-default; without this, Enter would press Replace All while
  // it has the focus.
  btnReplaceAll->setAutoDefault(false);
  buttonRow_->insertWidget(buttonRow_->indexOf(btnOK) + 1, btnReplaceAll);
  // The flag outlives a closing, so OK must clear what an earlier Replace All left.
  connect(btnOK, &QPushButton::clicked, this, [this] { replaceAll_ = false; });
  connect(btnCancel, &QPushButton::clicked, this, [this] { replaceAll_ = false; });
  connect(btnReplaceAll, &QPushButton::clicked, this, [this] {
    // Set before accept(), because slots run by its signals may already read the flag.
    replaceAll_ = true;
    accept();
  });
  // Escape rejects the dialog without a click on Cancel.
  connect(this, &QDialog::rejected, this, [this] { replaceAll_ = false; });

  setTabOrder(cbxFind, cbxReplaceText);
  setTabOrder(chkWholeWord, chkPrompt);
  FixSize();
}

QString TReplaceDialog::ReplaceText() const { return cbxReplaceText->currentText(); }

bool TReplaceDialog::PromptOnReplace() const { return chkPrompt->isChecked(); }
