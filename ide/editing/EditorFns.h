// Stateless operations on the editor control: the word at the caret, the
// backwards scan for the function being called, going to a position,
// breakpoints by 1-based line, templates with a caret marker, popup
// placement and the tie between the main window's actions and the editor's
// key map. Offsets are character offsets (see SyntaxMemo.h).
//
// Actions: an action's Tag (its editor command number; 0 = none yet) is the
// dynamic property "Tag" (ActionTag / SetActionTag), its Hint is
// QAction::statusTip(), its ShortCut is QAction::shortcut().
#pragma once

#include "SyntaxMemo.h"

#include <QList>
#include <QLoggingCategory>
#include <QPoint>
#include <QSize>
#include <QString>

class QAction;

// FindFunction writes one trace line per token here; off unless enabled
// (QT_LOGGING_RULES="kestrin.editor.findfunction.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcFindFunction)

// Start offset and text of the token at the caret (text empty when none).
TToken WordAtCaret(const TSyntaxMemo& editor);
// Selects the word at the caret when nothing is selected.
void SelectWordAtCaret(TSyntaxMemo& editor);
// The word being typed (forParams false) or the name of the function whose
// argument list holds the caret (forParams true); empty when none.
QString FindFunction(const TSyntaxMemo& editor, bool forParams);
// Selects offset..offset+length, shows it (ShowSelection) and brings its
// line to the middle of the view.
void GotoPosition(TSyntaxMemo& editor, int offset, int length);
// Adds or removes the breakpoint of a 1-based line.
void ToggleBreakpoint(TSyntaxMemo& editor, int line);
// The 1-based lines of all breakpoints, in the editor's order, one space apart.
QString BreakpointLinesText(const TSyntaxMemo& editor);
// Replaces the selection by the template; the caret goes where its first "|"
// stood (that "|" is not inserted), or after the text.
void InsertTemplate(TSyntaxMemo& editor, const QString& text);
// Replaces the whole token before the caret by the template.
void ReplaceWordBeforeCaret(TSyntaxMemo& editor, const QString& text);
// Where a popup of that size goes beside the caret, in the editor's widget
// coordinates (add the editor's pos() for a sibling; mapToGlobal for a window).
QPoint PopupPosition(const TSyntaxMemo& editor, int width, int height);
inline QPoint PopupPosition(const TSyntaxMemo& editor, const QSize& size) {
  return PopupPosition(editor, size.width(), size.height());
}
// Token kind at the caret, stepping back like WordAtCaret.
int TokenKindAtCaret(const TSyntaxMemo& editor);
// Makes every action a command of the editor's key map (may change the
// actions' Tag and ShortCut). Throws the key map's duplicate error and stops
// at that action.
void RegisterEditorCommands(TSyntaxMemo& editor, const QList<QAction*>& actions);
// Gives each numbered action the single key its command has in the map.
void SyncActionShortCuts(TSyntaxMemo& editor, const QList<QAction*>& actions);

int ActionTag(const QAction* action);
void SetActionTag(QAction* action, int tag);
