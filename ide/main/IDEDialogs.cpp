#include "IDEDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <Qsci/qscilexerdiff.h>
#include <Qsci/qsciscintilla.h>

#include "Splash.h"

namespace {

QString& TitleStore() {
  static QString title = QStringLiteral("Kestrin Development Studio");
  return title;
}

TIDEDialogs*& Installed() {
  static TIDEDialogs* dialogs = nullptr;
  return dialogs;
}

}  // namespace

QString ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const QString& title) { TitleStore() = title; }

TIDEDialogs::~TIDEDialogs() = default;

QString TIDEDialogs::MessageText(const QString& text) {
  QString result = text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

QString TIDEDialogs::QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "All files (*.*)" means every file; Qt's "*.*" would skip names
    // without a dot.
    if (patterns.trimmed() == QLatin1String("*.*")) patterns = QStringLiteral("*");
    if (description.contains(QLatin1Char('('))) {
      // Qt takes the patterns from the parentheses of the description.
      description = description.left(description.indexOf(QLatin1Char('('))).trimmed();
    }
    result << QStringLiteral("%1 (%2)").arg(description, patterns);
  }
  return result.join(QStringLiteral(";;"));
}

QString TIDEDialogs::WithDefaultExt(const QString& path, const QString& ext) {
  if (path.isEmpty() || ext.isEmpty()) return path;
  if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path + QLatin1Char('.') + ext;
  return path;
}

TIDEDialogs& IDEDialogs() {
  if (Installed()) return *Installed();
  static TQtDialogs real;
  return real;
}

TIDEDialogs* SetIDEDialogs(TIDEDialogs* dialogs) {
  TIDEDialogs* previous = Installed();
  Installed() = dialogs;
  return previous;
}

QWidget* TQtDialogs::Parent() const {
  if (parent_) return parent_;
  return QApplication::activeWindow();
}

QWidget* TQtDialogs::ModalParent() const {
  // The splash stays on top of every window: a box under it would leave
  // the start-up looking frozen, so it goes first.
  CloseStartupSplash();
  return Parent();
}

TMsgButton TQtDialogs::Confirm(const QString& text, TMsgButtons buttons) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), MessageText(text), QMessageBox::NoButton,
                  ModalParent());
  struct Pair {
    TMsgButton ours;
    QMessageBox::StandardButton qt;
  };
  const Pair pairs[] = {{TMsgButton::Yes, QMessageBox::Yes},
                        {TMsgButton::No, QMessageBox::No},
                        {TMsgButton::Ok, QMessageBox::Ok},
                        {TMsgButton::Cancel, QMessageBox::Cancel},
                        {TMsgButton::YesToAll, QMessageBox::YesToAll}};
  for (const Pair& p : pairs) {
    if (buttons.testFlag(p.ours)) box.addButton(p.qt);
  }
  if (buttons.testFlag(TMsgButton::Cancel))
    box.setEscapeButton(QMessageBox::Cancel);
  else if (buttons.testFlag(TMsgButton::No))
    box.setEscapeButton(QMessageBox::No);
  const int answer = box.exec();
  for (const Pair& p : pairs) {
    if (answer == p.qt && buttons.testFlag(p.ours)) return p.ours;
  }
  return buttons.testFlag(TMsgButton::Cancel) ? TMsgButton::Cancel : TMsgButton::No;
}

void TQtDialogs::Information(const QString& text) {
  QMessageBox::information(ModalParent(), QStringLiteral("Information"), MessageText(text));
}

void TQtDialogs::Error(const QString& text) {
  QMessageBox::critical(ModalParent(), ApplicationTitle(), MessageText(text));
}

QStringList TQtDialogs::OpenFiles(const TFileDialogSpec& request) {
  QFileDialog dialog(ModalParent(), request.Title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (request.ChooseFolder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    dialog.setFileMode(request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilter(request.Filter));
    dialog.setDefaultSuffix(request.DefaultExt);
  }
  if (!request.Directory.isEmpty()) dialog.setDirectory(request.Directory);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString TQtDialogs::SaveFile(const TFileDialogSpec& request) {
  QFileDialog dialog(ModalParent(), request.Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilter(QtFilter(request.Filter));
  dialog.setDefaultSuffix(request.DefaultExt);
  if (!request.Directory.isEmpty()) dialog.setDirectory(request.Directory);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool TQtDialogs::Print(QPrinter& printer) {
  QPrintDialog dialog(&printer, ModalParent());
  return dialog.exec() == QDialog::Accepted;
}

bool TQtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(ModalParent(), caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = text;
  return ok;
}

bool TQtDialogs::PickItem(const QString& caption, const QString& prompt, const QStringList& items,
                          QString& item) {
  bool ok = false;
  const int current = std::max(0, int(items.indexOf(item)));
  const QString picked = QInputDialog::getItem(ModalParent(), caption, prompt, items, current, false, &ok);
  if (ok) item = picked;
  return ok;
}

int TQtDialogs::Choose(const QString& text, const QStringList& choices, int escape) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), MessageText(text), QMessageBox::NoButton,
                  ModalParent());
  QList<QAbstractButton*> buttons;
  for (const QString& choice : choices) buttons << box.addButton(choice, QMessageBox::AcceptRole);
  if (escape >= 0 && escape < buttons.size()) box.setEscapeButton(buttons[escape]);
  box.exec();
  const qsizetype chosen = buttons.indexOf(box.clickedButton());
  return chosen >= 0 ? int(chosen) : escape;
}

void TQtDialogs::ShowText(const QString& title, const QString& text) {
  QDialog dialog(ModalParent());
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* view = new QsciScintilla(&dialog);
  QsciLexerDiff lexer;
  view->setLexer(&lexer);
  view->setText(text);
  view->setReadOnly(true);
  view->setMarginWidth(0, 0);
  layout->addWidget(view);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(close);
  dialog.resize(760, 520);
  dialog.exec();
  view->setLexer(nullptr);
}
