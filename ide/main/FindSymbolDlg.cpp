#include "FindSymbolDlg.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TdlgFindSymbol::TdlgFindSymbol(const TProjectIndex& index, QWidget* parent) : QDialog(parent), index_(index) {
  setObjectName(QStringLiteral("dlgFindSymbol"));
  setWindowTitle(QStringLiteral("Find symbol"));
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("&Name:"), this);
  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  label->setBuddy(edtFilter);
  lstSymbols = new QListWidget(this);
  lstSymbols->setObjectName(QStringLiteral("lstSymbols"));
  lstSymbols->setUniformItemSizes(true);
  column->addWidget(label);
  column->addWidget(edtFilter);
  column->addWidget(lstSymbols, 1);
  edtFilter->installEventFilter(this);
  connect(edtFilter, &QLineEdit::textChanged, this, &TdlgFindSymbol::Filter);
  connect(lstSymbols, &QListWidget::itemActivated, this, [this] { Choose(); });
  resize(520, 360);
}

void TdlgFindSymbol::Filter(const QString& text) {
  lstSymbols->clear();
  rows_.clear();
  const QString wanted = text.trimmed();
  if (wanted.isEmpty()) return;
  for (const TSymbolRef& ref : index_.Search(wanted, kMaxRows)) {
    const TCodeLocation at = TCodeQueries::LocationOf(ref);
    rows_ << at;
    auto* item = new QListWidgetItem(
        QStringLiteral("%1    %2:%3").arg(at.Label, QFileInfo(at.Path).fileName()).arg(at.Line + 1),
        lstSymbols);
    item->setToolTip(at.Path);
  }
  if (lstSymbols->count() > 0) lstSymbols->setCurrentRow(0);
}

void TdlgFindSymbol::Choose() {
  const int row = lstSymbols->currentRow();
  if (row < 0 || row >= rows_.size()) return;
  chosen_ = rows_[row];
  accept();
}

bool TdlgFindSymbol::eventFilter(QObject* watched, QEvent* event) {
  // The filter keeps the focus; Up, Down and Enter work the list.
  if (watched == edtFilter && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = lstSymbols->currentRow();
    switch (key->key()) {
      case Qt::Key_Down:
        if (row + 1 < lstSymbols->count()) lstSymbols->setCurrentRow(row + 1);
        return true;
      case Qt::Key_Up:
        if (row > 0) lstSymbols->setCurrentRow(row - 1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: Choose(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
