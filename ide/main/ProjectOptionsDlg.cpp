#include "ProjectOptionsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QStringList Lines(const QPlainTextEdit* edit) {
  QStringList lines;
  for (const QString& line : edit->toPlainText().split(u'\n')) {
    const QString text = line.trimmed();
    if (!text.isEmpty()) lines << text;
  }
  return lines;
}

QLineEdit* LineEdit(QWidget* parent, const char* name, const QString& placeholder) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setPlaceholderText(placeholder);
  return edit;
}

QPlainTextEdit* ListEdit(QWidget* parent, const char* name, const QString& placeholder) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setPlaceholderText(placeholder);
  edit->setTabChangesFocus(true);
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 10);
  return edit;
}

}  // namespace

TfrmProjectOptions::TfrmProjectOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmProjectOptions"));
  setWindowTitle(QStringLiteral("Project options"));

  auto* run = new QGroupBox(QStringLiteral("Run and Check syntax"), this);
  auto* runForm = new QFormLayout(run);
  edtMainScript = LineEdit(run, "edtMainScript", QStringLiteral("the active file"));
  edtArguments = LineEdit(run, "edtArguments", QStringLiteral("none"));
  edtWorkingDirectory = LineEdit(run, "edtWorkingDirectory", QStringLiteral("the script's folder"));
  memIniOptions = ListEdit(run, "memIniOptions", QStringLiteral("key=value, one a line"));
  memEnvironment = ListEdit(run, "memEnvironment", QStringLiteral("NAME=value, one a line"));
  runForm->addRow(QStringLiteral("&Main script:"), edtMainScript);
  runForm->addRow(QStringLiteral("&Arguments:"), edtArguments);
  runForm->addRow(QStringLiteral("&Working directory:"), edtWorkingDirectory);
  runForm->addRow(QStringLiteral("&Interpreter options (-d):"), memIniOptions);
  runForm->addRow(QStringLiteral("&Environment:"), memEnvironment);
  cbxDebugEngine = new QComboBox(run);
  cbxDebugEngine->setObjectName(QStringLiteral("cbxDebugEngine"));
  // The item's data is the setting's text.
  cbxDebugEngine->addItem(QStringLiteral("As in the preferences"), QString());
  cbxDebugEngine->addItem(QStringLiteral("Automatic: Vantrel where it loads, else Xdebug"),
                          QStringLiteral("Automatic"));
  cbxDebugEngine->addItem(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  cbxDebugEngine->addItem(QStringLiteral("Xdebug"), QStringLiteral("Xdebug"));
  runForm->addRow(QStringLiteral("De&bugger:"), cbxDebugEngine);

  auto* web = new QGroupBox(QStringLiteral("Run in browser"), this);
  auto* webForm = new QFormLayout(web);
  edtDocumentRoot = LineEdit(web, "edtDocumentRoot", QStringLiteral("the project file's folder"));
  edtServerAddress =
      LineEdit(web, "edtServerAddress", QString::fromLatin1(TRunSettings::kDefaultServerAddress));
  webForm->addRow(QStringLiteral("&Document root:"), edtDocumentRoot);
  webForm->addRow(QStringLiteral("&Server address:"), edtServerAddress);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(run);
  column->addWidget(web);
  column->addWidget(buttons);
  resize(520, sizeHint().height());
}

void TfrmProjectOptions::SetValues(const TRunSettings& s) {
  edtMainScript->setText(s.MainScript);
  edtArguments->setText(s.Arguments);
  edtWorkingDirectory->setText(s.WorkingDirectory);
  memIniOptions->setPlainText(s.IniOptions.join(u'\n'));
  memEnvironment->setPlainText(s.Environment.join(u'\n'));
  edtDocumentRoot->setText(s.DocumentRoot);
  edtServerAddress->setText(s.ServerAddress);
  const int engine = cbxDebugEngine->findData(s.DebugEngine, Qt::UserRole, Qt::MatchFixedString);
  cbxDebugEngine->setCurrentIndex(std::max(engine, 0));
}

TRunSettings TfrmProjectOptions::Values() const {
  TRunSettings s;
  s.MainScript = edtMainScript->text().trimmed();
  s.Arguments = edtArguments->text().trimmed();
  s.WorkingDirectory = edtWorkingDirectory->text().trimmed();
  s.IniOptions = Lines(memIniOptions);
  s.Environment = Lines(memEnvironment);
  s.DocumentRoot = edtDocumentRoot->text().trimmed();
  s.ServerAddress = edtServerAddress->text().trimmed();
  s.DebugEngine = cbxDebugEngine->currentData().toString();
  return s;
}

bool TfrmProjectOptions::Edit(QWidget* parent, const QString& projectName, TRunSettings& settings) {
  TfrmProjectOptions dialog(parent);
  if (!projectName.isEmpty()) dialog.setWindowTitle(QStringLiteral("Project options - ") + projectName);
  dialog.SetValues(settings);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings = dialog.Values();
  return true;
}
