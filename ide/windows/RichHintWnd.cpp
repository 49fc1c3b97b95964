#include "RichHintWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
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
}

int TRichHintWnd::TextFlags() const {
  // No access-key processing: an ampersand is shown as it is.
  const int reading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  return reading | Qt::AlignTop | Qt::TextWordWrap;
}

void TRichHintWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(font());
  p.drawText(rect().adjusted(3, 1, -1, -1), TextFlags(), text());
}

QRect TRichHintWnd::CalcHintRect(int maxWidth, const QString& text) const {
  QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, maxWidth, 0), TextFlags(), text);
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
