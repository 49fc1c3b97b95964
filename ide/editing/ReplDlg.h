// The find-and-replace dialog.
#pragma once

#include "FindDlg.h"

class TReplaceDialog : public TSearchDialogBase {
  Q_OBJECT

 public:
  // "Find and Replace", client area 322 by 247 (larger only when the font
  // needs it): the find dialog's controls
  // plus "Replace with:" and "Prompt on replace".
  explicit TReplaceDialog(QWidget* parent = nullptr);

  QString ReplaceText() const;
  bool PromptOnReplace() const;

  QComboBox* cbxReplaceText;
  QCheckBox* chkPrompt;
};
