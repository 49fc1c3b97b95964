#include "FindResultsWnd.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMatchRole = Qt::UserRole;  // the match's index; -1 for other rows

QString PlainLine(QString text) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return text;
}

// "1 match", "2 matches".
QString Counted(int count, const QString& one, const QString& many) {
  return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 %2").arg(count).arg(many);
}

}  // namespace

TfrmFindResults::TfrmFindResults(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(QStringLiteral("Find results"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  auto* top = new QHBoxLayout;
  lblTitle = new QLabel(body);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
  barProgress = new QProgressBar(body);
  barProgress->setObjectName(QStringLiteral("barProgress"));
  barProgress->setRange(0, 0);  // busy: how many files there are is not known
  barProgress->setMaximumWidth(120);
  barProgress->setMaximumHeight(14);
  barProgress->setTextVisible(false);
  barProgress->hide();
  btnStop = new QPushButton(QStringLiteral("Stop"), body);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->setEnabled(false);
  btnReplace = new QPushButton(QStringLiteral("Replace"), body);
  btnReplace->setObjectName(QStringLiteral("btnReplace"));
  btnReplace->hide();
  top->addWidget(lblTitle, 1);
  top->addWidget(barProgress);
  top->addWidget(btnStop);
  top->addWidget(btnReplace);
  column->addLayout(top);

  tvwResults = new QTreeWidget(body);
  tvwResults->setObjectName(QStringLiteral("tvwResults"));
  tvwResults->setColumnCount(colCount);
  tvwResults->setHeaderLabels({tr("Place"), tr("Text"), tr("Replaced by")});
  tvwResults->setColumnHidden(colReplacement, true);
  tvwResults->setUniformRowHeights(true);
  tvwResults->setAllColumnsShowFocus(true);
  tvwResults->header()->resizeSection(colPlace, 220);
  tvwResults->header()->resizeSection(colText, 320);
  tvwResults->installEventFilter(this);
  column->addWidget(tvwResults, 1);

  lblSummary = new QLabel(body);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  column->addWidget(lblSummary);
  setWidget(body);

  connect(tvwResults, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { GotoMatchAt(MatchOf(item)); });
  connect(btnStop, &QPushButton::clicked, this, [this] {
    if (commands_) commands_->StopFileSearch();
  });
  connect(btnReplace, &QPushButton::clicked, this, [this] {
    if (commands_) commands_->ReplaceCheckedMatches();
  });

  pumResults = new QMenu(this);
  pumResults->setObjectName(QStringLiteral("pumResults"));
  mniDockable = AddDockableMenuEntry(pumResults);
  tvwResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvwResults, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumResults->popup(tvwResults->viewport()->mapToGlobal(p)); });
  resize(560, 220);
}

void TfrmFindResults::Clear() {
  tvwResults->clear();
  matches_.clear();
  matchItems_.clear();
  skipped_.clear();
  places_.clear();
  placeCommands_ = nullptr;
  lastFile_ = nullptr;
  lastPath_.clear();
  skippedRow_ = nullptr;
  skippedCount_ = 0;
}

void TfrmFindResults::BeginSearch(const QString& title, bool replacing, qint64 sizeLimit) {
  Clear();
  sizeLimit_ = sizeLimit;
  searching_ = true;
  replacing_ = replacing;
  lblTitle->setText(title);
  lblSummary->setText(QStringLiteral("Searching..."));
  barProgress->show();
  btnStop->setEnabled(true);
  btnReplace->setVisible(replacing);
  btnReplace->setEnabled(false);
  tvwResults->setColumnHidden(colReplacement, !replacing);
}

QTreeWidgetItem* TfrmFindResults::FileItem(const QString& path) {
  // A file's matches come one after the other.
  if (lastFile_ && lastPath_ == path) return lastFile_;
  auto* item = new QTreeWidgetItem;
  item->setText(colPlace, path);
  item->setToolTip(colPlace, path);
  item->setData(colPlace, kMatchRole, -1);
  // Before the row of the files passed over, which stays last.
  if (skippedRow_)
    tvwResults->insertTopLevelItem(tvwResults->indexOfTopLevelItem(skippedRow_), item);
  else
    tvwResults->addTopLevelItem(item);
  item->setExpanded(true);
  lastFile_ = item;
  lastPath_ = path;
  return item;
}

