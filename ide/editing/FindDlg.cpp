#include "FindDlg.h"

#include "SearchControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString AsciiLower(const QString& text) {
  QString lower(text);
  for (QChar& c : lower) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  }
  return lower;
}

// Group boxes are laid out tightly so the dialogs keep their design size
// with the usual desktop fonts.
void CompactGroupLayout(QVBoxLayout* column) {
  column->setContentsMargins(8, 2, 8, 4);
  column->setSpacing(0);
}

// A radio group: a group box with radio buttons, the first one checked.
QGroupBox* NewRadioGroup(const char* name, const QString& title, QRadioButton*& first, const char* firstName,
                         const QString& firstText, QRadioButton*& second, const char* secondName,
                         const QString& secondText, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QLatin1String(name));
  first = new QRadioButton(firstText, group);
  first->setObjectName(QLatin1String(firstName));
  second = new QRadioButton(secondText, group);
  second->setObjectName(QLatin1String(secondName));
  first->setChecked(true);
  auto* column = new QVBoxLayout(group);
  CompactGroupLayout(column);
  column->addWidget(first);
  column->addWidget(second);
  column->addStretch();
  return group;
}

}  // namespace

TSearchDialogBase::TSearchDialogBase(const QString& caption, int clientWidth, int clientHeight,
                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(caption);
  designSize_ = QSize(clientWidth, clientHeight);
  setSizeGripEnabled(false);

  auto* findLabel = new QLabel(QStringLiteral("Text to find:"), this);
  cbxFind = NewSearchCombo("cbxFind", this);
  findLabel->setBuddy(cbxFind);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  options->setObjectName(QStringLiteral("grpOptions"));
  chkCaseSensitive = NewSearchCheck("chkCaseSensitive", QStringLiteral("&Case sensitive"), options);
  chkWholeWord = NewSearchCheck("chkWholeWord", QStringLiteral("&Whole words only"), options);
  chkRegularExpressions =
      NewSearchCheck("chkRegularExpressions", QStringLiteral("&Regular expressions"), options);
  optionsColumn_ = new QVBoxLayout(options);
  CompactGroupLayout(optionsColumn_);
  optionsColumn_->addWidget(chkCaseSensitive);
  optionsColumn_->addWidget(chkWholeWord);
  optionsColumn_->addWidget(chkRegularExpressions);
  optionsColumn_->addStretch();

  grpScope =
      NewRadioGroup("grpScope", QStringLiteral("Scope"), rbGlobal, "rbGlobal", QStringLiteral("&Global"),
                    rbSelectedText, "rbSelectedText", QStringLiteral("&Selected text"), this);
  grpDirection =
      NewRadioGroup("grpDirection", QStringLiteral("Direction"), rbForward, "rbForward",
                    QStringLiteral("Forwar&d"), rbBackward, "rbBackward", QStringLiteral("&Backward"), this);
  grpOrigin = NewRadioGroup("grpOrigin", QStringLiteral("Origin"), rbFromCursor, "rbFromCursor",
                            QStringLiteral("&From cursor"), rbEntireScope, "rbEntireScope",
                            QStringLiteral("&Entire scope"), this);

  NewSearchButtons(this, QStringLiteral("OK"), btnOK, btnCancel);

  textRows_ = new QGridLayout;
  textRows_->addWidget(findLabel, 0, 0);
  textRows_->addWidget(cbxFind, 0, 1);
  textRows_->setColumnStretch(1, 1);

  auto* groups = new QGridLayout;
  groups->addWidget(options, 0, 0);
  groups->addWidget(grpDirection, 0, 1);
  groups->addWidget(grpScope, 1, 0);
  groups->addWidget(grpOrigin, 1, 1);
  groups->setColumnStretch(0, 1);
  groups->setColumnStretch(1, 1);

  buttonRow_ = new QHBoxLayout;
  buttonRow_->addStretch();
  buttonRow_->addWidget(btnOK);
  buttonRow_->addWidget(btnCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(8, 8, 8, 8);
  main->setSpacing(6);
  main->addLayout(textRows_);
  main->addLayout(groups, 1);
  main->addLayout(buttonRow_);
}

void TSearchDialogBase::FixSize() {
  // The design size, unless the platform's font needs more room: nothing is
  // clipped, and the dialog is not resizable either way.
  layout()->activate();
  setFixedSize(designSize_.expandedTo(layout()->minimumSize()));
}

bool TSearchDialogBase::Execute() {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  cbxFind->setFocus();
  if (QLineEdit* edit = cbxFind->lineEdit()) edit->selectAll();
  return exec() == QDialog::Accepted;
}

QString TSearchDialogBase::FindText() const { return cbxFind->currentText(); }

int TSearchDialogBase::SearchOptions() const {
  int options = 0;
  if (rbForward->isChecked()) options |= soForward;
  if (chkCaseSensitive->isChecked()) options |= soMatchCase;
  if (chkWholeWord->isChecked()) options |= soWholeWord;
  return options;
}

bool TSearchDialogBase::MatchesFindText(const QString& text) const {
  if (chkRegularExpressions->isChecked()) return IsWholeMatch(Pattern(), text);
  if (chkCaseSensitive->isChecked()) return text == FindText();
  return AsciiLower(text) == AsciiLower(FindText());
}

TSearchPattern TSearchDialogBase::Pattern() const {
  return {FindText(), chkRegularExpressions->isChecked(), chkCaseSensitive->isChecked(),
          chkWholeWord->isChecked()};
}

bool TSearchDialogBase::SelectedTextScope() const { return rbSelectedText->isChecked(); }

bool TSearchDialogBase::EntireScope() const { return rbEntireScope->isChecked(); }

TFindDialog::TFindDialog(QWidget* parent) : TSearchDialogBase(QStringLiteral("Find Text"), 326, 211, parent) {
  setObjectName(QStringLiteral("FindDialog"));
  FixSize();
}
