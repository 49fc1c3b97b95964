#include "MessagesDlg.h"

#include <QListWidget>
#include <QMenu>

TfrmMessages::TfrmMessages(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(tr("Messages"));
  lstMessages = new QListWidget(this);
  lstMessages->setObjectName(QStringLiteral("lstMessages"));
  lstMessages->setFrameShape(QFrame::NoFrame);
  lstMessages->setUniformItemSizes(true);
  lstMessages->setSelectionMode(QAbstractItemView::SingleSelection);
  setWidget(lstMessages);

  pumMessages = new QMenu(this);
  pumMessages->setObjectName(QStringLiteral("pumMessages"));
  mniClearMessages = pumMessages->addAction(tr("Clear messages"));
  mniClearMessages->setObjectName(QStringLiteral("mniClearMessages"));
  connect(mniClearMessages, &QAction::triggered, this, &TfrmMessages::mniClearMessagesClick);
  mniDockable = AddDockableMenuEntry(pumMessages);
  lstMessages->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstMessages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumMessages->popup(lstMessages->viewport()->mapToGlobal(p)); });

  resize(752, 134);
}

void TfrmMessages::AddMessage(const QString& text) {
  if (lstMessages->count() > kMaxLines - 1) delete lstMessages->takeItem(0);
  // A carriage return inside a message (the monitor's line feeds arrive as
  // one) is a line break of the list's line.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  lstMessages->addItem(shown);
  lstMessages->scrollToBottom();
}

void TfrmMessages::AddMessageAndShow(const QString& text) {
  AddMessage(text);
  ShowToolWindow(this);
}

void TfrmMessages::ClearMessages() { lstMessages->clear(); }

QStringList TfrmMessages::Lines() const {
  QStringList lines;
  for (int i = 0; i < lstMessages->count(); ++i) lines << lstMessages->item(i)->text();
  return lines;
}

void TfrmMessages::LoadLayout(TIniFile& ini) {
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}
