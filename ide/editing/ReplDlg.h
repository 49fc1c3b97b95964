// The find-and-replace dialog.
#pragma once

#include "FindDlg.h"

class TReplaceDialog : public TSearchDialogBase {
  Q_OBJECT

 public:
  // "Find and Replace", client area 322 by 247 (larger only when the font
  // needs it): the find dialog's controls
  // plus "Replace with:", "Prompt on replace" and "Replace &All" (which
  // closes it like OK, with ReplaceAllChosen() true).
  explicit TReplaceDialog(QWidget* parent = nullptr);

  QString ReplaceText() const;
  bool PromptOnReplace() const;
  // Whether the dialog was last closed with "Replace &All".
  bool ReplaceAllChosen() const { return replaceAll_; }

  QComboBox* cbxReplaceText;
  QCheckBox* chkPrompt;
  QPushButton* btnReplaceAll;

 private:
  bool replaceAll_ = false;
};
