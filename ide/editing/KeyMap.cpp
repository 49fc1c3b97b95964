#include "KeyMap.h"

#include <stdexcept>

namespace {

struct TDefaultCommand {
  const char* Description;
  const char* Keys[2];  // portable key texts; nullptr when unused
};

// Indexed by command number 0..47; the table in KeyMap.h mirrors it.
const TDefaultCommand kEditorCommands[ecFirstUserCommand] = {
    {"Cursor left", {"Left", nullptr}},
    {"Cursor right", {"Right", nullptr}},
    {"Cursor up", {"Up", nullptr}},
    {"Cursor down", {"Down", nullptr}},
    {"Word left", {"Ctrl+Left", nullptr}},
    {"Word right", {"Ctrl+Right", nullptr}},
    {"Line start", {"Home", nullptr}},
    {"Line end", {"End", nullptr}},
    {"Page up", {"PgUp", nullptr}},
    {"Page down", {"PgDown", nullptr}},
    {"Start of text", {"Ctrl+Home", nullptr}},
    {"End of text", {"Ctrl+End", nullptr}},
    {"Cut to clipboard", {"Ctrl+X", "Shift+Del"}},
    {"Copy to clipboard", {"Ctrl+C", "Ctrl+Ins"}},
    {"Paste from clipboard", {"Ctrl+V", "Shift+Ins"}},
    {"Select left", {"Shift+Left", nullptr}},
    {"Select right", {"Shift+Right", nullptr}},
    {"Select up", {"Shift+Up", nullptr}},
    {"Select down", {"Shift+Down", nullptr}},
    {"Select word left", {"Ctrl+Shift+Left", nullptr}},
    {"Select word right", {"Ctrl+Shift+Right", nullptr}},
    {"Select to line start", {"Shift+Home", nullptr}},
    {"Select to line end", {"Shift+End", nullptr}},
    {"Select page up", {"Shift+PgUp", nullptr}},
    {"Select page down", {"Shift+PgDown", nullptr}},
    {"Select to start of text", {"Ctrl+Shift+Home", nullptr}},
    {"Select to end of text", {"Ctrl+Shift+End", nullptr}},
    {"Delete character left", {"Backspace", "Shift+Backspace"}},
    {"Delete character right", {"Del", nullptr}},
    {"Delete word left", {"Ctrl+Backspace", nullptr}},
    {"Delete word right", {"Ctrl+Del", nullptr}},
    {"Delete line", {"Ctrl+Y", nullptr}},
    {"Break line", {"Return", "Shift+Return"}},
    {"Tab", {"Tab", nullptr}},
    {"Back tab", {"Shift+Tab", nullptr}},
    {"Toggle insert mode", {"Ins", nullptr}},
    {"Scroll up", {"Ctrl+Up", nullptr}},
    {"Scroll down", {"Ctrl+Down", nullptr}},
    {"Select all", {"Ctrl+A", nullptr}},
    {"Indent block", {"Ctrl+K, Ctrl+I", nullptr}},
    {"Unindent block", {"Ctrl+K, Ctrl+U", nullptr}},
    {"Undo", {"Ctrl+Z", "Alt+Backspace"}},
    {"Redo", {"Ctrl+Shift+Z", nullptr}},
    {"Toggle bookmark", {"Ctrl+K, Ctrl+T", nullptr}},
    {"Next bookmark", {"Ctrl+K, Ctrl+N", nullptr}},
    {"Previous bookmark", {"Ctrl+K, Ctrl+P", nullptr}},
    {"Cancel selection", {"Esc", nullptr}},
    {"Delete to line end", {"Ctrl+Shift+Y", nullptr}},
};

QString SequenceText(QKeyCombination first, QKeyCombination second) {
  QKeySequence seq = TKeyMap::IsNoKey(second) ? QKeySequence(first) : QKeySequence(first, second);
  return seq.toString(QKeySequence::PortableText);
}

}  // namespace

QKeySequence TKeyMap::TBinding::Keys() const {
  return HasSecond() ? QKeySequence(First, Second) : QKeySequence(First);
}

TKeyMap TKeyMap::Default() {
  TKeyMap map;
  for (int c = 0; c < ecFirstUserCommand; ++c) {
    map.SetDescription(c, QString::fromLatin1(kEditorCommands[c].Description));
    for (const char* keys : kEditorCommands[c].Keys)
      if (keys) map.Bind(QKeySequence::fromString(QLatin1String(keys), QKeySequence::PortableText), c);
  }
  return map;
}

