// Every question and common dialog of the IDE goes through TIDEDialogs, so
// that tests can answer them. The real implementation uses QMessageBox,
// QFileDialog, QPrintDialog and QInputDialog.
#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The buttons of a confirmation box and the answers it gives.
enum class TMsgButton { None = 0, Yes = 1, No = 2, Cancel = 4, YesToAll = 8, Ok = 16 };
Q_DECLARE_FLAGS(TMsgButtons, TMsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgButtons)

// Settings of an open or save dialog, made just before it is shown.
struct TFileDialogSpec {
  QString Title;
  // Filter pairs in the "Description|pattern|Description|pattern" form.
  QString Filter;
  // Appended (with a dot) to a chosen name that has no extension.
  QString DefaultExt;
  // Open dialogs only: several files may be chosen.
  bool MultiSelect = false;
  // Open dialogs only: one folder is chosen instead of files (Filter,
  // DefaultExt and MultiSelect do not apply).
  bool ChooseFolder = false;
  // The folder the dialog opens in; empty: the dialog's own default.
  QString Directory = QString();
};

// The application's title ("Kestrin Development Studio" once the process
// start has set it): the main window's caption and the boxes' titles.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

class TIDEDialogs {
 public:
  virtual ~TIDEDialogs();

  // A confirmation box; returns the button chosen. Closing the box without a
  // choice answers Cancel when Cancel is offered, otherwise No.
  virtual TMsgButton Confirm(const QString& text, TMsgButtons buttons) = 0;
  virtual void Information(const QString& text) = 0;
  // The application's error box.
  virtual void Error(const QString& text) = 0;
  // The chosen files in the dialog's order; empty when cancelled.
  virtual QStringList OpenFiles(const TFileDialogSpec& request) = 0;
  // The chosen path; empty when cancelled.
  virtual QString SaveFile(const TFileDialogSpec& request) = 0;
  // The print dialog on printer; true when confirmed.
  virtual bool Print(QPrinter& printer) = 0;
  // An input box; true and value changed when confirmed.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
  // A question whose answers are named buttons; the index of the one
  // chosen. Closing the box without a choice answers `escape`.
  virtual int Choose(const QString& text, const QStringList& choices, int escape) = 0;
  // A list to pick one item of; true and item set to the one picked when
  // confirmed (item comes in as the one proposed).
  virtual bool PickItem(const QString& caption, const QString& prompt, const QStringList& items,
                        QString& item) = 0;
  // A long text to read (a comparison of two versions of a file), until the
  // user closes it.
  virtual void ShowText(const QString& title, const QString& text) = 0;

  // "\r" in message texts is a line break.
  static QString MessageText(const QString& text);
  // "A|*.a|B|*.b" to the Qt form "A (*.a);;B (*.b)" (descriptions that
  // already name their patterns are kept as they are).
  static QString QtFilter(const QString& filter);
  // path with ".ext" appended when its file name has no extension.
  static QString WithDefaultExt(const QString& path, const QString& ext);
};

// The dialogs that the whole IDE uses. Never null: until something else is
// installed, a TQtDialogs parented to the active window.
TIDEDialogs& IDEDialogs();
// Installs dialogs (not owned); nullptr restores the real ones. Returns the
// previous installed object (nullptr for the real ones).
TIDEDialogs* SetIDEDialogs(TIDEDialogs* dialogs);

// The real dialogs.
class TQtDialogs : public TIDEDialogs {
 public:
  explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  TMsgButton Confirm(const QString& text, TMsgButtons buttons) override;
  void Information(const QString& text) override;
  void Error(const QString& text) override;
  QStringList OpenFiles(const TFileDialogSpec& request) override;
  QString SaveFile(const TFileDialogSpec& request) override;
  bool Print(QPrinter& printer) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  int Choose(const QString& text, const QStringList& choices, int escape) override;
  bool PickItem(const QString& caption, const QString& prompt, const QStringList& items,
                QString& item) override;
  void ShowText(const QString& title, const QString& text) override;

 private:
  QWidget* Parent() const;
  // Closes the splash, then gives the parent for a modal box.
  QWidget* ModalParent() const;
  QWidget* parent_;
};
