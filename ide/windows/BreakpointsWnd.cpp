#include "BreakpointsWnd.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

#include "IniFile.h"

namespace {

constexpr int kMaxColumnWidth = 10000;
constexpr int kFileRole = Qt::UserRole;
constexpr int kLineRole = Qt::UserRole + 1;

QString ColumnKey(int i) { return QStringLiteral("Column%1Width").arg(i); }

}  // namespace

TfrmBreakpoints::TfrmBreakpoints(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Breakpoints"));
  tvwBreakpoints = new QTreeWidget(this);
  tvwBreakpoints->setObjectName(QStringLiteral("tvwBreakpoints"));
  tvwBreakpoints->setFrameShape(QFrame::NoFrame);
  tvwBreakpoints->setColumnCount(colCount);
  tvwBreakpoints->setHeaderLabels({tr("File"), tr("Line"), tr("Condition"), tr("Hit count"), tr("Debugger")});
  tvwBreakpoints->setRootIsDecorated(false);
  tvwBreakpoints->setUniformRowHeights(true);
  tvwBreakpoints->setAllColumnsShowFocus(true);
  tvwBreakpoints->setSelectionMode(QAbstractItemView::SingleSelection);
  tvwBreakpoints->header()->setStretchLastSection(true);
  tvwBreakpoints->header()->resizeSection(colFile, 140);
  tvwBreakpoints->header()->resizeSection(colLine, 45);
  tvwBreakpoints->header()->resizeSection(colCondition, 140);
  tvwBreakpoints->installEventFilter(this);
  setWidget(tvwBreakpoints);

  connect(tvwBreakpoints, &QTreeWidget::itemChanged, this, &TfrmBreakpoints::RowChanged);
  connect(tvwBreakpoints, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { GotoSelected(); });

  pumBreakpoints = new QMenu(this);
  pumBreakpoints->setObjectName(QStringLiteral("pumBreakpoints"));
  mniProperties = pumBreakpoints->addAction(QStringLiteral("Properties..."));
  mniProperties->setObjectName(QStringLiteral("mniProperties"));
  mniDelete = pumBreakpoints->addAction(QStringLiteral("Delete"));
  mniDelete->setObjectName(QStringLiteral("mniDelete"));
  pumBreakpoints->addSeparator();
  mniDockable = AddDockableMenuEntry(pumBreakpoints);
  connect(mniProperties, &QAction::triggered, this, [this] { EditSelected(); });
  connect(mniDelete, &QAction::triggered, this, [this] { RemoveSelected(); });
  connect(pumBreakpoints, &QMenu::aboutToShow, this, [this] {
    const bool row = tvwBreakpoints->currentItem() != nullptr;
    mniProperties->setEnabled(row);
    mniDelete->setEnabled(row);
  });
  tvwBreakpoints->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwBreakpoints, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumBreakpoints->popup(tvwBreakpoints->viewport()->mapToGlobal(p)); });

  resize(420, 200);
}

void TfrmBreakpoints::ShowBreakpoints(const TBreakpointList& list) {
  const QString selectedFile = RowFile(tvwBreakpoints->indexOfTopLevelItem(tvwBreakpoints->currentItem()));
  const int selectedLine = RowLine(tvwBreakpoints->indexOfTopLevelItem(tvwBreakpoints->currentItem()));
  filling_ = true;
  tvwBreakpoints->clear();
  QTreeWidgetItem* select = nullptr;
  for (const QString& file : list.Files()) {
    for (const TIDEBreakpoint& bp : list.Of(file)) {
      auto* item = new QTreeWidgetItem(tvwBreakpoints);
      item->setText(colFile, QFileInfo(file).fileName());
      item->setToolTip(colFile, file);
      item->setText(colLine, QString::number(bp.Line));
      item->setTextAlignment(colLine, Qt::AlignRight | Qt::AlignVCenter);
      item->setText(colCondition, bp.Condition);
      item->setText(colHitCount, bp.HitCountText());
      item->setText(colResolved, resolutions_.value({QFileInfo(file).absoluteFilePath(), bp.Line}));
      item->setData(colFile, kFileRole, file);
      item->setData(colFile, kLineRole, bp.Line);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(colFile, bp.Enabled ? Qt::Checked : Qt::Unchecked);
      if (file == selectedFile && bp.Line == selectedLine) select = item;
    }
  }
  if (select) tvwBreakpoints->setCurrentItem(select);
  filling_ = false;
}