QString TKeyMap::EditorCommandDescription(int command) {
  if (command < 0 || command >= ecFirstUserCommand) return QString();
  return QString::fromLatin1(kEditorCommands[command].Description);
}

QKeyCombination TKeyMap::Normalized(QKeyCombination key) {
  if (IsNoKey(key)) return NoKey();
  Qt::KeyboardModifiers mods = key.keyboardModifiers() &
                               (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  Qt::Key k = key.key();
  if (k == Qt::Key_Enter) k = Qt::Key_Return;
  if (k == Qt::Key_Backtab) {
    k = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  return QKeyCombination(mods, k);
}

void TKeyMap::SetDescription(int command, const QString& description) {
  descriptions_[command] = description;
}

QString TKeyMap::Description(int command) const {
  auto it = descriptions_.find(command);
  return it == descriptions_.end() ? QString() : it->second;
}

QString TKeyMap::NameOf(int command) const {
  QString d = Description(command);
  return d.isEmpty() ? QStringLiteral("command %1").arg(command) : d;
}

void TKeyMap::Bind(const QKeySequence& keys, int command) {
  if (keys.count() < 1 || keys.count() > 2) {
    throw std::runtime_error(QStringLiteral("Invalid key sequence '%1': one or two keys expected")
                                 .arg(keys.toString(QKeySequence::PortableText))
                                 .toStdString());
  }
  Bind(keys[0], keys.count() > 1 ? keys[1] : NoKey(), command);
}

void TKeyMap::Bind(QKeyCombination first, QKeyCombination second, int command) {
  if (command < 0) {
    throw std::runtime_error(QStringLiteral("Invalid editor command number %1").arg(command).toStdString());
  }
  first = Normalized(first);
  second = Normalized(second);
  if (IsNoKey(first)) throw std::runtime_error("Invalid key sequence: no first key");
  const bool hasSecond = !IsNoKey(second);
  for (const TBinding& b : bindings_) {
    if (b.First != first) continue;
    const bool same = hasSecond == b.HasSecond() && (!hasSecond || b.Second == second);
    if (same && b.Command == command) return;
    if (same || !hasSecond || !b.HasSecond()) {
      throw std::runtime_error(QStringLiteral("Duplicate key sequence definition for '%1' and "
                                              "'%2' (%3)")
                                   .arg(NameOf(b.Command), NameOf(command), SequenceText(first, second))
                                   .toStdString());
    }
  }
  bindings_.push_back(TBinding{first, second, command});
}

bool TKeyMap::Unbind(const QKeySequence& keys) {
  if (keys.count() < 1 || keys.count() > 2) return false;
  const QKeyCombination first = Normalized(keys[0]);
  const QKeyCombination second = keys.count() > 1 ? Normalized(keys[1]) : NoKey();
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if (it->First == first && it->Second == second) {
      bindings_.erase(it);
      return true;
    }
  }
  return false;
}

void TKeyMap::UnbindCommand(int command) {
  std::erase_if(bindings_, [command](const TBinding& b) { return b.Command == command; });
}

int TKeyMap::CommandFor(const QKeySequence& keys) const {
  if (keys.count() < 1 || keys.count() > 2) return -1;
  return CommandFor(keys[0], keys.count() > 1 ? keys[1] : NoKey());
}

int TKeyMap::CommandFor(QKeyCombination first, QKeyCombination second) const {
  first = Normalized(first);
  second = Normalized(second);
  for (const TBinding& b : bindings_)
    if (b.First == first && b.Second == second) return b.Command;
  return -1;
}

bool TKeyMap::IsPrefix(QKeyCombination first) const {
  first = Normalized(first);
  for (const TBinding& b : bindings_)
    if (b.First == first && b.HasSecond()) return true;
  return false;
}

QKeySequence TKeyMap::KeysFor(int command) const {
  for (const TBinding& b : bindings_)
    if (b.Command == command) return b.Keys();
  return QKeySequence();
}

QList<QKeySequence> TKeyMap::AllKeysFor(int command) const {
  QList<QKeySequence> result;
  for (const TBinding& b : bindings_)
    if (b.Command == command) result.append(b.Keys());
  return result;
}

bool operator==(const TKeyMap& a, const TKeyMap& b) {
  if (a.descriptions_ != b.descriptions_ || a.bindings_.size() != b.bindings_.size()) return false;
  auto byCommand = [](const TKeyMap& m) {
    std::map<int, std::vector<std::pair<int, int>>> keys;
    for (const auto& binding : m.bindings_)
      keys[binding.Command].emplace_back(binding.First.toCombined(), binding.Second.toCombined());
    return keys;
  };
  return byCommand(a) == byCommand(b);
}
