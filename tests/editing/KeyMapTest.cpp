#include "KeyMap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QKeySequence Keys(const char* text) {
  return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

TEST(KeyMap, DefaultCommands) {
  const TKeyMap map = TKeyMap::Default();
  EXPECT_EQ(map.Description(12), QStringLiteral("Cut to clipboard"));
  EXPECT_EQ(map.Description(13), QStringLiteral("Copy to clipboard"));
  EXPECT_EQ(map.Description(14), QStringLiteral("Paste from clipboard"));
  EXPECT_EQ(map.Description(41), QStringLiteral("Undo"));
  EXPECT_EQ(map.Description(42), QStringLiteral("Redo"));
  for (int c = 0; c < ecFirstUserCommand; ++c) {
    EXPECT_FALSE(map.Description(c).isEmpty()) << c;
    EXPECT_FALSE(map.KeysFor(c).isEmpty()) << c;
  }
  EXPECT_EQ(map.CommandFor(Keys("Ctrl+X")), ecCut);
  EXPECT_EQ(map.CommandFor(Keys("Shift+Del")), ecCut);
  EXPECT_EQ(map.KeysFor(ecCut), Keys("Ctrl+X"));  // the first binding
  EXPECT_EQ(map.AllKeysFor(ecCut).size(), 2);
  EXPECT_EQ(map.KeysFor(ecRedo), Keys("Ctrl+Shift+Z"));
  EXPECT_EQ(map.CommandFor(Keys("Ctrl+K, Ctrl+I")), ecBlockIndent);
  EXPECT_TRUE(map.IsPrefix(Keys("Ctrl+K")[0]));
  EXPECT_EQ(map.CommandFor(Keys("Ctrl+K")), -1);
  // None of the main window's default shortcuts is taken by the editor.
  for (const char* k : {"Ctrl+N",         "Ctrl+O",     "Ctrl+B",       "Ctrl+S",
                        "Alt+F4",         "Ctrl+F4",    "Ctrl+F",       "Ctrl+L",
                        "Ctrl+R",         "Ctrl+G",     "F1",           "Ctrl+Tab",
                        "Ctrl+Shift+Tab", "Ctrl+Space", "Ctrl+Shift+I", "Ctrl+Shift+U",
                        "Ctrl+Return",    "F9",         "F7",           "F8",
                        "Ctrl+F2",        "F5",         "Ctrl+F9",      "Ctrl+Alt+P",
                        "Ctrl+Alt+L",     "Ctrl+Alt+B", "Ctrl+Alt+W",   "Ctrl+Alt+M",
                        "Ctrl+Alt+0",     "Ctrl+,",     "Ctrl+.",       "Ctrl+'",
                        "Ctrl+Alt+A",     "Ctrl+F7",    "F12",          "Ctrl+Shift+Space",
                        "Ctrl+;",         "Ctrl+Alt+I"}) {
    EXPECT_EQ(map.CommandFor(Keys(k)), -1) << k;
    EXPECT_FALSE(map.IsPrefix(Keys(k)[0])) << k;
  }
  EXPECT_EQ(TKeyMap::EditorCommandDescription(48), QString());
}

struct ClashCase {
  const char* Bound;
  const char* New;
  bool Throws;
};

class KeyMapClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(KeyMapClash, AmbiguousSequencesAreRefused) {
  TKeyMap map;
  map.SetDescription(60, QStringLiteral("Old"));
  map.SetDescription(61, QStringLiteral("New"));
  map.Bind(Keys(GetParam().Bound), 60);
  if (GetParam().Throws) {
    EXPECT_THROW(map.Bind(Keys(GetParam().New), 61), std::runtime_error);
    EXPECT_EQ(map.Bindings().size(), 1u);
  } else {
    EXPECT_NO_THROW(map.Bind(Keys(GetParam().New), 61));
    EXPECT_EQ(map.CommandFor(Keys(GetParam().New)), 61);
    EXPECT_EQ(map.CommandFor(Keys(GetParam().Bound)), 60);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyMapClash,
    ::testing::Values(ClashCase{"Ctrl+Q", "Ctrl+Q", true}, ClashCase{"Ctrl+Q", "Ctrl+Q, A", true},
                      ClashCase{"Ctrl+Q, A", "Ctrl+Q", true}, ClashCase{"Ctrl+Q, A", "Ctrl+Q, A", true},
                      ClashCase{"Ctrl+Q, A", "Ctrl+Q, B", false}, ClashCase{"Ctrl+Q", "Ctrl+Shift+Q", false},
                      ClashCase{"Ctrl+Q", "A, Ctrl+Q", false}, ClashCase{"Enter", "Return", true},
                      ClashCase{"Backtab", "Shift+Tab", true}));

TEST(KeyMap, DuplicateMessageNamesBothCommands) {
  TKeyMap map = TKeyMap::Default();
  map.SetDescription(48, QStringLiteral("Create a new file"));
  try {
    map.Bind(Keys("Ctrl+C"), 48);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Duplicate key sequence definition for 'Copy to clipboard' and 'Create a new "
                 "file' (Ctrl+C)");
  }
  try {
    map.Bind(Keys("Ctrl+K"), 99);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Duplicate key sequence definition for 'Indent block' and 'command 99' (Ctrl+K)");
  }
}

TEST(KeyMap, RebindingTheSameCommandChangesNothing) {
  TKeyMap map;
  map.Bind(Keys("F9"), 80);
  map.Bind(Keys("F9"), 80);
  EXPECT_EQ(map.Bindings().size(), 1u);
}

TEST(KeyMap, KeypadAndBacktabAreNormalized) {
  TKeyMap map;
  map.Bind(Keys("Ctrl+Return"), 79);
  EXPECT_EQ(map.CommandFor(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)), 79);
  map.Bind(Keys("Shift+Tab"), 34);
  EXPECT_EQ(map.CommandFor(QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)), 34);
}

TEST(KeyMap, UnbindAndDescriptions) {
  TKeyMap map = TKeyMap::Default();
  EXPECT_TRUE(map.Unbind(Keys("Ctrl+X")));
  EXPECT_FALSE(map.Unbind(Keys("Ctrl+X")));
  EXPECT_EQ(map.KeysFor(ecCut), Keys("Shift+Del"));
  map.UnbindCommand(ecCut);
  EXPECT_TRUE(map.KeysFor(ecCut).isEmpty());
  EXPECT_EQ(map.Description(ecCut), QStringLiteral("Cut to clipboard"));
  map.SetDescription(ecCut, QStringLiteral("Cut"));
  EXPECT_EQ(map.Description(ecCut), QStringLiteral("Cut"));
  EXPECT_EQ(map.Description(500), QString());
  EXPECT_THROW(map.Bind(QKeySequence(), 50), std::runtime_error);
  EXPECT_THROW(map.Bind(Keys("A, B, C"), 50), std::runtime_error);
  EXPECT_THROW(map.Bind(Keys("F3"), -1), std::runtime_error);
}

}  // namespace
