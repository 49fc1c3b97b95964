#include "ProjectManager.h"

#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Glyphs.h"
#include "IDEDesktop.h"
#include "IniFile.h"

namespace {

constexpr int kMaxColumnWidth = 10000;

QString ColumnKey(int i) { return QStringLiteral("Column%1Width").arg(i); }

// The texts come from the project and its entries whenever a node is
// painted, so a renamed project or entry shows its new name at once.
class TProjectTreeDelegate : public QStyledItemDelegate {
 public:
  TProjectTreeDelegate(TfrmProjectManager* form, QTreeWidget* tree)
      : QStyledItemDelegate(tree), m_form(form), m_tree(tree) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QTreeWidgetItem* node = m_tree->itemFromIndex(index);
    option->text = m_form->tvwProjectGetText(node, index.column());
    // The text comes from here, not from the item: sizes must count it too.
    if (!option->text.isEmpty()) option->features |= QStyleOptionViewItem::HasDisplay;
    if (index.column() == 0 && TfrmProjectManager::IsProjectNode(node)) option->font.setBold(true);
  }

 private:
  TfrmProjectManager* m_form;
  QTreeWidget* m_tree;
};

int Level(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

}  // namespace

TfrmProjectManager::TfrmProjectManager(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Project Manager"));
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tvwProject = new QTreeWidget(client);
  tvwProject->setObjectName(QStringLiteral("tvwProject"));
  tvwProject->setColumnCount(2);
  tvwProject->setHeaderLabels({tr("Files"), tr("Path")});
  tvwProject->header()->setSectionsMovable(true);
  tvwProject->header()->resizeSection(0, 123);
  tvwProject->header()->resizeSection(1, 179);
  tvwProject->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tvwProject->setRootIsDecorated(true);
  tvwProject->setItemDelegate(new TProjectTreeDelegate(this, tvwProject));
  tvwProject->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tvwProject, 1);

  StatusBar = new QStatusBar(client);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(17);
  layout->addWidget(StatusBar);
  setWidget(client);

  pumSourceFile = new QMenu(this);
  pumSourceFile->setObjectName(QStringLiteral("pumSourceFile"));
  auto entry = [this](const char* name, const QString& caption) {
    QAction* a = pumSourceFile->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  mniSourceOpen = entry("mniSourceOpen", tr("Open"));
  pumSourceFile->setDefaultAction(mniSourceOpen);
  mniProjectAddFile = entry("mniProjectAddFile", tr("Add to project..."));
  mniSourceRemove = entry("mniSourceRemove", tr("Remove from project"));
  mniSourceSave = entry("mniSourceSave", tr("Save"));
  mniProjectSave = entry("mniProjectSave", tr("Save"));
  mniSourceSaveAs = entry("mniSourceSaveAs", tr("Save as..."));
  mniTopSep = pumSourceFile->addSeparator();
  mniTopSep->setObjectName(QStringLiteral("mniTopSep"));
  mniStatusBar = entry("mniStatusBar", tr("Status bar"));
  mniStatusBar->setCheckable(true);
  mniStatusBar->setChecked(true);
  N2 = pumSourceFile->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  mniDockable = entry("mniDockable", tr("Dockable"));
  mniDockable->setCheckable(true);
  mniDockable->setChecked(true);
  SetDockableMenuEntry(mniDockable);

  // The handlers toggle the check marks themselves; undo the action's own
  // toggle first.
  auto toggling = [this](QAction* a, void (TfrmProjectManager::*handler)()) {
    connect(a, &QAction::triggered, this, [this, a, handler] {
      a->setChecked(!a->isChecked());
      (this->*handler)();
    });
  };
  connect(mniSourceOpen, &QAction::triggered, this, &TfrmProjectManager::tvwProjectDblClick);
  connect(mniProjectAddFile, &QAction::triggered, this, &TfrmProjectManager::mniProjectAddFileClick);
  connect(mniSourceRemove, &QAction::triggered, this, &TfrmProjectManager::mniSourceRemoveClick);
  connect(mniSourceSave, &QAction::triggered, this, &TfrmProjectManager::mniSourceSaveClick);
  connect(mniProjectSave, &QAction::triggered, this, &TfrmProjectManager::mniProjectSaveClick);
  connect(mniSourceSaveAs, &QAction::triggered, this, &TfrmProjectManager::mniSourceSaveAsClick);
  toggling(mniStatusBar, &TfrmProjectManager::mniStatusBarClick);
  toggling(mniDockable, &TfrmProjectManager::mniDockableClick);

  connect(tvwProject, &QTreeWidget::itemClicked, this, [this] { tvwProjectClick(); });
  // The keys move the focus too.
  connect(tvwProject, &QTreeWidget::currentItemChanged, this, [this] { tvwProjectClick(); });
  connect(tvwProject, &QTreeWidget::itemDoubleClicked, this, [this] { tvwProjectDblClick(); });
  connect(tvwProject, &QWidget::customContextMenuRequested, this, &TfrmProjectManager::pumSourceFilePopup);

  resize(304, 370);
}

