#include "LocalVars.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>

#include "IniFile.h"

namespace {

// Stored column widths are kept within this range.
constexpr int kMaxColumnWidth = 10000;

QString ColumnKey(int i) { return QStringLiteral("Column%1Width").arg(i); }

}  // namespace

TfrmLocalVars::TfrmLocalVars(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("- Set by IDEDesktop -"));
  tvwMain = new QTreeWidget(this);
  tvwMain->setObjectName(QStringLiteral("tvwMain"));
  tvwMain->setFrameShape(QFrame::NoFrame);
  tvwMain->setColumnCount(2);
  tvwMain->setHeaderLabels({tr("Name"), tr("Value")});
  tvwMain->header()->setSectionsMovable(true);
  tvwMain->header()->setStretchLastSection(true);
  tvwMain->header()->resizeSection(0, 97);
  tvwMain->header()->resizeSection(1, 175);
  tvwMain->setRootIsDecorated(true);
  tvwMain->setUniformRowHeights(true);
  tvwMain->setExpandsOnDoubleClick(true);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(11);
  tvwMain->setFont(fixed);
  tvwMain->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight);"
                                        " border-bottom: 1px solid palette(midlight); }"));
  setWidget(tvwMain);
  m_builder = TVariableTreeBuilder(tvwMain);

  pumVars = new QMenu(this);
  pumVars->setObjectName(QStringLiteral("pumVars"));
  mniDockable = AddDockableMenuEntry(pumVars);
  tvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumVars->popup(tvwMain->viewport()->mapToGlobal(p)); });

  resize(280, 336);
}

void TfrmLocalVars::AddVariable(const QString& name, const QString& value) {
  m_builder.Add(name, value);
}

void TfrmLocalVars::ClearVariables() {
  m_builder.Reset();
  tvwMain->clear();
}

void TfrmLocalVars::LoadLayout(TIniFile& ini) {
  setToolTip(windowTitle());
  const QString s = objectName();
  QHeaderView* header = tvwMain->header();
  for (int i = 0; i < header->count(); ++i) {
    const int width = ini.ReadInteger(s, ColumnKey(i), header->sectionSize(i));
    if (width >= 0) header->resizeSection(i, std::min(width, kMaxColumnWidth));
  }
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}

void TfrmLocalVars::SaveLayout(TIniFile& ini) {
  TDockableFormBase::SaveLayout(ini);
  const QString s = objectName();
  QHeaderView* header = tvwMain->header();
  for (int i = 0; i < header->count(); ++i) ini.WriteInteger(s, ColumnKey(i), header->sectionSize(i));
}
