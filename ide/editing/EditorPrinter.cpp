#include "EditorPrinter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

TEditorPrinter::TEditorPrinter(PrinterMode mode) : QsciPrinter(mode) {}

void TEditorPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pageNumber) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(9);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font, painter.device());
  const int lineHeight = metrics.height();
  const int gap = lineHeight / 2;

  const QRect header(area.left(), area.top(), area.width(), lineHeight);
  const QRect footer(area.left(), area.bottom() - lineHeight + 1, area.width(), lineHeight);
  if (drawing) {
    painter.drawText(
        header, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(title_, Qt::ElideMiddle, area.width() - metrics.horizontalAdvance(date_) - gap));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, date_);
    painter.drawLine(header.left(), header.bottom() + gap / 2, header.right(), header.bottom() + gap / 2);
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Page %1").arg(pageNumber));
    ++pagesPrinted_;
  }
  painter.restore();
  area.setTop(header.bottom() + gap + 1);
  area.setBottom(footer.top() - gap - 1);
}
