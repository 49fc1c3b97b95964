// The editor's key map: numbered commands with descriptions, and key
// sequences (a first key and an optional second key) bound to them.
//
// Command numbers 0..47 are the editor's own commands (TEditorCommand, run by
// TSyntaxMemo itself); numbers from 48 up are user commands, which the
// editor hands to its owner (the main window numbers its actions 48 plus
// their position in the action list, or by their preset Tag).
//
//   0 ecLeft            "Cursor left"              Left
//   1 ecRight           "Cursor right"             Right
//   2 ecUp              "Cursor up"                Up
//   3 ecDown            "Cursor down"              Down
//   4 ecWordLeft        "Word left"                Ctrl+Left
//   5 ecWordRight       "Word right"               Ctrl+Right
//   6 ecLineStart       "Line start"               Home
//   7 ecLineEnd         "Line end"                 End
//   8 ecPageUp          "Page up"                  PgUp
//   9 ecPageDown        "Page down"                PgDown
//  10 ecDocStart        "Start of text"            Ctrl+Home
//  11 ecDocEnd          "End of text"              Ctrl+End
//  12 ecCut             "Cut to clipboard"         Ctrl+X, Shift+Del
//  13 ecCopy            "Copy to clipboard"        Ctrl+C, Ctrl+Ins
//  14 ecPaste           "Paste from clipboard"     Ctrl+V, Shift+Ins
//  15 ecSelLeft         "Select left"              Shift+Left
//  16 ecSelRight        "Select right"             Shift+Right
//  17 ecSelUp           "Select up"                Shift+Up
//  18 ecSelDown         "Select down"              Shift+Down
//  19 ecSelWordLeft     "Select word left"         Ctrl+Shift+Left
//  20 ecSelWordRight    "Select word right"        Ctrl+Shift+Right
//  21 ecSelLineStart    "Select to line start"     Shift+Home
//  22 ecSelLineEnd      "Select to line end"       Shift+End
//  23 ecSelPageUp       "Select page up"           Shift+PgUp
//  24 ecSelPageDown     "Select page down"         Shift+PgDown
//  25 ecSelDocStart     "Select to start of text"  Ctrl+Shift+Home
//  26 ecSelDocEnd       "Select to end of text"    Ctrl+Shift+End
//  27 ecDeleteLeft      "Delete character left"    Backspace, Shift+Backspace
//  28 ecDeleteRight     "Delete character right"   Del
//  29 ecDeleteWordLeft  "Delete word left"         Ctrl+Backspace
//  30 ecDeleteWordRight "Delete word right"        Ctrl+Del
//  31 ecDeleteLine      "Delete line"              Ctrl+Y
//  32 ecNewLine         "Break line"               Return, Shift+Return
//  33 ecTab             "Tab"                      Tab
//  34 ecBackTab         "Back tab"                 Shift+Tab
//  35 ecToggleOverwrite "Toggle insert mode"       Ins
//  36 ecScrollUp        "Scroll up"                Ctrl+Up
//  37 ecScrollDown      "Scroll down"              Ctrl+Down
//  38 ecSelectAll       "Select all"               Ctrl+A
//  39 ecBlockIndent     "Indent block"             Ctrl+K, Ctrl+I
//  40 ecBlockUnindent   "Unindent block"           Ctrl+K, Ctrl+U
//  41 ecUndo            "Undo"                     Ctrl+Z, Alt+Backspace
//  42 ecRedo            "Redo"                     Ctrl+Shift+Z
//  43 ecToggleBookmark  "Toggle bookmark"          Ctrl+K, Ctrl+T
//  44 ecNextBookmark    "Next bookmark"            Ctrl+K, Ctrl+N
//  45 ecPrevBookmark    "Previous bookmark"        Ctrl+K, Ctrl+P
//  46 ecCancel          "Cancel selection"         Esc
//  47 ecDeleteLineEnd   "Delete to line end"       Ctrl+Shift+Y
//
// Keys: only Shift, Ctrl, Alt and Meta count as modifiers (the keypad flag is
// dropped) and the keypad's Enter is the Return key.
//
// Ambiguity: a new sequence clashes with a bound one when both are equal, or
// when they share the first key and one of them has no second key. Binding
// it throws std::runtime_error with the message
//   Duplicate key sequence definition for '<bound command's description>'
//   and '<new command's description>' (<new sequence>)
// on one line, e.g. "Duplicate key sequence definition for 'Copy to
// clipboard' and 'Create a new file' (Ctrl+C)". A command without a
// description is named "command N". Binding a sequence again to the command
// that already has it changes nothing.
#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <map>
#include <vector>

