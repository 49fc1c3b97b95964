#include "OutputWnd.h"

#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "OutputReferences.h"

TfrmOutput::TfrmOutput(QWidget* parent) : TDockableFormBase(parent) {
  setWindowTitle(tr("Output"));
  memOutput = new QPlainTextEdit(this);
  memOutput->setObjectName(QStringLiteral("memOutput"));
  memOutput->setReadOnly(true);
  memOutput->setFrameShape(QFrame::NoFrame);
  memOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
  memOutput->setUndoRedoEnabled(false);
  memOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setWidget(memOutput);
  memOutput->viewport()->installEventFilter(this);

  pumOutput = new QMenu(this);
  pumOutput->setObjectName(QStringLiteral("pumOutput"));
  QAction* copy = pumOutput->addAction(tr("Copy"));
  connect(copy, &QAction::triggered, memOutput, &QPlainTextEdit::copy);
  mniClearOutput = pumOutput->addAction(tr("Clear output"));
  mniClearOutput->setObjectName(QStringLiteral("mniClearOutput"));
  connect(mniClearOutput, &QAction::triggered, this, &TfrmOutput::ClearOutput);
  mniDockable = AddDockableMenuEntry(pumOutput);
  memOutput->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memOutput, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pumOutput->popup(memOutput->viewport()->mapToGlobal(p)); });

  // The view follows the newest line until the user scrolls up, and again
  // once they scroll back to the end. The range grows after an insertion
  // (at the next layout, and again when a wide line brings the horizontal
  // scroll bar), so following is kept as a state, not read from the bar.
  QScrollBar* bar = memOutput->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!followingRange_) following_ = value >= bar->maximum();
  });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (!following_) return;
    followingRange_ = true;
    bar->setValue(max);
    followingRange_ = false;
  });

  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  flushTimer_->setInterval(kFlushInterval);
  connect(flushTimer_, &QTimer::timeout, this, &TfrmOutput::Flush);

  resize(752, 160);
}

void TfrmOutput::BeginRun(const QString& commandLine) {
  QString line = commandLine + u'\n';
  if (!endsWithNewline_) line.prepend(u'\n');
  const bool empty = memOutput->document()->isEmpty() && pending_.isEmpty();
  if (!empty) line.prepend(u'\n');
  Queue(TKind::Note, line);
}

void TfrmOutput::AddText(const QString& text, bool isError) {
  if (!text.isEmpty()) Queue(isError ? TKind::Err : TKind::Out, text);
}

void TfrmOutput::EndRun(int exitCode, bool crashed) {
  QString line = crashed ? QStringLiteral("Process finished abnormally (signal %1)\n").arg(exitCode)
                         : QStringLiteral("Process finished with exit code %1\n").arg(exitCode);
  if (!endsWithNewline_) line.prepend(u'\n');
  Queue(TKind::Note, line);
}

void TfrmOutput::ClearOutput() {
  flushTimer_->stop();
  pending_.clear();
  pendingSize_ = 0;
  endsWithNewline_ = true;
  following_ = true;
  memOutput->clear();
}

QString TfrmOutput::Text() {
  Flush();
  return memOutput->toPlainText();
}

void TfrmOutput::LoadLayout(TIniFile& ini) {
  TDockableFormBase::LoadLayout(ini);
  UpdateDockableMenuEntry();
}

void TfrmOutput::Queue(TKind kind, const QString& text) {
  endsWithNewline_ = text.endsWith(u'\n');
  if (!pending_.isEmpty() && pending_.last().Kind == kind)
    pending_.last().Text += text;
  else
    pending_.append({kind, text});
  pendingSize_ += text.size();
  // Only the newest kMaxChars can ever be shown: older waiting text goes,
  // in one step once twice that much waits, so each character is moved a
  // bounded number of times.
  if (pendingSize_ > 2 * kMaxChars) {
    while (pendingSize_ > kMaxChars && !pending_.isEmpty()) {
      TChunk& first = pending_.first();
      const qsizetype excess = pendingSize_ - kMaxChars;
      if (first.Text.size() <= excess) {
        pendingSize_ -= first.Text.size();
        pending_.removeFirst();
      } else {
        first.Text.remove(0, excess);
        pendingSize_ -= excess;
      }
    }
  }
  if (!flushTimer_->isActive()) flushTimer_->start();
}

void TfrmOutput::Flush() {
  flushTimer_->stop();
  if (pending_.isEmpty()) return;
  QTextCursor cursor(memOutput->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  const int firstBlock = cursor.blockNumber();
  for (const TChunk& chunk : pending_) cursor.insertText(chunk.Text, FormatOf(chunk.Kind));
  cursor.endEditBlock();
  pending_.clear();
  pendingSize_ = 0;
  const int blocksBefore = memOutput->document()->blockCount();
  TrimToLimit();
  MarkReferences(std::max(0, firstBlock - (blocksBefore - memOutput->document()->blockCount())));
  if (following_) {
    QScrollBar* bar = memOutput->verticalScrollBar();
    followingRange_ = true;
    bar->setValue(bar->maximum());
    followingRange_ = false;
  }
}

void TfrmOutput::TrimToLimit() {
  QTextDocument* doc = memOutput->document();
  const qsizetype excess = qsizetype(doc->characterCount()) - 1 - kMaxChars;
  if (excess <= 0) return;
  // Whole lines go, up to the first line end after the excess when there is
  // one close by.
  int cut = int(excess);
  const QTextBlock block = doc->findBlock(cut);
  if (block.isValid() && block.position() + block.length() - cut < 4096)
    cut = block.position() + block.length();
  QTextCursor cursor(doc);
  cursor.setPosition(0);
  cursor.setPosition(std::min(cut, doc->characterCount() - 1), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

QTextCharFormat TfrmOutput::FormatOf(TKind kind) const {
  QTextCharFormat format;
  switch (kind) {
    case TKind::Err: format.setForeground(QColor(190, 0, 0)); break;
    case TKind::Note: format.setForeground(QColor(110, 110, 110)); break;
    case TKind::Out: break;
  }
  return format;
}

// The new lines' references are underlined; the lines before were marked
// when they came.
void TfrmOutput::MarkReferences(int fromBlock) {
  QTextDocument* doc = memOutput->document();
  QTextCharFormat underline;
  underline.setFontUnderline(true);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  for (QTextBlock block = doc->findBlockByNumber(fromBlock); block.isValid(); block = block.next()) {
    for (const TOutputReference& r : FindOutputReferences(block.text())) {
      cursor.setPosition(block.position() + r.Start);
      cursor.setPosition(block.position() + r.Start + r.Length, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(underline);
    }
  }
  cursor.endEditBlock();
}

bool TfrmOutput::OpenReferenceAt(int line, int column) {
  Flush();
  const QTextBlock block = memOutput->document()->findBlockByNumber(line);
  if (!block.isValid()) return false;
  const QList<TOutputReference> references = FindOutputReferences(block.text());
  if (references.isEmpty()) return false;
  const TOutputReference* chosen = &references.first();
  for (const TOutputReference& r : references)
    if (column >= r.Start && column < r.Start + r.Length) chosen = &r;
  if (OnOpenReference) OnOpenReference(ResolvedReferencePath(chosen->Path, referenceFolder_), chosen->Line);
  return true;
}

bool TfrmOutput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memOutput->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QTextCursor at = memOutput->cursorForPosition(mouse->position().toPoint());
    if (OpenReferenceAt(at.blockNumber(), at.positionInBlock())) return true;
  }
  return TDockableFormBase::eventFilter(watched, event);
}
