#include "LocalVars.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>

#include <malloc.h>

#include "IniFile.h"
#include "VariableTree.h"

namespace {

// Stored column widths are kept within this range.
constexpr int kMaxColumnWidth = 10000;

// Freeing at least this many nodes hands the memory back to the system.
constexpr qsizetype kTrimAfterNodes = 10000;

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

  pumVars = new QMenu(this);
  pumVars->setObjectName(QStringLiteral("pumVars"));
  mniDockable = AddDockableMenuEntry(pumVars);
  tvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwMain, &QTreeWidget::itemExpanded, this, &TfrmLocalVars::Populate);
  connect(tvwMain, &QTreeWidget::itemCollapsed, this, &TfrmLocalVars::Collapsed);
  connect(tvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumVars->popup(tvwMain->viewport()->mapToGlobal(p)); });

  resize(280, 336);
}

// One variable line as it came (the texts shown are made with its item).
// Arrays keep their lower-case name (Key) to find their expansion again at
// the next stop.
struct TfrmLocalVars::TNode {
  QString Name;
  qsizetype PrefixLength = 0;  // of the enclosing array's prefix; 0 at the top
  QString Value;
  QString Key;
  bool IsArray = false;
  std::vector<std::unique_ptr<TNode>> Children;
  QTreeWidgetItem* Item = nullptr;
  bool Populated = false;  // items exist for the children
};

TfrmLocalVars::~TfrmLocalVars() = default;

void TfrmLocalVars::AddVariable(const QString& name, const QString& value) { Add(name, value, false); }

void TfrmLocalVars::AddThisVariable(const QString& name, const QString& value) {
  if (value.isEmpty() && name == QLatin1String("$this")) return;
  Add(name, value, true);
}

void TfrmLocalVars::Add(const QString& name, const QString& value, bool isThis) {
  if (name.isEmpty()) return;
  if (!m_skipPrefix.isEmpty()) {
    if (name.startsWith(m_skipPrefix, Qt::CaseInsensitive)) return;
    m_skipPrefix.clear();
  }
  while (!m_arrayPrefix.isEmpty() && !name.startsWith(m_arrayPrefix.last(), Qt::CaseInsensitive)) {
    m_arrayPrefix.removeLast();
    m_openNodes.pop_back();
  }
  const bool isArray = value == QLatin1String("Array");
  if (m_arrayPrefix.isEmpty()) {
    if (m_rootNames.contains(name)) {
      if (isArray) m_skipPrefix = name + QLatin1Char('[');
      return;
    }
    m_rootNames.insert(name);
  }

  auto node = std::make_unique<TNode>();
  node->Name = name;
  node->PrefixLength = m_arrayPrefix.isEmpty() ? 0 : m_arrayPrefix.last().size();
  node->Value = value;
  node->IsArray = isArray;
  TNode* added = node.get();
  ++m_nodeCount;
  if (m_openNodes.empty()) {
    const auto at = isThis ? m_roots.begin() + m_thisRows : m_roots.end();
    m_roots.insert(at, std::move(node));
    QTreeWidgetItem* item = MakeItem(*added);
    if (isThis)
      tvwMain->insertTopLevelItem(m_thisRows++, item);
    else
      tvwMain->addTopLevelItem(item);
  } else {
    TNode* parent = m_openNodes.back();
    parent->Children.push_back(std::move(node));
    if (parent->Item) {
      if (parent->Populated)
        parent->Item->addChild(MakeItem(*added));
      else if (parent->Children.size() == 1)
        parent->Item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
  if (isArray) {
    added->Key = name.toLower();
    m_arrayPrefix << added->Key + QLatin1Char('[');
    m_openNodes.push_back(added);
    if (added->Item && m_expanded.contains(added->Key)) {
      added->Populated = true;
      added->Item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      added->Item->setExpanded(true);
    }
  }
}

QTreeWidgetItem* TfrmLocalVars::MakeItem(TNode& node) {
  const QString& name = node.Name;
  auto* item = new QTreeWidgetItem(QStringList{
      node.PrefixLength > 0 ? VariableElementName(name.mid(node.PrefixLength))
      : name.startsWith(QLatin1Char('$')) ? name.mid(1)
                                           : name,
      node.IsArray ? QStringLiteral("(array)") : node.Value});
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&node)));
  if (!node.Children.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  node.Item = item;
  return item;
}

// The items of an array's elements, made when it is first expanded.
void TfrmLocalVars::Populate(QTreeWidgetItem* item) {
  auto* node = static_cast<TNode*>(item->data(0, Qt::UserRole).value<void*>());
  if (!node) return;
  if (node->IsArray) m_expanded.insert(node->Key);
  if (node->Populated) return;
  node->Populated = true;
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(node->Children.size()));
  for (auto& child : node->Children) items.append(MakeItem(*child));
  item->addChildren(items);
  if (node->Children.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  for (auto& child : node->Children)
    if (child->IsArray && m_expanded.contains(child->Key)) child->Item->setExpanded(true);
}

void TfrmLocalVars::Collapsed(QTreeWidgetItem* item) {
  if (auto* node = static_cast<TNode*>(item->data(0, Qt::UserRole).value<void*>()))
    m_expanded.remove(node->Key);
}

void TfrmLocalVars::ClearVariables() {
  m_arrayPrefix.clear();
  m_openNodes.clear();
  m_skipPrefix.clear();
  m_rootNames.clear();
  m_thisRows = 0;
  tvwMain->clear();
  m_roots.clear();
  // A large tree leaves its memory with the allocator; give it back.
  if (m_nodeCount > kTrimAfterNodes) malloc_trim(0);
  m_nodeCount = 0;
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
