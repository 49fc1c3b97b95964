#include "FindInFilesDlg.h"

#include "SearchControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int kHistory = 16;  // texts kept in each list
const QString kChooseFolderTitle = QStringLiteral("Search in folder");

// A text with the list of the last ones entered.
QComboBox* NewTextCombo(const char* name, QWidget* parent) {
  QComboBox* combo = NewSearchCombo(name, parent);
  combo->setMaxCount(kHistory);
  combo->setMinimumWidth(260);
  return combo;
}

}  // namespace

TFindInFilesDialog::TFindInFilesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FindInFilesDialog"));
  cbxFind = NewTextCombo("cbxFind", this);
  cbxReplace = NewTextCombo("cbxReplace", this);
  lblReplace = new QLabel(QStringLiteral("Replace with:"), this);
  lblReplace->setBuddy(cbxReplace);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  chkCaseSensitive = NewSearchCheck("chkCaseSensitive", QStringLiteral("&Case sensitive"), options);
  chkWholeWord = NewSearchCheck("chkWholeWord", QStringLiteral("&Whole words only"), options);
  chkRegularExpressions =
      NewSearchCheck("chkRegularExpressions", QStringLiteral("&Regular expressions"), options);
  auto* optionsColumn = new QVBoxLayout(options);
  optionsColumn->addWidget(chkCaseSensitive);
  optionsColumn->addWidget(chkWholeWord);
  optionsColumn->addWidget(chkRegularExpressions);

  auto* where = new QGroupBox(QStringLiteral("Where"), this);
  rbProject = new QRadioButton(QStringLiteral("In the &project's files"), where);
  rbProject->setObjectName(QStringLiteral("rbProject"));
  rbFolder = new QRadioButton(QStringLiteral("In a f&older and its subfolders:"), where);
  rbFolder->setObjectName(QStringLiteral("rbFolder"));
  rbFolder->setChecked(true);
  edtFolder = new QLineEdit(where);
  edtFolder->setObjectName(QStringLiteral("edtFolder"));
  btnBrowse = new QPushButton(QStringLiteral("&Browse..."), where);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnBrowse->setAutoDefault(false);
  edtNamePatterns = new QLineEdit(where);
  edtNamePatterns->setObjectName(QStringLiteral("edtNamePatterns"));
  edtNamePatterns->setPlaceholderText(QStringLiteral("*.php; *.inc (empty: every file)"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(edtFolder, 1);
  folderRow->addWidget(btnBrowse);
  auto* namesLabel = new QLabel(QStringLiteral("File &names:"), where);
  namesLabel->setBuddy(edtNamePatterns);
  auto* whereColumn = new QVBoxLayout(where);
  whereColumn->addWidget(rbProject);
  whereColumn->addWidget(rbFolder);
  whereColumn->addLayout(folderRow);
  auto* namesRow = new QHBoxLayout;
  namesRow->addWidget(namesLabel);
  namesRow->addWidget(edtNamePatterns, 1);
  whereColumn->addLayout(namesRow);
  connect(rbFolder, &QRadioButton::toggled, this, [this](bool on) {
    edtFolder->setEnabled(on);
    btnBrowse->setEnabled(on);
  });
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    const QString folder = ChooseFolder
                               ? ChooseFolder(Folder())
                               : QFileDialog::getExistingDirectory(this, kChooseFolderTitle, Folder());
    if (!folder.isEmpty()) edtFolder->setText(folder);
  });

  NewSearchButtons(this, QStringLiteral("Find"), btnOK, btnCancel);

  auto* texts = new QFormLayout;
  auto* findLabel = new QLabel(QStringLiteral("Text to find:"), this);
  findLabel->setBuddy(cbxFind);
  texts->addRow(findLabel, cbxFind);
  texts->addRow(lblReplace, cbxReplace);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* main = new QVBoxLayout(this);
  main->addLayout(texts);
  main->addWidget(options);
  main->addWidget(where);
  main->addLayout(buttons);
}

bool TFindInFilesDialog::Execute(bool replace, const QString& text, const QString& folder, bool hasProject) {
  setWindowTitle(replace ? QStringLiteral("Replace in Files") : QStringLiteral("Find in Files"));
  btnOK->setText(replace ? QStringLiteral("Replace...") : QStringLiteral("Find"));
  lblReplace->setVisible(replace);
  cbxReplace->setVisible(replace);
  if (!text.isEmpty()) cbxFind->setEditText(text);
  if (edtFolder->text().isEmpty() || !folder.isEmpty()) edtFolder->setText(folder);
  rbProject->setEnabled(hasProject);
  if (!hasProject) rbFolder->setChecked(true);
  edtFolder->setEnabled(rbFolder->isChecked());
  btnBrowse->setEnabled(rbFolder->isChecked());
  adjustSize();
  cbxFind->setFocus();
  cbxFind->lineEdit()->selectAll();
  if (exec() != QDialog::Accepted) return false;
  Remember(cbxFind);
  if (replace) Remember(cbxReplace);
  return true;
}

void TFindInFilesDialog::Remember(QComboBox* combo) {
  const QString text = combo->currentText();
  if (text.isEmpty()) return;
  const int old = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (old >= 0) combo->removeItem(old);
  combo->insertItem(0, text);
  combo->setCurrentIndex(0);
}

TSearchPattern TFindInFilesDialog::Pattern() const {
  return {cbxFind->currentText(), chkRegularExpressions->isChecked(), chkCaseSensitive->isChecked(),
          chkWholeWord->isChecked()};
}

QString TFindInFilesDialog::ReplaceText() const { return cbxReplace->currentText(); }

bool TFindInFilesDialog::InProject() const { return rbProject->isEnabled() && rbProject->isChecked(); }

QString TFindInFilesDialog::Folder() const { return edtFolder->text().trimmed(); }

namespace {

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

void SetItems(QComboBox* combo, const QStringList& items) {
  combo->clear();
  for (const QString& item : items)
    if (!item.isEmpty() && combo->count() < combo->maxCount() &&
        combo->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
      combo->addItem(item);
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

}  // namespace

TFindInFilesChoices TFindInFilesDialog::Choices() const {
  return {Items(cbxFind),
          Items(cbxReplace),
          chkCaseSensitive->isChecked(),
          chkWholeWord->isChecked(),
          chkRegularExpressions->isChecked(),
          rbProject->isChecked(),
          edtNamePatterns->text()};
}

void TFindInFilesDialog::SetChoices(const TFindInFilesChoices& choices) {
  SetItems(cbxFind, choices.Finds);
  SetItems(cbxReplace, choices.Replaces);
  chkCaseSensitive->setChecked(choices.CaseSensitive);
  chkWholeWord->setChecked(choices.WholeWords);
  chkRegularExpressions->setChecked(choices.RegularExpressions);
  (choices.InProject ? rbProject : rbFolder)->setChecked(true);
  edtNamePatterns->setText(choices.NamePatterns);
}

QStringList TFindInFilesDialog::NamePatterns() const {
  return edtNamePatterns->text().split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
}