void TfrmFindResults::ShowPlaces(const QString& title, const QList<TUsageRow>& places,
                                 TLocationCommands* go) {
  if (searching_ && commands_) commands_->StopFileSearch();
  Clear();
  searching_ = false;
  replacing_ = false;
  barProgress->hide();
  btnStop->setEnabled(false);
  btnReplace->hide();
  tvwResults->setColumnHidden(colReplacement, true);
  lblTitle->setText(title);
  // Each file's places together, the files in the order they first come.
  QHash<QString, int> fileOrder;
  for (const TUsageRow& place : places)
    if (!fileOrder.contains(place.Path)) fileOrder.insert(place.Path, int(fileOrder.size()));
  places_ = places;
  std::stable_sort(places_.begin(), places_.end(), [&](const TUsageRow& a, const TUsageRow& b) {
    return fileOrder.value(a.Path) < fileOrder.value(b.Path);
  });
  QList<TFileMatch> rows;
  rows.reserve(places_.size());
  for (const TUsageRow& place : places_) {
    TFileMatch row;
    row.Path = place.Path;
    row.Line = place.Line;
    row.Excerpt = place.Text;
    // The line's text is whole from its start: the byte column counted in it.
    row.Column = int(QString::fromUtf8(place.Text.toUtf8().left(place.Column)).size());
    row.ExcerptColumn = row.Column;
    rows << row;
  }
  AddRows(rows);
  placeCommands_ = go;
  lblSummary->setText(Counted(int(places.size()), QStringLiteral("place"), QStringLiteral("places")) +
                      QStringLiteral(" in ") +
                      Counted(int(fileOrder.size()), QStringLiteral("file"), QStringLiteral("files")));
}

void TfrmFindResults::AddMatches(const QList<TFileMatch>& matches) {
  if (searching_) AddRows(matches);
}

void TfrmFindResults::AddRows(const QList<TFileMatch>& matches) {
  tvwResults->setUpdatesEnabled(false);
  for (const TFileMatch& match : matches) {
    QTreeWidgetItem* file = FileItem(match.Path);
    auto* item = new QTreeWidgetItem(file);
    item->setText(colPlace, QString::number(match.Line + 1));
    item->setText(colText, PlainLine(match.Excerpt));
    item->setData(colPlace, kMatchRole, int(matches_.size()));
    if (replacing_) {
      const QString after = match.Excerpt.left(match.ExcerptColumn) + match.Replacement +
                            match.Excerpt.mid(match.ExcerptColumn + match.Length);
      item->setText(colReplacement, PlainLine(after));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(colPlace, Qt::Checked);
    }
    matches_.append(match);
    matchItems_.append(item);
    file->setText(colText, Counted(file->childCount(), QStringLiteral("match"), QStringLiteral("matches")));
  }
  tvwResults->setUpdatesEnabled(true);
}

void TfrmFindResults::AddSkipped(const QList<TSkippedFile>& skipped) {
  if (skipped.isEmpty() || !searching_) return;
  if (!skippedRow_) {
    skippedRow_ = new QTreeWidgetItem(tvwResults);
    skippedRow_->setData(colPlace, kMatchRole, -1);
  }
  for (const TSkippedFile& s : skipped) {
    auto* item = new QTreeWidgetItem(skippedRow_);
    item->setText(colPlace, s.Path);
    item->setToolTip(colPlace, s.Path);
    item->setText(colText, SkipText(s, sizeLimit_));
    item->setData(colPlace, kMatchRole, -1);
    skipped_.append(s);
  }
  skippedCount_ += int(skipped.size());
  UpdateSkippedRow();
}

void TfrmFindResults::UpdateSkippedRow() {
  if (skippedRow_) skippedRow_->setText(colPlace, QStringLiteral("Passed over (%1)").arg(skippedCount_));
}

void TfrmFindResults::ShowProgress(int filesSearched, const QString& path) {
  if (!searching_) return;
  lblSummary->setText(QStringLiteral("Searching... %1 files, %2").arg(filesSearched).arg(path));
}

