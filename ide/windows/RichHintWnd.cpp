#include "RichHintWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QToolTip>

namespace {

QPalette HintPalette() {
  QPalette p = QToolTip::palette();
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
  return p;
}

}  // namespace

TRichHintWnd::TRichHintWnd(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setPalette(HintPalette());
  setAutoFillBackground(true);
  setFont(QToolTip::font());
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text sits 2 pixels in from the left and 1 from the top, which the
  // extra 6 and 2 pixels of CalcHintRect make room for.
  setContentsMargins(2, 0, 2, 0);
}

QRect TRichHintWnd::CalcHintRect(int maxWidth, const QString& text) const {
  const Qt::Alignment reading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, maxWidth, 0),
                                              int(reading) | Qt::AlignTop | Qt::TextWordWrap, text);
  r.moveTopLeft(QPoint(0, 0));
  r.setRight(r.right() + 6);
  r.setBottom(r.bottom() + 2);
  return r;
}

void TRichHintWnd::ActivateHint(const QRect& rect, const QString& text) {
  setText(text);
  setGeometry(rect);
  show();
  raise();
}

void TRichHintWnd::InstallApplicationHintLook() {
  TRichHintWnd probe;
  QPalette p = QToolTip::palette();
  p.setColor(QPalette::ToolTipBase, probe.palette().color(QPalette::Window));
  p.setColor(QPalette::ToolTipText, probe.palette().color(QPalette::WindowText));
  QToolTip::setPalette(p);
  QToolTip::setFont(probe.font());
}

THoverHint::TResult THoverHint::MouseMove(bool connected, int tokenClass, const QString& word,
                                          const std::function<QString(const QString&)>& evaluate) {
  TResult r;
  if (!connected) return r;
  if (tokenClass != kVariableClass) {
    r.CancelHint = true;
    return r;
  }
  if (word == m_lastWord) return r;
  // Remembered before asking: moves over the same word while the answer is
  // awaited do not ask again.
  m_lastWord = word;
  r.CancelHint = true;
  const QString answer = evaluate ? evaluate(word) : QString();
  r.SetHint = true;
  r.HintText = word + QStringLiteral(" = ") + answer;
  return r;
}
