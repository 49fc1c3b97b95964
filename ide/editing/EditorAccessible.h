// The editor's accessible interface for assistive technology.
//
// It stands in for the editor library's own, which counts the characters
// from the start of the text on every caret move: offsets here are the
// editor's character offsets (TSyntaxMemo's line index), so a caret move
// costs the length of one line however long the text. Offsets and texts
// follow TSyntaxMemo's rules (a line break is one "\n").
#pragma once

#include <QAccessibleWidget>

class TSyntaxMemo;

class TEditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TEditorAccessible(TSyntaxMemo* editor);
  // The widget's texts (name, description) besides the text interface's.
  using QAccessibleWidget::text;

  // Makes the interface of every TSyntaxMemo this class (once per process).
  static void Install();
  // Tells assistive technology that the caret moved, when any listens.
  static void CaretMoved(TSyntaxMemo* editor);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  TSyntaxMemo* Editor() const;
};
