// The project options dialog: how the project's scripts run (RunSettings.h).
#pragma once

#include <QDialog>

#include "RunSettings.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class TfrmProjectOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmProjectOptions(QWidget* parent = nullptr);

  void SetValues(const TRunSettings& settings);
  // The fields' values; list boxes give one entry per non-empty line.
  TRunSettings Values() const;

  QLineEdit* edtMainScript = nullptr;
  QLineEdit* edtArguments = nullptr;
  QLineEdit* edtWorkingDirectory = nullptr;
  QPlainTextEdit* memIniOptions = nullptr;
  QPlainTextEdit* memEnvironment = nullptr;
  QLineEdit* edtDocumentRoot = nullptr;
  QLineEdit* edtServerAddress = nullptr;
  // The debugger: the preference's (empty), Automatic, Vantrel or Xdebug.
  QComboBox* cbxDebugEngine = nullptr;

  // Shows the dialog for a project; true (and settings changed) on OK.
  static bool Edit(QWidget* parent, const QString& projectName, TRunSettings& settings);
};
