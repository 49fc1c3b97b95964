// The search dialogs: find (TFindDialog) and find-and-replace
// (TReplaceDialog, ReplDlg.h). Both are created once and keep their texts,
// options and direction between uses.
#pragma once

#include <QDialog>
#include <QSize>

#include "SearchPattern.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The controls and operations the two dialogs share.
class TSearchDialogBase : public QDialog {
  Q_OBJECT

 public:
  // Bits of SearchOptions().
  static constexpr int soForward = 1;
  static constexpr int soMatchCase = 32;
  static constexpr int soWholeWord = 2048;

  // Shows the dialog modally, centred on the screen, with the search text
  // selected; true exactly when it was closed with OK.
  bool Execute();

  QString FindText() const;
  // soForward when the direction is "Forwar&d", soMatchCase when "&Case
  // sensitive" is checked, soWholeWord when "&Whole words only" is checked.
  int SearchOptions() const;
  // With "&Case sensitive" checked: text equals FindText() exactly;
  // otherwise both are equal once the letters A-Z are made lower case. With
  // "&Regular expressions": the whole text is a match of the expression.
  bool MatchesFindText(const QString& text) const;
  // The text and the three options as one pattern.
  TSearchPattern Pattern() const;
  // Scope "&Selected text": the search keeps to the selection the dialog
  // was opened on. Origin "&Entire scope": the first search starts at the
  // scope's start (its end going backward) instead of at the caret.
  bool SelectedTextScope() const;
  bool EntireScope() const;

  // The controls.
  QComboBox* cbxFind;
  QCheckBox* chkCaseSensitive;
  QCheckBox* chkWholeWord;
  QCheckBox* chkRegularExpressions;
  QGroupBox* grpScope;
  QRadioButton* rbGlobal;
  QRadioButton* rbSelectedText;
  QGroupBox* grpDirection;
  QRadioButton* rbForward;
  QRadioButton* rbBackward;
  QGroupBox* grpOrigin;
  QRadioButton* rbFromCursor;
  QRadioButton* rbEntireScope;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  TSearchDialogBase(const QString& caption, int clientWidth, int clientHeight, QWidget* parent);
  // Fixes the dialog's size once all controls are in place.
  void FixSize();

  // Rows of label and combo box at the top, and the options group's column
  // of check boxes, for the replace dialog's additions.
  QGridLayout* textRows_;
  QVBoxLayout* optionsColumn_;
  // The row of OK and Cancel, right-aligned.
  QHBoxLayout* buttonRow_;

 private:
  QSize designSize_;
};

class TFindDialog : public TSearchDialogBase {
  Q_OBJECT

 public:
  // "Find Text", client area 326 by 211 (larger only when the font needs it).
  explicit TFindDialog(QWidget* parent = nullptr);
};
