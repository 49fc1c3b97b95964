#include "MessagesDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>

TfrmMessages::TfrmMessages(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(tr("Messages"));
  lstMessages = new QListWidget(this);
  lstMessages->setObjectName(QStringLiteral("lstMessages"));
  lstMessages->setFrameShape(QFrame::NoFrame);
  // A message is shown whole: a long one (a fatal error with its stack
  // trace) wraps at the window's width and takes the rows it needs, laid
  // out again when the window is resized.
  lstMessages->setWordWrap(true);
  lstMessages->setTextElideMode(Qt::ElideNone);
  lstMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstMessages->setResizeMode(QListView::Adjust);
  lstMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWidget(lstMessages);

  pumMessages = new QMenu(this);
  pumMessages->setObjectName(QStringLiteral("pumMessages"));
  mniCopyMessages = pumMessages->addAction(tr("Copy"));
  mniCopyMessages->setObjectName(QStringLiteral("mniCopyMessages"));
  mniCopyMessages->setShortcut(QKeySequence::Copy);
  mniCopyMessages->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lstMessages->addAction(mniCopyMessages);
  connect(mniCopyMessages, &QAction::triggered, this, &TfrmMessages::CopySelected);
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
  auto* item = new QListWidgetItem(shown);
  item->setToolTip(shown);
  lstMessages->addItem(item);
  lstMessages->scrollToBottom();
}

void TfrmMessages::AddMessageAndShow(const QString& text) {
  AddMessage(text);
  ShowToolWindow(this);
}

void TfrmMessages::ClearMessages() { lstMessages->clear(); }

void TfrmMessages::CopySelected() {
  QStringList lines;
  for (int i = 0; i < lstMessages->count(); ++i)
    if (lstMessages->item(i)->isSelected()) lines << lstMessages->item(i)->text();
  // Nothing selected: the newest message, the one a user copies most.
  if (lines.isEmpty() && lstMessages->count() > 0)
    lines << lstMessages->item(lstMessages->count() - 1)->text();
  if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(u'\n'));
}

QStringList TfrmMessages::Lines() const {
  QStringList lines;
  for (int i = 0; i < lstMessages->count(); ++i) lines << lstMessages->item(i)->text();
  return lines;
}

void TfrmMessages::LoadLayout(TIniFile& ini) {
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}
