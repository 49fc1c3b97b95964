#include "CodeWindows.h"

#include <QTreeWidget>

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
