#include "VariableTree.h"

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
  if (!current_) tree_->addTopLevelItem(node);
  if (isArray) OpenArray(name, node);
}