// The debugger names files by their absolute path, the list perhaps by a
// project's relative name: both are compared made absolute.
void TfrmBreakpoints::SetResolution(const QString& file, int line, const QString& text) {
  const QString path = QFileInfo(file).absoluteFilePath();
  resolutions_.insert({path, line}, text);
  for (int i = 0; i < tvwBreakpoints->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tvwBreakpoints->topLevelItem(i);
    if (RowLine(i) == line && QFileInfo(RowFile(i)).absoluteFilePath() == path)
      item->setText(colResolved, text);
  }
}

void TfrmBreakpoints::ClearResolutions() {
  resolutions_.clear();
  for (int i = 0; i < tvwBreakpoints->topLevelItemCount(); ++i)
    tvwBreakpoints->topLevelItem(i)->setText(colResolved, QString());
}

QString TfrmBreakpoints::Resolution(const QString& file, int line) const {
  return resolutions_.value({QFileInfo(file).absoluteFilePath(), line});
}

QString TfrmBreakpoints::RowFile(int row) const {
  const QTreeWidgetItem* item = row >= 0 ? tvwBreakpoints->topLevelItem(row) : nullptr;
  return item ? item->data(colFile, kFileRole).toString() : QString();
}

int TfrmBreakpoints::RowLine(int row) const {
  const QTreeWidgetItem* item = row >= 0 ? tvwBreakpoints->topLevelItem(row) : nullptr;
  return item ? item->data(colFile, kLineRole).toInt() : 0;
}

int TfrmBreakpoints::RowCount() const { return tvwBreakpoints->topLevelItemCount(); }

void TfrmBreakpoints::GotoSelected() {
  const int row = tvwBreakpoints->indexOfTopLevelItem(tvwBreakpoints->currentItem());
  if (row >= 0 && commands_) commands_->GotoBreakpoint(RowFile(row), RowLine(row));
}

void TfrmBreakpoints::RemoveSelected() {
  const int row = tvwBreakpoints->indexOfTopLevelItem(tvwBreakpoints->currentItem());
  if (row >= 0 && commands_) commands_->RemoveBreakpoint(RowFile(row), RowLine(row));
}

void TfrmBreakpoints::EditSelected() {
  const int row = tvwBreakpoints->indexOfTopLevelItem(tvwBreakpoints->currentItem());
  if (row >= 0 && commands_) commands_->EditBreakpoint(RowFile(row), RowLine(row));
}

void TfrmBreakpoints::RowChanged(QTreeWidgetItem* item, int column) {
  if (filling_ || column != colFile || !commands_) return;
  const QString file = item->data(colFile, kFileRole).toString();
  const int line = item->data(colFile, kLineRole).toInt();
  // The command rebuilds the rows: the item is not used after it.
  commands_->SetBreakpointEnabled(file, line, item->checkState(colFile) == Qt::Checked);
}

bool TfrmBreakpoints::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwBreakpoints && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      RemoveSelected();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      GotoSelected();
      return true;
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
}

void TfrmBreakpoints::LoadLayout(TIniFile& ini) {
  const QString s = objectName();
  QHeaderView* header = tvwBreakpoints->header();
  for (int i = 0; i < header->count(); ++i) {
    const int width = ini.ReadInteger(s, ColumnKey(i), header->sectionSize(i));
    if (width >= 0) header->resizeSection(i, std::min(width, kMaxColumnWidth));
  }
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}

void TfrmBreakpoints::SaveLayout(TIniFile& ini) {
  TDockableFormBase::SaveLayout(ini);
  const QString s = objectName();
  QHeaderView* header = tvwBreakpoints->header();
  for (int i = 0; i < header->count(); ++i) ini.WriteInteger(s, ColumnKey(i), header->sectionSize(i));
}
