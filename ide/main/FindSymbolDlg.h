// Find symbol: a dialog with a filter; the project's symbols whose name
// holds what is typed are listed as it is typed (names that begin with it
// first), Enter or a double-click goes to the one chosen.
#pragma once

#include <QDialog>

#include "CodeQueries.h"

class QLineEdit;
class QListWidget;

class TdlgFindSymbol : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 200;

  TdlgFindSymbol(const TProjectIndex& index, QWidget* parent = nullptr);

  // The chosen place once accepted.
  const TCodeLocation& Chosen() const { return chosen_; }

  QLineEdit* edtFilter = nullptr;
  QListWidget* lstSymbols = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Filter(const QString& text);
  void Choose();

  const TProjectIndex& index_;
  QList<TCodeLocation> rows_;
  TCodeLocation chosen_;
};
