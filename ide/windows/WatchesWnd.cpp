#include "WatchesWnd.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>

#include "IniFile.h"
#include "VariableTree.h"

namespace {

// A watch's value, whole in its tooltip: the column elides a long one (an
// error's message, a long string).
void SetWatchValue(QTreeWidgetItem* row, const QString& value) {
  row->setText(1, value);
  row->setToolTip(1, value);
}

constexpr int kMaxColumnWidth = 10000;

QString ColumnKey(int i) { return QStringLiteral("Column%1Width").arg(i); }

QString OneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

// The expanded rows below item, as paths of their names.
void CollectExpanded(const QTreeWidgetItem* item, const QString& path, QSet<QString>& out) {
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* child = item->child(i);
    const QString childPath = path + QLatin1Char('\x1f') + child->text(0);
    if (child->isExpanded()) out.insert(childPath);
    CollectExpanded(child, childPath, out);
  }
}

void RestoreExpanded(QTreeWidgetItem* item, const QString& path, const QSet<QString>& paths) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    const QString childPath = path + QLatin1Char('\x1f') + child->text(0);
    if (paths.contains(childPath)) child->setExpanded(true);
    RestoreExpanded(child, childPath, paths);
  }
}

}  // namespace

TfrmWatches::TfrmWatches(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Watches"));
  tvwWatches = new QTreeWidget(this);
  tvwWatches->setObjectName(QStringLiteral("tvwWatches"));
  tvwWatches->setFrameShape(QFrame::NoFrame);
  tvwWatches->setColumnCount(2);
  tvwWatches->setHeaderLabels({tr("Expression"), tr("Value")});
  tvwWatches->header()->setStretchLastSection(true);
  tvwWatches->header()->resizeSection(0, 120);
  tvwWatches->setRootIsDecorated(true);
  tvwWatches->setUniformRowHeights(true);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(11);
  tvwWatches->setFont(fixed);
  tvwWatches->installEventFilter(this);
  editing_ = new TValueEditing(tvwWatches, [this](const QTreeWidgetItem* item) {
    if (!item->parent()) {
      const int index = tvwWatches->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
      return index >= 0 && index < expressions_.size() ? expressions_[index] : QString();
    }
    return item->data(0, kExpressionRole).toString();
  });
  editing_->OnSetValue = [this](const QString& expression, const QString& value) {
    if (OnSetValue) OnSetValue(expression, value);
  };
  setWidget(tvwWatches);

  pumWatches = new QMenu(this);
  pumWatches->setObjectName(QStringLiteral("pumWatches"));
  mniAddWatch = pumWatches->addAction(QStringLiteral("Add watch..."));
  mniAddWatch->setObjectName(QStringLiteral("mniAddWatch"));
  mniRemoveWatch = pumWatches->addAction(QStringLiteral("Remove watch"));
  mniRemoveWatch->setObjectName(QStringLiteral("mniRemoveWatch"));
  pumWatches->addSeparator();
  mniDockable = AddDockableMenuEntry(pumWatches);
  connect(mniAddWatch, &QAction::triggered, this, [this] {
    if (OnInsertWatch) OnInsertWatch();
  });
  connect(mniRemoveWatch, &QAction::triggered, this, [this] { RemoveSelected(); });
  connect(pumWatches, &QMenu::aboutToShow, this,
          [this] { mniRemoveWatch->setEnabled(SelectedWatch() >= 0); });
  tvwWatches->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwWatches, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumWatches->popup(tvwWatches->viewport()->mapToGlobal(p)); });
  resize(280, 200);
}

void TfrmWatches::SetExpressions(const QStringList& expressions) {
  expressions_.clear();
  for (const QString& e : expressions) {
    const QString expression = OneLine(e);
    if (!expression.isEmpty() && !expressions_.contains(expression) && expressions_.size() < kMaxWatches)
      expressions_ << expression;
  }
  Rebuild();
}

bool TfrmWatches::AddWatch(const QString& text) {
  const QString expression = OneLine(text);
  if (expression.isEmpty() || expressions_.contains(expression) || expressions_.size() >= kMaxWatches)
    return false;
  expressions_ << expression;
  auto* item = new QTreeWidgetItem(tvwWatches, {expression, QString()});
  tvwWatches->setCurrentItem(item);
  return true;
}

