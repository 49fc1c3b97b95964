#include "EditorAccessible.h"

#include "SyntaxMemo.h"

#include <QAccessible>
#include <algorithm>

namespace {

QAccessibleInterface* EditorFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TSyntaxMemo") && object && object->isWidgetType())
    return new TEditorAccessible(static_cast<TSyntaxMemo*>(object));
  return nullptr;
}

}  // namespace

TEditorAccessible::TEditorAccessible(TSyntaxMemo* editor)
    : QAccessibleWidget(editor, QAccessible::EditableText) {}

void TEditorAccessible::Install() {
  static const bool installed = [] {
    QAccessible::installFactory(EditorFactory);
    return true;
  }();
  (void)installed;
}

void TEditorAccessible::CaretMoved(TSyntaxMemo* editor) {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent event(editor, editor->CaretOffset());
  QAccessible::updateAccessibility(&event);
}

TSyntaxMemo* TEditorAccessible::Editor() const { return static_cast<TSyntaxMemo*>(widget()); }

void* TEditorAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TEditorAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.selectableText = true;
  s.multiLine = true;
  s.editable = !Editor()->isReadOnly();
  s.readOnly = Editor()->isReadOnly();
  return s;
}

void TEditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || Editor()->SelLength() == 0) return;
  *startOffset = Editor()->SelStart();
  *endOffset = *startOffset + Editor()->SelLength();
}

int TEditorAccessible::selectionCount() const { return Editor()->SelLength() > 0 ? 1 : 0; }

void TEditorAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TEditorAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) Editor()->SetSelStart(Editor()->CaretOffset());
}

void TEditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) Editor()->SetSel(startOffset, endOffset, true);
}

int TEditorAccessible::cursorPosition() const { return Editor()->CaretOffset(); }

void TEditorAccessible::setCursorPosition(int position) { Editor()->SetSel(position, position, true); }

QString TEditorAccessible::text(int startOffset, int endOffset) const {
  return Editor()->Document().TextRange(startOffset, endOffset);
}

int TEditorAccessible::characterCount() const { return Editor()->Document().CharLength(); }

QRect TEditorAccessible::characterRect(int offset) const {
  TSyntaxMemo* e = Editor();
  const QPoint topLeft = e->PosFromChar(offset);
  const QPoint next = e->PosFromChar(offset + 1);
  const int width = next.y() == topLeft.y() ? std::max(1, next.x() - topLeft.x()) : 1;
  return QRect(e->mapToGlobal(topLeft), QSize(width, e->LineHeight()));
}

int TEditorAccessible::offsetAtPoint(const QPoint& point) const {
  return Editor()->CharFromPoint(Editor()->mapFromGlobal(point));
}

void TEditorAccessible::scrollToSubstring(int startIndex, int endIndex) {
  TSyntaxMemo* e = Editor();
  e->ensureLineVisible(e->Document().LineFromChar(endIndex));
  e->ensureLineVisible(e->Document().LineFromChar(startIndex));
}

QString TEditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return QString();
}
