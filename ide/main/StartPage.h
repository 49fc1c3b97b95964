// What the editor area shows while no file is open: the project and file
// commands, and the projects and files opened last (newest first), each
// opened by a double-click or Return.
#pragma once

#include <QPair>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;

class TStartPage : public QWidget {
  Q_OBJECT

 public:
  // caption: the label shown above everything (the main window's
  // lblMiddleCaption), taken into the page.
  TStartPage(QLabel* caption, QWidget* parent = nullptr);

  // A button for each action, with its own caption.
  void AddCommands(const QList<QPair<QAction*, QString>>& commands);
  void SetRecent(const QStringList& projects, const QStringList& files);

  QListWidget* lstRecentProjects = nullptr;
  QListWidget* lstRecentFiles = nullptr;

 signals:
  void ProjectChosen(const QString& path);
  void FileChosen(const QString& path);

 private:
  static void Fill(QListWidget* list, const QStringList& paths);
  QWidget* commands_ = nullptr;
  QLabel* projectsHeading_ = nullptr;
  QLabel* filesHeading_ = nullptr;
};
