// The modal evaluate dialog: an expression box, a result box and an
// "E&valuate" tool button. Enter in the expression box evaluates without
// closing; Escape closes. With a modifier (a debugger that can change
// values) a "New value" box and a "&Modify" button set the expression's
// variable to the value and show its new value.
#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

// Answers an expression (the debug session's EvaluateExpression): an empty
// text when no answer came.
using TEvaluator = std::function<QString(const QString&)>;
// Sets the variable of an expression to a value; answers the new value.
using TModifier = std::function<QString(const QString& expression, const QString& value)>;

class TfrmEvaluate : public QDialog {
  Q_OBJECT

 public:
  TfrmEvaluate(QWidget* owner, TEvaluator evaluator, TModifier modifier = {});

  // The result becomes the evaluation of the expression box's text.
  void btnEvaluateClick();
  // Toggles the check mark; the buttons show their captions exactly when it
  // is checked.
  void mniLabelsClick();
  // The result becomes the variable's new value (with a modifier only).
  void btnModifyClick();

  QToolBar* barMain = nullptr;
  QToolButton* btnEvaluate = nullptr;
  QToolButton* btnModify = nullptr;  // null without a modifier
  QLineEdit* edtNewValue = nullptr;  // null without a modifier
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
  TModifier m_modifier;
};

// Creates the dialog owned by owner with the expression in its box and an
// empty result, evaluates a non-empty expression at once, shows it modally
// and frees it when it closes.
void ShowEvaluateDialog(QWidget* owner, const QString& expression, TEvaluator evaluator,
                        TModifier modifier = {});