void TfrmFindResults::EndSearch(const TFileSearchTotals& totals) {
  if (!searching_) return;
  searching_ = false;
  barProgress->hide();
  btnStop->setEnabled(false);
  btnReplace->setEnabled(replacing_ && !matches_.isEmpty());
  // The count of files passed over may be more than the list shows.
  skippedCount_ = totals.Skipped;
  UpdateSkippedRow();
  QString summary = totals.Matches == 0
                        ? QStringLiteral("No matches")
                        : Counted(totals.Matches, QStringLiteral("match"), QStringLiteral("matches")) +
                              QStringLiteral(" in ") +
                              Counted(totals.FilesMatched, QStringLiteral("file"), QStringLiteral("files"));
  summary += QStringLiteral(" (%1 files searched").arg(totals.FilesSearched);
  if (totals.Skipped > 0) summary += QStringLiteral(", %1 passed over").arg(totals.Skipped);
  summary += QLatin1Char(')');
  if (totals.Stopped) summary += QStringLiteral("; stopped");
  if (totals.LimitReached) summary += QStringLiteral("; the search stops at %1 matches").arg(totals.Matches);
  lblSummary->setText(summary);
}

void TfrmFindResults::MarkReplaced(const QString& summary) {
  replacing_ = false;
  btnReplace->setEnabled(false);
  for (QTreeWidgetItem* item : matchItems_) item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  lblSummary->setText(summary);
}

QList<TFileMatch> TfrmFindResults::CheckedMatches() const {
  QList<TFileMatch> checked;
  for (int i = 0; i < matches_.size(); ++i)
    if (matchItems_[i]->checkState(colPlace) == Qt::Checked) checked.append(matches_[i]);
  return checked;
}

void TfrmFindResults::SetMatchChecked(int match, bool checked) {
  if (match >= 0 && match < matchItems_.size())
    matchItems_[match]->setCheckState(colPlace, checked ? Qt::Checked : Qt::Unchecked);
}

int TfrmFindResults::MatchOf(const QTreeWidgetItem* item) const {
  if (!item) return -1;
  const int index = item->data(colPlace, kMatchRole).toInt();
  return index >= 0 && index < matches_.size() ? index : -1;
}

void TfrmFindResults::GotoMatchAt(int match) {
  if (match < 0 || match >= matches_.size()) return;
  tvwResults->setCurrentItem(matchItems_[match]);
  tvwResults->scrollToItem(matchItems_[match]);
  if (placeCommands_) {
    const TUsageRow& place = places_[match];
    placeCommands_->GotoLocation(place.Path, place.Line, place.Column);
  } else if (commands_) {
    commands_->GotoMatch(matches_[match]);
  }
}

int TfrmFindResults::CurrentMatch() const { return MatchOf(tvwResults->currentItem()); }

int TfrmFindResults::NeighbourMatch(int step) const {
  const int count = int(matches_.size());
  if (count == 0) return -1;
  const int current = CurrentMatch();
  if (current < 0) return step >= 0 ? 0 : count - 1;
  return int(((qint64(current) + step) % count + count) % count);
}

QString TfrmFindResults::Summary() const { return lblSummary->text(); }

QString TfrmFindResults::Title() const { return lblTitle->text(); }

QStringList TfrmFindResults::Rows() const {
  QStringList rows;
  for (int i = 0; i < tvwResults->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* top = tvwResults->topLevelItem(i);
    rows << (top == skippedRow_ ? top->text(colPlace)
                                : QStringLiteral("%1 (%2)").arg(top->text(colPlace)).arg(top->childCount()));
    for (int c = 0; c < top->childCount(); ++c) {
      const QTreeWidgetItem* child = top->child(c);
      rows << QStringLiteral("  %1: %2").arg(child->text(colPlace), child->text(colText));
    }
  }
  return rows;
}

bool TfrmFindResults::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwResults && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      GotoMatchAt(MatchOf(tvwResults->currentItem()));
      return true;
    }
  }
  return TDockableFormBase::eventFilter(watched, event);
}