// ---------------------------------------------------------------------------
// Tree

void TfrmProjectManager::RefreshTree() {
  tvwProject->clear();
  m_entries.clear();
  auto* project = new QTreeWidgetItem(tvwProject);
  project->setIcon(0, glyphs::ProjectNode());
  if (m_desktop) {
    const TProjectFileList& files = m_desktop->Project.Files();
    for (int i = 0; i < files.Count(); ++i) {
      TProjectFile* entry = files.Items(i);
      auto* node = new QTreeWidgetItem(project);
      node->setIcon(0, glyphs::FileNode());
      m_entries.insert(node, entry->weak_from_this());
    }
  }
  project->setExpanded(true);
  // The Files column is widened (never narrowed) until every name fits.
  const int needed = static_cast<const QAbstractItemView*>(tvwProject)->sizeHintForColumn(0);
  if (tvwProject->header()->sectionSize(0) < needed) tvwProject->header()->resizeSection(0, needed);
  tvwProject->setCurrentItem(nullptr);
  tvwProject->clearSelection();
  // The status line names the focused file: none now.
  tvwProjectClick();
}

bool TfrmProjectManager::IsProjectNode(const QTreeWidgetItem* node) { return node && Level(node) == 0; }

bool TfrmProjectManager::IsFileNode(const QTreeWidgetItem* node) { return node && Level(node) != 0; }

QTreeWidgetItem* TfrmProjectManager::ProjectNode() const { return tvwProject->topLevelItem(0); }

TProjectFile* TfrmProjectManager::NodeProjectFile(const QTreeWidgetItem* node) const {
  const auto it = m_entries.constFind(node);
  if (it == m_entries.constEnd()) return nullptr;
  return it->lock().get();
}

TProjectFile* TfrmProjectManager::FocusedProjectFile() const {
  return NodeProjectFile(tvwProject->currentItem());
}

TIDEFile* TfrmProjectManager::OpenFileOf(const TProjectFile* entry) const {
  if (!m_desktop || !entry) return nullptr;
  return m_desktop->Modules.FindByProjectFile(entry);
}

QString TfrmProjectManager::tvwProjectGetText(const QTreeWidgetItem* node, int column) const {
  QString source;
  if (IsProjectNode(node)) {
    if (m_desktop) source = m_desktop->Project.FileName();
  } else if (const TProjectFile* entry = NodeProjectFile(node)) {
    source = entry->FileName();
  }
  const int slash = source.lastIndexOf(QLatin1Char('/'));
  return column == 0 ? source.mid(slash + 1) : source.left(slash + 1);
}

int TfrmProjectManager::tvwProjectGetImageIndex(const QTreeWidgetItem* node, int column) {
  if (!node || column != 0) return -1;
  return Level(node);
}

void TfrmProjectManager::tvwProjectClick() {
  QTreeWidgetItem* node = tvwProject->currentItem();
  const TProjectFile* entry = IsFileNode(node) ? NodeProjectFile(node) : nullptr;
  StatusBar->showMessage(entry ? entry->FileName() : QString());
}

void TfrmProjectManager::tvwProjectDblClick() {
  QTreeWidgetItem* node = tvwProject->currentItem();
  if (!IsFileNode(node) || !m_commands) return;
  if (const TProjectFile* entry = NodeProjectFile(node)) m_commands->OpenFile(entry->Path(), true);
}

// ---------------------------------------------------------------------------
// Pop-up

