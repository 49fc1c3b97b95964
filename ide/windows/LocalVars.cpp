#include "LocalVars.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QTreeWidget>
#include <algorithm>

#include <malloc.h>

#include "IniFile.h"
#include "Protocol.h"
#include "VariableTree.h"

namespace {

// Stored column widths are kept within this range.
constexpr int kMaxColumnWidth = 10000;

// Once this many nodes were held, clearing hands the memory back to the
// system.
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
  tvwMain->setStyleSheet(
      QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight);"
                     " border-bottom: 1px solid palette(midlight); }"));
  setWidget(tvwMain);

  pumVars = new QMenu(this);
  pumVars->setObjectName(QStringLiteral("pumVars"));
  mniDockable = AddDockableMenuEntry(pumVars);
  tvwMain->installEventFilter(this);
  tvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwMain, &QTreeWidget::itemExpanded, this, &TfrmLocalVars::Populate);
  connect(tvwMain, &QTreeWidget::itemCollapsed, this, &TfrmLocalVars::Collapsed);
  connect(tvwMain, &QTreeWidget::itemActivated, this, &TfrmLocalVars::Activated);
  connect(tvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumVars->popup(tvwMain->viewport()->mapToGlobal(p)); });

  InstallValueEditing();

  resize(280, 336);
}

// One variable line as it came (the texts shown are made with its item).
// Arrays keep their lower-case name (Key) to find their expansion again at
// the next stop.
struct TfrmLocalVars::TNode {
  QString Name;
  qsizetype PrefixLength = 0;  // of the enclosing array's prefix; 0 at the top
  QString Value;
  QString Key;  // arrays: the lower-case name
  // Dropped lines: the prefix of the elements dropped after this line
  // (empty when none are).
  QString SkipPrefix;
  TNode* Parent = nullptr;  // the array this is an element of
  bool IsArray = false;
  bool IsThis = false;
  bool Dropped = false;       // a repeated line, not shown
  bool RepeatedRoot = false;  // dropped as a repeated top-level name
  std::vector<std::unique_ptr<TNode>> Children;
  QTreeWidgetItem* Item = nullptr;
  bool Populated = false;  // items exist for the children
  // Values by pages.
  bool Paged = false;
  TDebugValue Handle;     // the value as the engine gave it
  int NextPage = 0;       // the page of members to ask for next
  bool Fetching = false;  // a page was asked for and has not come
  bool MoreRow = false;   // the row "..." that asks for the next page
};

namespace {

// A member's name after its value's expression: the key of "[key]", the
// property of "->name" or "->{"name"}".
QString MemberName(const QString& rest) {
  if (rest.startsWith(QLatin1Char('[')) && rest.endsWith(QLatin1Char(']')))
    return rest.mid(1, rest.size() - 2);
  if (rest.startsWith(QLatin1String("->{")) && rest.endsWith(QLatin1Char('}')))
    return rest.mid(3, rest.size() - 4);
  if (rest.startsWith(QLatin1String("->"))) return rest.mid(2);
  return rest;
}

}  // namespace

TfrmLocalVars::~TfrmLocalVars() = default;

void TfrmLocalVars::AddVariable(const QString& name, const QString& value) { Add(name, value, false); }

void TfrmLocalVars::AddThisVariable(const QString& name, const QString& value) {
  if (value.isEmpty() && name == QLatin1String("$this")) return;
  Add(name, value, true);
}

void TfrmLocalVars::Add(const QString& name, const QString& value, bool isThis) {
  if (name.isEmpty()) return;
  if (m_comparing) {
    if (Matches(name, value, isThis)) return;
    m_comparing = false;
    TruncateLines(m_compared);
  }
  AddNode(name, value, isThis);
}

// Where a line is placed and what it opens or drops follows from the names,
// the array lines and the $this lines before it; a line alike in those is
// the line it replaces, whatever its value.
bool TfrmLocalVars::Matches(const QString& name, const QString& value, bool isThis) {
  if (m_compared >= m_lines.size()) return false;
  TNode& node = *m_lines[m_compared];
  const bool isArray = value == QLatin1String("Array");
  if (node.IsThis != isThis || node.IsArray != isArray || node.Name != name) return false;
  if (!isArray && node.Value != value) {
    node.Value = value;
    if (node.Item) node.Item->setText(1, value);
  }
  ++m_compared;
  return true;
}

