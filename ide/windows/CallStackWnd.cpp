#include "CallStackWnd.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

#include "IniFile.h"

namespace {

constexpr int kMaxColumnWidth = 10000;
constexpr int kIndexRole = Qt::UserRole;

QString ColumnKey(int i) { return QStringLiteral("Column%1Width").arg(i); }

}  // namespace

TfrmCallStack::TfrmCallStack(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Call stack"));
  tvwFrames = new QTreeWidget(this);
  tvwFrames->setObjectName(QStringLiteral("tvwFrames"));
  tvwFrames->setFrameShape(QFrame::NoFrame);
  tvwFrames->setColumnCount(colCount);
  tvwFrames->setHeaderLabels({tr("Function"), tr("File"), tr("Line")});
  tvwFrames->setRootIsDecorated(false);
  tvwFrames->setUniformRowHeights(true);
  tvwFrames->setAllColumnsShowFocus(true);
  tvwFrames->header()->setStretchLastSection(true);
  tvwFrames->header()->resizeSection(colFunction, 160);
  tvwFrames->header()->resizeSection(colFile, 120);
  tvwFrames->installEventFilter(this);
  setWidget(tvwFrames);
  connect(tvwFrames, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { ActivateFrame(SelectedFrame()); });

  pumFrames = new QMenu(this);
  pumFrames->setObjectName(QStringLiteral("pumFrames"));
  mniDockable = AddDockableMenuEntry(pumFrames);
  tvwFrames->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwFrames, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumFrames->popup(tvwFrames->viewport()->mapToGlobal(p)); });
  resize(360, 180);
}

void TfrmCallStack::SetFrames(const QList<TStackFrame>& frames, int omitted) {
  frames_ = frames;
  tvwFrames->clear();
  for (int i = 0; i < frames.size(); ++i) {
    const TStackFrame& frame = frames[i];
    auto* item = new QTreeWidgetItem(tvwFrames);
    item->setText(colFunction, frame.Function);
    item->setText(colFile, QFileInfo(frame.FileName).fileName());
    item->setToolTip(colFile, frame.FileName);
    item->setText(colLine, frame.Line > 0 ? QString::number(frame.Line) : QString());
    item->setData(colFunction, kIndexRole, i);
  }
  if (omitted > 0) {
    auto* item = new QTreeWidgetItem(tvwFrames);
    item->setText(colFunction, QStringLiteral("(%1 more frames not shown)").arg(omitted));
    item->setData(colFunction, kIndexRole, -1);
    item->setFlags(Qt::ItemIsEnabled);
  }
}

void TfrmCallStack::ClearFrames() {
  frames_.clear();
  tvwFrames->clear();
}

int TfrmCallStack::SelectedFrame() const {
  const QTreeWidgetItem* item = tvwFrames->currentItem();
  if (!item) return -1;
  const int index = item->data(colFunction, kIndexRole).toInt();
  return index >= 0 && index < frames_.size() ? index : -1;
}

void TfrmCallStack::ActivateFrame(int index) {
  if (index < 0 || index >= frames_.size()) return;
  tvwFrames->setCurrentItem(tvwFrames->topLevelItem(index));
  if (OnFrameActivated) OnFrameActivated(index, frames_[index]);
}

bool TfrmCallStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwFrames && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      ActivateFrame(SelectedFrame());
      return true;
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
}

void TfrmCallStack::LoadLayout(TIniFile& ini) {
  const QString s = objectName();
  QHeaderView* header = tvwFrames->header();
  for (int i = 0; i < header->count(); ++i) {
    const int width = ini.ReadInteger(s, ColumnKey(i), header->sectionSize(i));
    if (width >= 0) header->resizeSection(i, std::min(width, kMaxColumnWidth));
  }
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}

void TfrmCallStack::SaveLayout(TIniFile& ini) {
  TDockableFormBase::SaveLayout(ini);
  const QString s = objectName();
  QHeaderView* header = tvwFrames->header();
  for (int i = 0; i < header->count(); ++i) ini.WriteInteger(s, ColumnKey(i), header->sectionSize(i));
}
