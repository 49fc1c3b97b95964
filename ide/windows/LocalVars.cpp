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

// An element's name after its array's prefix: the key without the closing
// "]". A member of an element that is an object ("0]->p" of $a[0]->p) keeps
// its member part and loses only the bracket that closes the key ("0->p").
QString ElementName(const QString& rest) {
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

  pumVars = new QMenu(this);
  pumVars->setObjectName(QStringLiteral("pumVars"));
  mniDockable = AddDockableMenuEntry(pumVars);
  tvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumVars->popup(tvwMain->viewport()->mapToGlobal(p)); });

  resize(280, 336);
}

void TfrmLocalVars::AddVariable(const QString& name, const QString& value) {
  if (name.isEmpty()) return;
  QString shown = name.startsWith(QLatin1Char('$')) ? name.mid(1) : name;
  const QString lower = name.toLower();

  while (!m_arrayPrefix.isEmpty() && !lower.startsWith(m_arrayPrefix.last())) {
    m_arrayPrefix.removeLast();
    m_currentParent = m_currentParent ? m_currentParent->parent() : nullptr;
  }
  if (!m_arrayPrefix.isEmpty()) shown = ElementName(name.mid(m_arrayPrefix.last().size()));

  const bool isArray = value == QLatin1String("Array");
  const QStringList texts{shown, isArray ? QStringLiteral("(array)") : value};
  auto* node = m_currentParent ? new QTreeWidgetItem(m_currentParent, texts) : new QTreeWidgetItem(texts);
  if (!m_currentParent) tvwMain->addTopLevelItem(node);
  if (isArray) {
    m_arrayPrefix << lower + QLatin1Char('[');
    m_currentParent = node;
  }
}

void TfrmLocalVars::ClearVariables() {
  m_arrayPrefix.clear();
  m_currentParent = nullptr;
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
