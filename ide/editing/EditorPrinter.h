// The printer the editor prints on: a QsciPrinter whose pages carry a
// header (document name on the left, date on the right, a rule below) and a
// footer ("Page N", centred). Hand it to QPrintDialog, then to
// TSyntaxMemo::Print.
#pragma once

#include <Qsci/qsciprinter.h>

#include <QString>

class TEditorPrinter : public QsciPrinter {
 public:
  explicit TEditorPrinter(PrinterMode mode = ScreenResolution);

  void SetHeader(const QString& title, const QString& date) {
    title_ = title;
    date_ = date;
  }
  QString HeaderTitle() const { return title_; }
  QString HeaderDate() const { return date_; }

  // Pages drawn by the last print run.
  int PagesPrinted() const { return pagesPrinted_; }
  void ResetPageCount() { pagesPrinted_ = 0; }

  void formatPage(QPainter& painter, bool drawing, QRect& area, int pageNumber) override;

 private:
  QString title_;
  QString date_;
  int pagesPrinted_ = 0;
};
