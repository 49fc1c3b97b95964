#include "EditorFns.h"

#include <QAction>
#include <QScrollBar>
#include <QVariant>

Q_LOGGING_CATEGORY(lcFindFunction, "kestrin.editor.findfunction", QtWarningMsg)

namespace {

// Blanks are the space and every character below it.
QString TrimBlanks(const QString& s) {
  int a = 0, b = s.size();
  while (a < b && s[a] <= QChar(u' ')) ++a;
  while (b > a && s[b - 1] <= QChar(u' ')) --b;
  return s.mid(a, b - a);
}

// Offset of the character before which WordAtCaret looks.
int WordOffset(const TSyntaxMemo& editor) {
  int p = editor.SelStart();
  const int kind = editor.TokenKindAt(p);
  if (kind == kKindNone || kind == kKindBetweenWords) --p;
  return p;
}

// Length of a text in character offsets (a CRLF counts one).
int CharLength(const QString& text) { return text.size() - text.count(QLatin1String("\r\n")); }

}  // namespace

int ActionTag(const QAction* action) { return action->property("Tag").toInt(); }

void SetActionTag(QAction* action, int tag) { action->setProperty("Tag", tag); }

TToken WordAtCaret(const TSyntaxMemo& editor) {
  const int p = WordOffset(editor);
  if (p < 0) return TToken{editor.SelStart(), QString()};
  return editor.TokenAt(p);
}

void SelectWordAtCaret(TSyntaxMemo& editor) {
  if (editor.SelLength() != 0) return;
  const TToken word = WordAtCaret(editor);
  if (word.Text.isEmpty()) return;
  editor.SetSelStart(word.Start);
  editor.SetSelLength(word.Text.size());
}

QString FindFunction(const TSyntaxMemo& editor, bool forParams) {
  int b = editor.SelStart() - 1;
  int depth = 0;
  bool pastOpen = false;
  while (b > 0) {
    const TToken token = editor.TokenAt(b);
    const QString& t = token.Text;
    qCDebug(lcFindFunction).noquote() << QStringLiteral("FindFunction: [%1] at %2 parens.").arg(t).arg(depth);
    if (t == QLatin1String(";")) return QString();
    if (!TrimBlanks(t).isEmpty()) {
      if (pastOpen || !forParams) return t;
      if (t.endsWith(QLatin1Char(')'))) ++depth;
      if (t.startsWith(QLatin1Char('('))) {
        --depth;
        if (depth < 0) pastOpen = true;
      }
    }
    if (t.isEmpty()) break;  // no character there: nothing further back either
    b = token.Start - 1;
  }
  return QString();
}

void GotoPosition(TSyntaxMemo& editor, int offset, int length) {
  const int line = editor.Document().LineFromChar(offset);
  // A line inside a folded block: the blocks around it unfold.
  editor.SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLE, long(line));
  editor.SetSel(offset, offset + length, false);
  editor.ShowSelection();
  // Up and Down go on from the new column, not from the one before the jump.
  editor.SendScintilla(QsciScintillaBase::SCI_CHOOSECARETX);
  const int lineHeight = qMax(1, editor.LineHeight());
  const int visible = editor.viewport()->height() / lineHeight;
  editor.setFirstVisibleLine(qMax(0, line - visible / 2));
}

void ToggleBreakpoint(TSyntaxMemo& editor, int line) {
  const int id = editor.Document().FindBreakpoint(line - 1);
  if (id >= 0)
    editor.Document().RemoveBreakpoint(id);
  else
    editor.Document().AddBreakpoint(line - 1, true, line);
}

QString BreakpointLinesText(const TSyntaxMemo& editor) {
  QStringList lines;
  for (const TBreakpoint& bp : editor.Document().Breakpoints()) lines.append(QString::number(bp.Line + 1));
  return lines.join(QLatin1Char(' '));
}

void InsertTemplate(TSyntaxMemo& editor, const QString& text) {
  QString t = text;
  const int m = t.indexOf(QLatin1Char('|')) + 1;  // 1-based; 0 without a marker
  int markerOffset = 0;                           // the marker's offset within the inserted text
  if (m > 0) {
    markerOffset = CharLength(t.left(m - 1));
    t.remove(m - 1, 1);
  }
  editor.ReplaceSelection(t, false);
  int anchor = 0;
  editor.GetSel(&anchor, nullptr);
  if (m > 0) anchor = anchor - CharLength(t) + markerOffset;
  editor.SetSel(anchor, anchor, true);
}

void ReplaceWordBeforeCaret(TSyntaxMemo& editor, const QString& text) {
  const int caret = editor.SelStart();
  const TToken token = editor.TokenAt(caret - 1);
  if (token.Text.isEmpty())
    editor.SetSel(caret, caret, false);
  else
    editor.SetSel(token.Start, token.Start + token.Text.size(), false);
  InsertTemplate(editor, text);
}

QPoint PopupPosition(const TSyntaxMemo& editor, int width, int height) {
  int anchor = 0, caret = 0;
  editor.GetSel(&anchor, &caret);
  const QPoint cp = editor.PosFromChar(caret);
  const int line = editor.Document().LineFromChar(caret);
  // Below the caret's line; on the last line there is no next line to ask.
  const QPoint np = line + 1 < editor.Document().LineCount()
                        ? editor.PosFromChar(editor.Document().LineIndex(line + 1))
                        : QPoint(cp.x(), cp.y() + editor.LineHeight());
  const QRect g = editor.geometry();
  int x = cp.x();
  if (cp.x() + width >= g.width()) x = width <= g.width() + g.left() ? g.width() - width : -g.left();
  int y = np.y();
  if (np.y() + height >= g.height() && cp.y() + g.top() > height) y = cp.y() - height;
  return QPoint(x, y);
}

int TokenKindAtCaret(const TSyntaxMemo& editor) {
  const int p = WordOffset(editor);
  if (p < 0) return kKindNone;
  return editor.TokenKindAt(editor.TokenAt(p).Start);
}

void RegisterEditorCommands(TSyntaxMemo& editor, const QList<QAction*>& actions) {
  TKeyMap& keys = editor.KeyMap();
  for (int i = 0; i < actions.size(); ++i) {
    QAction* action = actions[i];
    const int tag = ActionTag(action);
    if (tag != 0) {
      keys.SetDescription(tag, action->statusTip());
      action->setShortcut(QKeySequence());
      continue;
    }
    const int command = ecFirstUserCommand + i;
    SetActionTag(action, command);
    keys.SetDescription(command, action->statusTip());
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty()) continue;
    if (keys.CommandFor(shortcut[0]) >= 0) {
      action->setShortcut(QKeySequence());
      continue;
    }
    keys.Bind(shortcut.count() > 1 ? QKeySequence(shortcut[0], shortcut[1]) : QKeySequence(shortcut[0]),
              command);
  }
}

void SyncActionShortCuts(TSyntaxMemo& editor, const QList<QAction*>& actions) {
  for (QAction* action : actions) {
    const int tag = ActionTag(action);
    if (tag == 0) continue;
    const QKeySequence keys = editor.KeyMap().KeysFor(tag);
    if (keys.count() == 1) action->setShortcut(keys);
  }
}
