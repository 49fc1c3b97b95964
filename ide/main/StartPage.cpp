#include "StartPage.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 560;

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

TStartPage::TStartPage(QLabel* caption, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StartPage"));
  auto* outer = new QHBoxLayout(this);
  auto* column = new QVBoxLayout();
  outer->addStretch(1);
  outer->addLayout(column, 4);
  outer->addStretch(1);

  caption->setParent(this);
  column->addStretch(1);
  column->addWidget(caption);
  commands_ = new QWidget(this);
  commands_->setObjectName(QStringLiteral("StartCommands"));
  auto* commandRow = new QHBoxLayout(commands_);
  commandRow->setContentsMargins(0, 0, 0, 0);
  commandRow->addStretch(1);
  commandRow->addStretch(1);
  column->addWidget(commands_);

  projectsHeading_ = Heading(QStringLiteral("Recent projects"), this);
  column->addWidget(projectsHeading_);
  lstRecentProjects = new QListWidget(this);
  lstRecentProjects->setObjectName(QStringLiteral("lstRecentProjects"));
  lstRecentProjects->setAccessibleName(QStringLiteral("Recent projects"));
  column->addWidget(lstRecentProjects);
  filesHeading_ = Heading(QStringLiteral("Recent files"), this);
  column->addWidget(filesHeading_);
  lstRecentFiles = new QListWidget(this);
  lstRecentFiles->setObjectName(QStringLiteral("lstRecentFiles"));
  lstRecentFiles->setAccessibleName(QStringLiteral("Recent files"));
  column->addWidget(lstRecentFiles);
  column->addStretch(1);
  for (QListWidget* list : {lstRecentProjects, lstRecentFiles}) {
    list->setMaximumWidth(kPageWidth);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  connect(lstRecentProjects, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { emit ProjectChosen(item->data(Qt::UserRole).toString()); });
  connect(lstRecentFiles, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { emit FileChosen(item->data(Qt::UserRole).toString()); });
  SetRecent({}, {});
}

void TStartPage::AddCommands(const QList<QPair<QAction*, QString>>& commands) {
  auto* row = static_cast<QHBoxLayout*>(commands_->layout());
  for (const auto& [action, caption] : commands) {
    auto* button = new QToolButton(commands_);
    button->setDefaultAction(action);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    row->insertWidget(row->count() - 1, button);
  }
}

void TStartPage::Fill(QListWidget* list, const QStringList& paths) {
  list->clear();
  for (const QString& path : paths) {
    const QFileInfo info(path);
    auto* item = new QListWidgetItem(info.fileName() + QStringLiteral("    ") + info.absolutePath(), list);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
  }
  if (list->count() > 0) list->setCurrentRow(0);
}

void TStartPage::SetRecent(const QStringList& projects, const QStringList& files) {
  Fill(lstRecentProjects, projects);
  Fill(lstRecentFiles, files);
  projectsHeading_->setVisible(!projects.isEmpty());
  lstRecentProjects->setVisible(!projects.isEmpty());
  filesHeading_->setVisible(!files.isEmpty());
  lstRecentFiles->setVisible(!files.isEmpty());
}
