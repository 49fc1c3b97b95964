// The modal evaluate dialog: an expression box, a result box and an
// "E&valuate" tool button. Enter in the expression box evaluates without
// closing; Escape closes.
#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

// Answers an expression (the debug session's EvaluateExpression): an empty
// text when no answer came.
using TEvaluator = std::function<QString(const QString&)>;

class TfrmEvaluate : public QDialog {
  Q_OBJECT

 public:
  TfrmEvaluate(QWidget* owner, TEvaluator evaluator);

  // The result becomes the evaluation of the expression box's text.
  void btnEvaluateClick();
  // Toggles the check mark; the buttons show their captions exactly when it
  // is checked.
  void mniLabelsClick();

  QToolBar* barMain = nullptr;
  QToolButton* btnEvaluate = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cbxExpression = nullptr;
  QLabel* Label2 = nullptr;
  QPlainTextEdit* memResult = nullptr;
  QMenu* pumLabels = nullptr;
  QAction* mniLabels = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TEvaluator m_evaluator;
};

// Creates the dialog owned by owner with the expression in its box and an
// empty result, evaluates a non-empty expression at once, shows it modally
// and frees it when it closes.
void ShowEvaluateDialog(QWidget* owner, const QString& expression, TEvaluator evaluator);
