// A real editor for tests, with texts whose "|" marks the caret.
#pragma once

#include "SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <memory>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : editor_(std::make_unique<TSyntaxMemo>()) {}

  TSyntaxMemo& Editor() { return *editor_; }

  // Sets the text; the first "|" (removed) marks the caret. "\r\n" in the
  // text makes it a CRLF document.
  void SetText(QString text) {
    const int caret = text.indexOf(QLatin1Char('|'));
    if (caret >= 0) text.remove(caret, 1);
    editor_->setEolMode(text.contains(QLatin1String("\r\n")) ? QsciScintilla::EolWindows
                                                             : QsciScintilla::EolUnix);
    editor_->setText(text);
    editor_->SetSelStart(caret >= 0 ? caret - text.left(caret).count(QLatin1String("\r\n")) : 0);
  }

  // The text with one "\n" per line break and "|" at the caret (no selection).
  QString TextWithCaret() {
    QString t = editor_->Document().TextRange(0, editor_->Document().CharLength());
    t.insert(editor_->CaretOffset(), QLatin1Char('|'));
    return t;
  }

  // Shows the editor so that its viewport holds exactly `lines` lines.
  void ShowWithVisibleLines(int lines, int width = 500) {
    editor_->resize(width, 300);
    editor_->show();
    QApplication::processEvents();
    const int lh = editor_->LineHeight();
    const int extra = editor_->height() - editor_->viewport()->height();
    editor_->resize(width, extra + lines * lh);
    QApplication::processEvents();
    ASSERT_EQ(editor_->viewport()->height() / lh, lines);
  }

  std::unique_ptr<TSyntaxMemo> editor_;
};