void TfrmLocalVars::AddNode(const QString& name, const QString& value, bool isThis) {
  const bool isArray = value == QLatin1String("Array");
  auto node = std::make_unique<TNode>();
  node->Name = name;
  node->Value = value;
  node->IsArray = isArray;
  node->IsThis = isThis;
  TNode* added = node.get();
  const auto drop = [&](bool repeatedRoot) {
    added->Dropped = true;
    added->RepeatedRoot = repeatedRoot;
    added->SkipPrefix = m_skipPrefix;
    m_lines.push_back(added);
    m_dropped.push_back(std::move(node));
  };
  if (!m_skipPrefix.isEmpty()) {
    if (name.startsWith(m_skipPrefix, Qt::CaseInsensitive)) return drop(false);
    m_skipPrefix.clear();
  }
  // The line that ends members left out by the report's bounds ("...")
  // belongs to the array whose elements it cuts.
  const bool leftOut =
      name == QLatin1String(proto::kLeftOutExpression.data(), qsizetype(proto::kLeftOutExpression.size())) &&
      !m_openNodes.empty();
  while (!leftOut && !m_arrayPrefix.isEmpty() &&
         !name.startsWith(m_arrayPrefix.last(), Qt::CaseInsensitive)) {
    m_arrayPrefix.removeLast();
    m_openNodes.pop_back();
  }
  if (m_arrayPrefix.isEmpty()) {
    if (m_rootNames.contains(name)) {
      if (isArray) m_skipPrefix = name + QLatin1Char('[');
      return drop(true);
    }
    m_rootNames.insert(name);
  }

  node->PrefixLength = m_arrayPrefix.isEmpty() || leftOut ? 0 : m_arrayPrefix.last().size();
  m_lines.push_back(added);
  if (qsizetype(m_lines.size() - m_dropped.size()) > kTrimAfterNodes) m_trimWanted = true;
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
    added->Parent = parent;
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

void TfrmLocalVars::TruncateLines(std::size_t index) {
  if (index == 0) return ClearTree();
  while (m_lines.size() > index) RemoveLastLine();
  // The arrays open after the last line kept: those of the last line shown
  // up to there, unless a repeated top-level name closed them since.
  m_skipPrefix = m_lines.back()->SkipPrefix;
  m_openNodes.clear();
  m_arrayPrefix.clear();
  for (std::size_t j = m_lines.size(); j-- > 0;) {
    TNode* line = m_lines[j];
    if (line->Dropped) {
      if (line->RepeatedRoot) break;
      continue;
    }
    for (TNode* open = line->IsArray ? line : line->Parent; open; open = open->Parent)
      m_openNodes.push_back(open);
    std::reverse(m_openNodes.begin(), m_openNodes.end());
    for (const TNode* open : m_openNodes) m_arrayPrefix << open->Key + QLatin1Char('[');
    break;
  }
}

// The lines go newest first, so each is the last of its list: the last
// child of its array, the last $this row or the last other top-level row.
void TfrmLocalVars::RemoveLastLine() {
  TNode* line = m_lines.back();
  m_lines.pop_back();
  if (line->Dropped) {
    m_dropped.pop_back();
    return;
  }
  delete line->Item;
  if (TNode* parent = line->Parent) {
    parent->Children.pop_back();
    if (parent->Children.empty() && parent->Item)
      parent->Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  } else {
    m_rootNames.remove(line->Name);
    // A value by pages keeps the report's order: $this after the variables.
    if (line->IsThis && !line->Paged)
      m_roots.erase(m_roots.begin() + --m_thisRows);
    else
      m_roots.pop_back();
  }
}

QTreeWidgetItem* TfrmLocalVars::MakeItem(TNode& node) {
  const QString& name = node.Name;
  if (node.Paged) {
    const QString shown = node.MoreRow                        ? name
                          : node.Parent                       ? MemberName(name.mid(node.Parent->Name.size()))
                          : name.startsWith(QLatin1Char('$')) ? name.mid(1)
                                                              : name;
    auto* item = new QTreeWidgetItem(QStringList{shown, node.Value});
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&node)));
    if (node.MoreRow || node.Handle.Members != 0)
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    node.Item = item;
    return item;
  }
  auto* item =
      new QTreeWidgetItem(QStringList{node.PrefixLength > 0 ? VariableElementName(name.mid(node.PrefixLength))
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
  if (node->Paged) {
    if (node->MoreRow) {
      if (node->Parent) FetchMembers(*node->Parent);
      return;
    }
    m_expanded.insert(node->Key);
    if (node->NextPage == 0) FetchMembers(*node);
    return;
  }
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

void TfrmLocalVars::Activated(QTreeWidgetItem* item) {
  auto* node = item ? static_cast<TNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
  if (node && node->MoreRow && node->Parent) FetchMembers(*node->Parent);
}

void TfrmLocalVars::AddValue(const TDebugValue& value, bool isThis) {
  if (value.Expression.isEmpty() || (isThis && value.Members == 0)) return;
  if (m_comparing) {
    if (MatchesValue(value, isThis)) return;
    m_comparing = false;
    TruncateLines(m_compared);
  }
  auto node = std::make_unique<TNode>();
  TNode* added = node.get();
  node->Name = value.Expression;
  node->Value = value.Value;
  node->Key = value.Expression.toLower();
  node->Paged = true;
  node->Handle = value;
  // The frame's object is the last row, after the function's variables.
  node->IsThis = isThis;
  m_lines.push_back(added);
  if (m_rootNames.contains(value.Expression)) {
    added->Dropped = true;
    added->RepeatedRoot = true;
    m_dropped.push_back(std::move(node));
    return;
  }
  m_rootNames.insert(value.Expression);
  m_roots.push_back(std::move(node));
  tvwMain->addTopLevelItem(MakeItem(*added));
  if (value.Members != 0 && m_expanded.contains(added->Key)) added->Item->setExpanded(true);
}

bool TfrmLocalVars::MatchesValue(const TDebugValue& value, bool isThis) {
  if (m_compared >= m_lines.size()) return false;
  TNode& node = *m_lines[m_compared];
  if (!node.Paged || node.IsThis != isThis || node.Name != value.Expression) return false;
  ++m_compared;
  if (node.Dropped) return true;
  node.Handle = value;
  if (node.Value != value.Value) {
    node.Value = value.Value;
    node.Item->setText(1, value.Value);
  }
  // The members may have changed whatever the value's text says.
  DropMembers(node);
  node.Item->setChildIndicatorPolicy(value.Members != 0 ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  if (node.Item->isExpanded()) FetchMembers(node);
  return true;
}

void TfrmLocalVars::DropMembers(TNode& node) {
  for (auto& child : node.Children) delete child->Item;
  node.Children.clear();
  node.NextPage = 0;
  if (node.Fetching) --m_pagesAwaited;
  node.Fetching = false;
}

void TfrmLocalVars::FetchMembers(TNode& node) {
  if (node.Fetching || !OnMembersWanted) return;
  node.Fetching = true;
  // The handler may come back here (an answer at once) and must find the
  // row asking.
  ++m_pagesAwaited;
  if (!OnMembersWanted(node.Handle, node.NextPage) && node.Fetching) {
    node.Fetching = false;
    --m_pagesAwaited;
  }
}

TfrmLocalVars::TNode* TfrmLocalVars::FindValue(const QString& expression) const {
  const std::vector<std::unique_ptr<TNode>>* level = &m_roots;
  for (;;) {
    TNode* inside = nullptr;
    for (const auto& n : *level) {
      if (!n->Paged || n->MoreRow || !expression.startsWith(n->Name)) continue;
      if (n->Name.size() == expression.size()) return n.get();
      const QStringView rest = QStringView(expression).mid(n->Name.size());
      if (rest.startsWith(QLatin1Char('[')) || rest.startsWith(QLatin1String("->"))) {
        inside = n.get();
        break;
      }
    }
    if (!inside) return nullptr;
    level = &inside->Children;
  }
}

void TfrmLocalVars::AddMembers(const TValuePage& page) {
  TNode* node = FindValue(page.Of.Expression);
  if (!node || !node->Item || node->Handle.Frame != page.Of.Frame || !node->Fetching ||
      node->NextPage != page.Page)
    return;
  node->Fetching = false;
  --m_pagesAwaited;
  ++node->NextPage;
  if (!node->Children.empty() && node->Children.back()->MoreRow) {
    delete node->Children.back()->Item;
    node->Children.pop_back();
  }
  const std::size_t first = node->Children.size();
  QList<QTreeWidgetItem*> items;
  items.reserve(page.Members.size() + 1);
  auto add = [&](std::unique_ptr<TNode> child) {
    child->Paged = true;
    child->Parent = node;
    items.append(MakeItem(*child));
    node->Children.push_back(std::move(child));
  };
  for (const TDebugValue& member : page.Members) {
    auto child = std::make_unique<TNode>();
    child->Name = member.Expression;
    child->Value = member.Value;
    child->Key = member.Expression.toLower();
    child->Handle = member;
    add(std::move(child));
  }
  if (page.Remaining > 0) {
    auto more = std::make_unique<TNode>();
    more->MoreRow = true;
    more->Name = QStringLiteral("...");
    more->Value = page.Remaining == 1 ? QStringLiteral("(1 more member)")
                                      : QStringLiteral("(%1 more members)").arg(page.Remaining);
    add(std::move(more));
  }
  node->Item->addChildren(items);
  if (node->Children.empty())
    node->Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  for (std::size_t i = first; i < node->Children.size(); ++i) {
    TNode& child = *node->Children[i];
    if (!child.MoreRow && child.Handle.Members != 0 && m_expanded.contains(child.Key))
      child.Item->setExpanded(true);
  }
}

void TfrmLocalVars::BeginVariables() {
  EndVariables();
  m_comparing = true;
  m_compared = 0;
}

void TfrmLocalVars::EndVariables() {
  if (!m_comparing) return;
  m_comparing = false;
  if (m_compared < m_lines.size()) TruncateLines(m_compared);
}

void TfrmLocalVars::ClearTree() {
  m_pagesAwaited = 0;  // what comes for the rows that go is dropped
  m_arrayPrefix.clear();
  m_openNodes.clear();
  m_skipPrefix.clear();
  m_rootNames.clear();
  m_thisRows = 0;
  tvwMain->clear();
  m_lines.clear();
  m_dropped.clear();
  m_roots.clear();
}

void TfrmLocalVars::ClearVariables() {
  m_comparing = false;
  ClearTree();
  // A large tree leaves its memory with the allocator; give it back.
  if (m_trimWanted) malloc_trim(0);
  m_trimWanted = false;
}

bool TfrmLocalVars::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwMain && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    const int before = resize->oldSize().width();
    const int now = resize->size().width();
    QHeaderView* header = tvwMain->header();
    if (before > 0 && now > 0 && before != now && header->count() > 1) {
      const int name = int(qint64(header->sectionSize(0)) * now / before);
      header->resizeSection(0, std::clamp(name, header->minimumSectionSize(), std::max(now - 20, 20)));
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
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

// ---- Values set by the user ----------------------------------------------------------

void TfrmLocalVars::InstallValueEditing() {
  // A line's name is its expression; $this itself, and the line of members
  // a report left out, take no value.
  m_editing = new TValueEditing(tvwMain, [](const QTreeWidgetItem* item) {
    const auto* node = static_cast<const TNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (!node || node->Name == QLatin1String("$this") ||
        node->Name ==
            QLatin1String(proto::kLeftOutExpression.data(), qsizetype(proto::kLeftOutExpression.size())))
      return QString();
    return node->Name;
  });
  m_editing->OnSetValue = [this](const QString& expression, const QString& value) {
    if (OnSetValue) OnSetValue(expression, value);
  };
}

bool TfrmLocalVars::EditValue(QTreeWidgetItem* item) { return m_editing->Edit(item); }

bool TfrmLocalVars::ReplaceValue(const QString& expression, const QList<QPair<QString, QString>>& lines) {
  if (lines.isEmpty()) return false;
  // A member fetched by pages is a row of its own, not a line of the
  // report: a plain value is written into it.
  if (TNode* member = FindValue(expression); member && member->Parent && member->Item && lines.size() == 1) {
    member->Value = lines.first().second;
    member->Handle.Value = member->Value;
    member->Item->setText(1, member->Value);
    return true;
  }
  struct TLine {
    QString Name, Value;
    bool IsThis;
  };
  std::vector<TLine> report;
  report.reserve(m_lines.size() + std::size_t(lines.size()));
  const TNode* replaced = nullptr;
  auto inside = [&](const TNode* node) {
    for (const TNode* p = node->Parent; p; p = p->Parent)
      if (p == replaced) return true;
    return false;
  };
  for (const TNode* node : m_lines) {
    if (node->Dropped) continue;
    if (!replaced && node->Name == expression) {
      replaced = node;
      for (const auto& [name, value] : lines) report.push_back({name, value, node->IsThis});
      continue;
    }
    if (replaced && inside(node)) continue;
    report.push_back({node->Name, node->Value, node->IsThis});
  }
  if (!replaced) return false;
  // Given again as a report, the lines before the changed one keep their
  // items; an array expanded stays expanded.
  BeginVariables();
  for (const TLine& line : report) {
    if (line.IsThis)
      AddThisVariable(line.Name, line.Value);
    else
      AddVariable(line.Name, line.Value);
  }
  EndVariables();
  return true;
}