void TfrmWatches::RemoveWatch(int index) {
  if (index < 0 || index >= expressions_.size()) return;
  expressions_.removeAt(index);
  delete tvwWatches->takeTopLevelItem(index);
}

int TfrmWatches::SelectedWatch() const {
  const QTreeWidgetItem* item = tvwWatches->currentItem();
  while (item && item->parent()) item = item->parent();
  return item ? tvwWatches->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void TfrmWatches::RemoveSelected() { RemoveWatch(SelectedWatch()); }

void TfrmWatches::Rebuild() {
  tvwWatches->clear();
  for (const QString& expression : expressions_) new QTreeWidgetItem(tvwWatches, {expression, QString()});
}

void TfrmWatches::ShowValues(const TEvaluator& evaluate) {
  TVariableTreeBuilder builder(tvwWatches);
  for (int i = 0; i < expressions_.size(); ++i) {
    QTreeWidgetItem* row = tvwWatches->topLevelItem(i);
    if (!row) break;
    QSet<QString> expanded;
    const bool rowExpanded = row->isExpanded();
    CollectExpanded(row, QString(), expanded);
    qDeleteAll(row->takeChildren());
    const TWatchLines lines = evaluate ? evaluate(expressions_[i]) : TWatchLines();
    if (lines.isEmpty()) {
      SetWatchValue(row, QString());
      continue;
    }
    const bool isArray = lines.first().second == QLatin1String("Array");
    SetWatchValue(row, isArray ? QStringLiteral("(array)") : lines.first().second);
    builder.Reset(row);
    if (isArray) builder.OpenArray(lines.first().first, row);
    for (int j = 1; j < lines.size(); ++j) builder.Add(lines[j].first, lines[j].second);
    RestoreExpanded(row, QString(), expanded);
    row->setExpanded(rowExpanded);
  }
}

void TfrmWatches::ClearValues() {
  for (int i = 0; i < tvwWatches->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = tvwWatches->topLevelItem(i);
    qDeleteAll(row->takeChildren());
    SetWatchValue(row, QString());
  }
}

QString TfrmWatches::ValueText(int index) const {
  const QTreeWidgetItem* row = tvwWatches->topLevelItem(index);
  return row ? row->text(1) : QString();
}

bool TfrmWatches::EditValue(QTreeWidgetItem* item) { return editing_->Edit(item); }

bool TfrmWatches::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwWatches && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Insert) {
      if (OnInsertWatch) OnInsertWatch();
      return true;
    }
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      RemoveSelected();
      return true;
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
}

void TfrmWatches::LoadLayout(TIniFile& ini) {
  const QString s = objectName();
  QHeaderView* header = tvwWatches->header();
  for (int i = 0; i < header->count(); ++i) {
    const int width = ini.ReadInteger(s, ColumnKey(i), header->sectionSize(i));
    if (width >= 0) header->resizeSection(i, std::min(width, kMaxColumnWidth));
  }
  // Only keys the section holds are read: a huge count costs nothing.
  const int count =
      std::min(ini.ReadInteger(s, QStringLiteral("WatchCount"), 0), int(ini.ReadSectionValues(s).size()));
  QStringList expressions;
  for (int i = 0; i < count; ++i)
    expressions << ini.ReadString(s, QStringLiteral("Watch%1").arg(i), QString());
  SetExpressions(expressions);
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}

void TfrmWatches::SaveLayout(TIniFile& ini) {
  TDockableFormBase::SaveLayout(ini);
  const QString s = objectName();
  QHeaderView* header = tvwWatches->header();
  for (int i = 0; i < header->count(); ++i) ini.WriteInteger(s, ColumnKey(i), header->sectionSize(i));
  ini.WriteInteger(s, QStringLiteral("WatchCount"), int(expressions_.size()));
  for (int i = 0; i < expressions_.size(); ++i)
    ini.WriteString(s, QStringLiteral("Watch%1").arg(i), expressions_[i]);
}
