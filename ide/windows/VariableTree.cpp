#include "VariableTree.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QTreeWidget>

#include <QTreeWidget>

QString VariableElementName(const QString& rest) {
  if (rest.endsWith(QLatin1Char(']'))) return rest.left(rest.size() - 1);
  int close = -1;
  if (rest.startsWith(QLatin1Char('"'))) {
    const int quote = rest.indexOf(QLatin1Char('"'), 1);
    if (quote > 0 && rest.mid(quote + 1, 1) == QLatin1String("]")) close = quote + 1;
  } else {
    close = rest.indexOf(QLatin1Char(']'));
  }
  if (close < 0) return rest;
  return rest.left(close) + rest.mid(close + 1);
}

void TVariableTreeBuilder::Reset(QTreeWidgetItem* base) {
  base_ = base;
  current_ = base;
  prefixes_.clear();
}

void TVariableTreeBuilder::OpenArray(const QString& name, QTreeWidgetItem* node) {
  prefixes_ << name.toLower() + QLatin1Char('[');
  current_ = node;
}

void TVariableTreeBuilder::Add(const QString& name, const QString& value) {
  if (name.isEmpty()) return;
  QString shown = name.startsWith(QLatin1Char('$')) ? name.mid(1) : name;
  const QString lower = name.toLower();

  while (!prefixes_.isEmpty() && !lower.startsWith(prefixes_.last())) {
    prefixes_.removeLast();
    current_ = current_ && current_ != base_ ? current_->parent() : base_;
    if (!current_) current_ = base_;
  }
  if (!prefixes_.isEmpty()) shown = VariableElementName(name.mid(prefixes_.last().size()));

  const bool isArray = value == QLatin1String("Array");
  const QStringList texts{shown, isArray ? QStringLiteral("(array)") : value};
  auto* node = current_ ? new QTreeWidgetItem(current_, texts) : new QTreeWidgetItem(texts);
  node->setData(0, kExpressionRole, name);
  if (!current_) tree_->addTopLevelItem(node);
  if (isArray) OpenArray(name, node);
}

TValueEditing::TValueEditing(QTreeWidget* tree, std::function<QString(const QTreeWidgetItem*)> expressionOf)
    : QObject(tree), tree_(tree), expressionOf_(std::move(expressionOf)) {
  // Only Edit opens an editor, on the value: never the tree's own triggers.
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 1) Edit(item);
  });
  connect(tree_, &QTreeWidget::itemChanged, this, &TValueEditing::Changed);
  // The editor closes after its text was committed (or on Escape): the row
  // is no longer being edited, whatever becomes of it later.
  connect(tree_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    if (editing_) editing_->setFlags(editing_->flags() & ~Qt::ItemIsEditable);
    editing_ = nullptr;
  });
}

bool TValueEditing::Edit(QTreeWidgetItem* item) {
  if (!item || expressionOf_(item).isEmpty()) return false;
  editing_ = item;
  shown_ = item->text(1);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  tree_->setCurrentItem(item, 1);
  tree_->editItem(item, 1);
  return true;
}

void TValueEditing::Changed(QTreeWidgetItem* item, int column) {
  if (item != editing_ || column != 1) return;
  editing_ = nullptr;
  const QString text = item->text(1).trimmed();
  // The value shown is the debugger's, until its answer comes.
  const QSignalBlocker quiet(tree_);
  item->setText(1, shown_);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (text.isEmpty() || text == shown_ || !OnSetValue) return;
  OnSetValue(expressionOf_(item), text);
}

bool TValueEditing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier && Edit(tree_->currentItem()))
      return true;
  }
  return QObject::eventFilter(watched, event);
}
