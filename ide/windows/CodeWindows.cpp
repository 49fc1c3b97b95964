#include "CodeWindows.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kIndexRole = Qt::UserRole;

QString RowText(const TSymbol& s) {
  switch (s.Kind) {
    case TSymbolKind::Function:
    case TSymbolKind::Method: return s.Name + s.Signature;
    case TSymbolKind::Property:
      return QLatin1Char('$') + s.Name + (s.Type.isEmpty() ? QString() : QStringLiteral(": ") + s.Type);
    case TSymbolKind::Constant:
    case TSymbolKind::ClassConstant:
    case TSymbolKind::EnumCase: return s.Name + s.Signature;
    default: return QString::fromLatin1(SymbolKindWord(s.Kind)) + QLatin1Char(' ') + s.Name;
  }
}

}  // namespace

TfrmOutline::TfrmOutline(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Outline"));
  tvwOutline = new QTreeWidget(this);
  tvwOutline->setObjectName(QStringLiteral("tvwOutline"));
  tvwOutline->setFrameShape(QFrame::NoFrame);
  tvwOutline->setHeaderHidden(true);
  tvwOutline->setUniformRowHeights(true);
  tvwOutline->setSelectionMode(QAbstractItemView::SingleSelection);
  setWidget(tvwOutline);
  connect(tvwOutline, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { Activated(item); });
  connect(tvwOutline, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { Activated(item); });
  resize(220, 300);
}

void TfrmOutline::ShowSymbols(const TFileIndexPtr& file) {
  file_ = file;
  items_.clear();
  tvwOutline->clear();
  if (!file) return;
  items_.reserve(qsizetype(file->Symbols.size()));
  for (int i = 0; i < int(file->Symbols.size()); ++i) {
    const TSymbol& s = file->Symbols[size_t(i)];
    QTreeWidgetItem* parent = s.Parent >= 0 && s.Parent < items_.size() ? items_[s.Parent] : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwOutline);
    item->setText(0, RowText(s));
    item->setToolTip(0, s.Fqn);
    item->setData(0, kIndexRole, i);
    items_ << item;
  }
  tvwOutline->expandAll();
}

void TfrmOutline::FollowCaret(int offset) {
  if (!file_) return;
  int best = -1;
  for (int i = 0; i < int(file_->Symbols.size()); ++i) {
    const TSymbol& s = file_->Symbols[size_t(i)];
    if (s.Start <= offset && offset <= s.End && (best < 0 || s.Start >= file_->Symbols[size_t(best)].Start))
      best = i;
  }
  following_ = true;
  if (best < 0) {
    tvwOutline->clearSelection();
    tvwOutline->setCurrentItem(nullptr);
  } else {
    tvwOutline->setCurrentItem(items_[best]);
    tvwOutline->scrollToItem(items_[best]);
  }
  following_ = false;
}

void TfrmOutline::Activated(QTreeWidgetItem* item) {
  if (following_ || !item || !file_ || !commands_) return;
  const int index = item->data(0, kIndexRole).toInt();
  if (index < 0 || index >= int(file_->Symbols.size())) return;
  const TSymbol& s = file_->Symbols[size_t(index)];
  commands_->GotoLocation(file_->Path, s.Line, s.Column);
}

QStringList TfrmOutline::Rows() const {
  QStringList rows;
  std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int depth) {
    rows << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) add(item->child(i), depth + 1);
  };
  for (int i = 0; i < tvwOutline->topLevelItemCount(); ++i) add(tvwOutline->topLevelItem(i), 0);
  return rows;
}

QString TfrmOutline::SelectedRow() const {
  const QTreeWidgetItem* item = tvwOutline->currentItem();
  return item && item->isSelected() ? item->text(0) : QString();
}

// ---- Usages --------------------------------------------------------------------

TfrmUsages::TfrmUsages(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Usages"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  lblTitle = new QLabel(body);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setContentsMargins(4, 2, 4, 2);
  column->addWidget(lblTitle);
  tvwUsages = new QTreeWidget(body);
  tvwUsages->setObjectName(QStringLiteral("tvwUsages"));
  tvwUsages->setFrameShape(QFrame::NoFrame);
  tvwUsages->setColumnCount(colCount);
  tvwUsages->setHeaderLabels({tr("File"), tr("Line"), tr("Text")});
  tvwUsages->setRootIsDecorated(false);
  tvwUsages->setUniformRowHeights(true);
  tvwUsages->setAllColumnsShowFocus(true);
  tvwUsages->setSelectionMode(QAbstractItemView::SingleSelection);
  tvwUsages->header()->setStretchLastSection(true);
  tvwUsages->header()->resizeSection(colFile, 160);
  tvwUsages->header()->resizeSection(colLine, 50);
  tvwUsages->installEventFilter(this);
  column->addWidget(tvwUsages, 1);
  setWidget(body);
  connect(tvwUsages, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { GotoRow(tvwUsages->indexOfTopLevelItem(item)); });
  resize(480, 200);
}

void TfrmUsages::ShowUsages(const QString& title, const QList<TUsageRow>& rows) {
  rows_ = rows;
  lblTitle->setText(title);
  tvwUsages->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(rows.size());
  for (const TUsageRow& row : rows) {
    auto* item = new QTreeWidgetItem();
    item->setText(colFile, QFileInfo(row.Path).fileName());
    item->setToolTip(colFile, row.Path);
    item->setText(colLine, QString::number(row.Line + 1));
    item->setTextAlignment(colLine, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(colText, row.Text.trimmed());
    items << item;
  }
  tvwUsages->addTopLevelItems(items);
  if (!items.isEmpty()) tvwUsages->setCurrentItem(items.first());
}

int TfrmUsages::RowCount() const { return int(rows_.size()); }
TUsageRow TfrmUsages::Row(int row) const { return rows_.value(row); }
QString TfrmUsages::Title() const { return lblTitle->text(); }

void TfrmUsages::GotoRow(int row) {
  if (row < 0 || row >= rows_.size() || !commands_) return;
  const TUsageRow& r = rows_[row];
  commands_->GotoLocation(r.Path, r.Line, r.Column);
}

bool TfrmUsages::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwUsages && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      GotoRow(tvwUsages->indexOfTopLevelItem(tvwUsages->currentItem()));
      return true;
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
}