enum TEditorCommand : int {
  ecLeft = 0,
  ecRight,
  ecUp,
  ecDown,
  ecWordLeft,
  ecWordRight,
  ecLineStart,
  ecLineEnd,
  ecPageUp,
  ecPageDown,
  ecDocStart,
  ecDocEnd,
  ecCut = 12,
  ecCopy = 13,
  ecPaste = 14,
  ecSelLeft,
  ecSelRight,
  ecSelUp,
  ecSelDown,
  ecSelWordLeft,
  ecSelWordRight,
  ecSelLineStart,
  ecSelLineEnd,
  ecSelPageUp,
  ecSelPageDown,
  ecSelDocStart,
  ecSelDocEnd,
  ecDeleteLeft,
  ecDeleteRight,
  ecDeleteWordLeft,
  ecDeleteWordRight,
  ecDeleteLine,
  ecNewLine,
  ecTab,
  ecBackTab,
  ecToggleOverwrite,
  ecScrollUp,
  ecScrollDown,
  ecSelectAll,
  ecBlockIndent = 39,
  ecBlockUnindent = 40,
  ecUndo = 41,
  ecRedo = 42,
  ecToggleBookmark,
  ecNextBookmark,
  ecPrevBookmark,
  ecCancel,
  ecDeleteLineEnd = 47,
  ecFirstUserCommand = 48
};

class TKeyMap {
 public:
  // "No key": the second key of a one-key binding.
  static constexpr QKeyCombination NoKey() { return QKeyCombination::fromCombined(0); }
  static bool IsNoKey(QKeyCombination k) { return k.key() == Qt::Key(0) || k.key() == Qt::Key_unknown; }

  struct TBinding {
    QKeyCombination First;
    QKeyCombination Second = NoKey();
    int Command = -1;
    bool HasSecond() const { return !IsNoKey(Second); }
    QKeySequence Keys() const;
    friend bool operator==(const TBinding&, const TBinding&) = default;
  };

  // An empty map: no descriptions, no bindings.
  TKeyMap() = default;
  // The editor's own commands 0..47 with their descriptions and keys above.
  static TKeyMap Default();
  static QString EditorCommandDescription(int command);  // empty beyond 0..47

  // Descriptions. Setting one replaces an earlier description of that number.
  void SetDescription(int command, const QString& description);
  QString Description(int command) const;  // empty when there is none
  const std::map<int, QString>& Descriptions() const { return descriptions_; }

  // Binds a sequence of one or two keys (further keys of `keys` are an
  // error). Throws std::runtime_error on an ambiguous sequence (see above),
  // an empty or longer sequence, or a negative command number.
  void Bind(const QKeySequence& keys, int command);
  void Bind(QKeyCombination first, QKeyCombination second, int command);
  // Removes the binding of exactly this sequence; false when there was none.
  bool Unbind(const QKeySequence& keys);
  // Removes every binding of a command.
  void UnbindCommand(int command);

  // The command bound to exactly this sequence (one key: a binding without
  // second key), or -1.
  int CommandFor(const QKeySequence& keys) const;
  int CommandFor(QKeyCombination first, QKeyCombination second = NoKey()) const;
  // True when some binding has `first` as its first key and a second key.
  bool IsPrefix(QKeyCombination first) const;
  // The first binding of a command in the map's order (empty when none),
  // and all of them.
  QKeySequence KeysFor(int command) const;
  QList<QKeySequence> AllKeysFor(int command) const;

  // In the order they were bound.
  const std::vector<TBinding>& Bindings() const { return bindings_; }

  static QKeyCombination Normalized(QKeyCombination key);

  // Same descriptions, and each command has the same keys in the same order
  // (the order between different commands does not matter).
  friend bool operator==(const TKeyMap& a, const TKeyMap& b);

 private:
  QString NameOf(int command) const;

  std::map<int, QString> descriptions_;
  std::vector<TBinding> bindings_;
};
