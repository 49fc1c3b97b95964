#include "WaitingSessionsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
}  // namespace

TfrmWaitingSessions::TfrmWaitingSessions(TDebugEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(&engine) {
  setObjectName(QStringLiteral("frmWaitingSessions"));
  setWindowTitle(QStringLiteral("Waiting debug sessions"));
  lvSessions = new QTreeWidget(this);
  lvSessions->setObjectName(QStringLiteral("lvSessions"));
  lvSessions->setRootIsDecorated(false);
  lvSessions->setHeaderLabels({QStringLiteral("Script"), QStringLiteral("Server"), QStringLiteral("From")});
  lvSessions->header()->setStretchLastSection(false);
  lvSessions->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The server's name and the address with its port are shown whole.
  lvSessions->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lvSessions->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  btnDebugNext = new QPushButton(QStringLiteral("&Debug next"), this);
  btnDebugNext->setObjectName(QStringLiteral("btnDebugNext"));
  btnDebugNext->setToolTip(QStringLiteral("This session gets the debugger next (at once when none is open)"));
  btnLetRun = new QPushButton(QStringLiteral("&Let run"), this);
  btnLetRun->setObjectName(QStringLiteral("btnLetRun"));
  btnLetRun->setToolTip(QStringLiteral("Its script runs on without the debugger"));
  btnEnd = new QPushButton(QStringLiteral("&End"), this);
  btnEnd->setObjectName(QStringLiteral("btnEnd"));
  btnEnd->setToolTip(QStringLiteral("Its script ends where it stands, as Reset ends one"));
  connect(btnDebugNext, &QPushButton::clicked, this, [this] { Act(TWaitingAction::DebugNext); });
  connect(btnLetRun, &QPushButton::clicked, this, [this] { Act(TWaitingAction::LetRun); });
  connect(btnEnd, &QPushButton::clicked, this, [this] { Act(TWaitingAction::End); });
  connect(lvSessions, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDebugNext);
  buttons->addWidget(btnLetRun);
  buttons->addWidget(btnEnd);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("Requests that wait while another one is debugged:"), this));
  column->addWidget(lvSessions);
  column->addLayout(buttons);
  resize(640, 280);
  Refresh();
}

void TfrmWaitingSessions::Refresh() {
  const quint64 selected =
      lvSessions->currentItem() ? lvSessions->currentItem()->data(0, kIdRole).toULongLong() : 0;
  lvSessions->clear();
  if (engine_) {
    for (const TWaitingSession& s : engine_->WaitingSessions()) {
      auto* item = new QTreeWidgetItem(
          lvSessions, {s.Script.isEmpty() ? QStringLiteral("(not known yet)") : s.Script, s.Server, s.Peer});
      item->setData(0, kIdRole, s.Id);
      if (s.Id == selected) lvSessions->setCurrentItem(item);
    }
  }
  if (!lvSessions->currentItem() && lvSessions->topLevelItemCount() > 0)
    lvSessions->setCurrentItem(lvSessions->topLevelItem(0));
  UpdateButtons();
}

void TfrmWaitingSessions::Act(TWaitingAction action) {
  QTreeWidgetItem* item = lvSessions->currentItem();
  if (!item || !engine_) return;
  engine_->ActOnWaitingSession(item->data(0, kIdRole).toULongLong(), action);
  Refresh();
}

void TfrmWaitingSessions::UpdateButtons() {
  const bool any = lvSessions->currentItem() != nullptr;
  btnDebugNext->setEnabled(any);
  btnLetRun->setEnabled(any);
  btnEnd->setEnabled(any);
}
