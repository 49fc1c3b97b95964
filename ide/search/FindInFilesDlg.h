// The Find in files and Replace in files dialog: the text (or regular
// expression) and its options, where to look (the project's files or a
// folder with its subfolders) and which file names. Made once; it keeps
// what was entered between uses, and the texts searched for in its list.
// Choices() and SetChoices() give and take what the next session starts
// with (the caller keeps it); the folder is proposed anew at each use.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "SearchPattern.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog keeps between sessions.
struct TFindInFilesChoices {
  QStringList Finds;     // the texts searched for, newest first
  QStringList Replaces;  // the replacements, newest first
  bool CaseSensitive = false;
  bool WholeWords = false;
  bool RegularExpressions = false;
  bool InProject = false;
  QString NamePatterns;
  bool operator==(const TFindInFilesChoices&) const = default;
};

class TFindInFilesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindInFilesDialog(QWidget* parent = nullptr);

  // Shows the dialog modally for a find or a replace, with the text to
  // find and the folder proposed; hasProject enables "the project's files".
  // True when it was closed with OK (Find, Replace).
  bool Execute(bool replace, const QString& text, const QString& folder, bool hasProject);

  TSearchPattern Pattern() const;
  QString ReplaceText() const;
  bool InProject() const;
  QString Folder() const;
  // The file name patterns, split at ";", "," and blanks.
  QStringList NamePatterns() const;

  TFindInFilesChoices Choices() const;
  // Lists longer than the dialog keeps are cut; empty texts are left out.
  void SetChoices(const TFindInFilesChoices& choices);

  QComboBox* cbxFind = nullptr;
  QLabel* lblReplace = nullptr;
  QComboBox* cbxReplace = nullptr;
  QCheckBox* chkCaseSensitive = nullptr;
  QCheckBox* chkWholeWord = nullptr;
  QCheckBox* chkRegularExpressions = nullptr;
  QRadioButton* rbProject = nullptr;
  QRadioButton* rbFolder = nullptr;
  QLineEdit* edtFolder = nullptr;
  QPushButton* btnBrowse = nullptr;
  QLineEdit* edtNamePatterns = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  // Browse: asks for a folder, starting at the one given; empty when none
  // was chosen. Unset: Qt's folder dialog.
  std::function<QString(const QString& start)> ChooseFolder;

 private:
  void Remember(QComboBox* combo);
};
