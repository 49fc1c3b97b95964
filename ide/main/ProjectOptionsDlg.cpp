#include "ProjectOptionsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>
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

  auto* debug = new QGroupBox(QStringLiteral("Debugging where the code runs"), this);
  auto* debugColumn = new QVBoxLayout(debug);
  tblPathMappings = new QTableWidget(0, 2, debug);
  tblPathMappings->setObjectName(QStringLiteral("tblPathMappings"));
  tblPathMappings->setHorizontalHeaderLabels({QStringLiteral("Server path"), QStringLiteral("Local folder")});
  tblPathMappings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  tblPathMappings->verticalHeader()->hide();
  tblPathMappings->setFixedHeight(tblPathMappings->fontMetrics().lineSpacing() * 7);
  tblPathMappings->setToolTip(
      QStringLiteral("Path mappings: where the files of a server, container or virtual machine are here "
                     "(/srv/app and the project's folder). The longest server path that fits wins; a "
                     "relative local folder starts from the project file's folder."));
  // The last row is always empty, for a new mapping.
  connect(tblPathMappings, &QTableWidget::cellChanged, this, [this] { KeepOneEmptyRow(); });
  debugColumn->addWidget(
      new QLabel(QStringLiteral("&Path mappings (the server's path and the folder here):"), debug));
  static_cast<QLabel*>(debugColumn->itemAt(0)->widget())->setBuddy(tblPathMappings);
  debugColumn->addWidget(tblPathMappings);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(run);
  column->addWidget(web);
  column->addWidget(debug);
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
  const QSignalBlocker quiet(tblPathMappings);
  tblPathMappings->setRowCount(0);
  for (const TPathMapping& m : s.PathMappings) {
    const int row = tblPathMappings->rowCount();
    tblPathMappings->insertRow(row);
    tblPathMappings->setItem(row, 0, new QTableWidgetItem(m.ServerPath));
    tblPathMappings->setItem(row, 1, new QTableWidgetItem(m.LocalPath));
  }
  KeepOneEmptyRow();
}

void TfrmProjectOptions::KeepOneEmptyRow() {
  const QSignalBlocker quiet(tblPathMappings);
  auto text = [this](int row, int column) {
    const QTableWidgetItem* item = tblPathMappings->item(row, column);
    return item ? item->text().trimmed() : QString();
  };
  // Empty rows before the last go; one empty row stays at the end.
  for (int row = tblPathMappings->rowCount() - 2; row >= 0; --row) {
    if (text(row, 0).isEmpty() && text(row, 1).isEmpty()) tblPathMappings->removeRow(row);
  }
  const int last = tblPathMappings->rowCount() - 1;
  if (last < 0 || !text(last, 0).isEmpty() || !text(last, 1).isEmpty())
    tblPathMappings->insertRow(tblPathMappings->rowCount());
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
  for (int row = 0; row < tblPathMappings->rowCount(); ++row) {
    const QTableWidgetItem* server = tblPathMappings->item(row, 0);
    const QTableWidgetItem* local = tblPathMappings->item(row, 1);
    const TPathMapping m{server ? server->text().trimmed() : QString(),
                         local ? local->text().trimmed() : QString()};
    if (!m.ServerPath.isEmpty() && !m.LocalPath.isEmpty()) s.PathMappings.append(m);
  }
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