void TfrmProjectManager::pumSourceFilePopup(const QPoint& pos) {
  // A right click focuses the node under the mouse first.
  QTreeWidgetItem* node = tvwProject->itemAt(pos);
  tvwProject->setCurrentItem(node);
  if (!node) tvwProject->clearSelection();
  UpdatePopupItems();
  pumSourceFile->popup(tvwProject->viewport()->mapToGlobal(pos));
}

void TfrmProjectManager::UpdatePopupItems() {
  QTreeWidgetItem* node = tvwProject->currentItem();
  // The empty project takes files like any other (and is named when saved).
  const bool hasProject = m_desktop != nullptr;
  auto set = [](QAction* a, bool visible, bool enabled = true) {
    a->setVisible(visible);
    a->setEnabled(enabled);
  };
  if (IsProjectNode(node)) {
    set(mniTopSep, true);
    set(mniProjectAddFile, true, hasProject);
    set(mniProjectSave, true, m_desktop && m_desktop->Project.Modified());
    set(mniSourceOpen, false);
    set(mniSourceSave, false);
    set(mniSourceSaveAs, false);
    set(mniSourceRemove, false);
  } else if (IsFileNode(node)) {
    const TIDEFile* open = OpenFileOf(NodeProjectFile(node));
    set(mniTopSep, true);
    set(mniProjectAddFile, false);
    set(mniProjectSave, false);
    set(mniSourceOpen, true);
    set(mniSourceSave, true, open && open->IsModified());
    set(mniSourceSaveAs, true, open != nullptr);
    set(mniSourceRemove, true);
  } else {
    set(mniTopSep, true);
    set(mniProjectAddFile, true, hasProject);
    set(mniProjectSave, false);
    set(mniSourceOpen, false);
    set(mniSourceSave, false);
    set(mniSourceSaveAs, false);
    set(mniSourceRemove, false);
  }
  set(mniStatusBar, true);
  set(N2, true);
  set(mniDockable, true);
}

void TfrmProjectManager::mniSourceSaveClick() {
  if (m_commands) m_commands->SaveFile(OpenFileOf(FocusedProjectFile()));
}

void TfrmProjectManager::mniSourceSaveAsClick() {
  if (m_commands) m_commands->SaveFileAs(OpenFileOf(FocusedProjectFile()));
}

void TfrmProjectManager::mniProjectSaveClick() {
  if (m_commands) m_commands->SaveAllFiles(false);
}

void TfrmProjectManager::mniProjectAddFileClick() {
  if (m_commands) m_commands->AddFilesToProject();
}

void TfrmProjectManager::mniSourceRemoveClick() {
  TProjectFile* entry = FocusedProjectFile();
  if (m_commands && entry) m_commands->RemoveFromProject(entry);
}

void TfrmProjectManager::mniStatusBarClick() {
  mniStatusBar->setChecked(!mniStatusBar->isChecked());
  StatusBar->setVisible(mniStatusBar->isChecked());
}

void TfrmProjectManager::mniDockableClick() {
  mniDockable->setChecked(!mniDockable->isChecked());
  SetDockable(mniDockable->isChecked());
}

// ---------------------------------------------------------------------------
// Layout

void TfrmProjectManager::LoadLayout(TIniFile& ini) {
  const QString s = objectName();
  const bool statusBar = ini.ReadBool(s, QStringLiteral("StatusBar"), !StatusBar->isHidden());
  StatusBar->setVisible(statusBar);
  mniStatusBar->setChecked(statusBar);
  QHeaderView* header = tvwProject->header();
  for (int i = 0; i < header->count(); ++i) {
    const int width = ini.ReadInteger(s, ColumnKey(i), header->sectionSize(i));
    if (width >= 0) header->resizeSection(i, std::min(width, kMaxColumnWidth));
  }
  TDockableFormBase::LoadLayout(ini);
  mniDockable->setChecked(Dockable());
}

void TfrmProjectManager::SaveLayout(TIniFile& ini) {
  TDockableFormBase::SaveLayout(ini);
  const QString s = objectName();
  ini.WriteBool(s, QStringLiteral("StatusBar"), !StatusBar->isHidden());
  QHeaderView* header = tvwProject->header();
  for (int i = 0; i < header->count(); ++i) ini.WriteInteger(s, ColumnKey(i), header->sectionSize(i));
}
