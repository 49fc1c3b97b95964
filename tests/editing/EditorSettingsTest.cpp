// Editor profiles: round trip, partial profiles, malformed ones.
#include "EditorSettings.h"
#include "EditorTestSupport.h"

#include <QBuffer>

namespace {

QByteArray Saved(const TEditorSettings& s) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  s.Save(buffer);
  return buffer.data();
}

TEditorSettings Loaded(const QByteArray& bytes, const TEditorSettings& base) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return TEditorSettings::Load(buffer, base);
}

const char kHead[] = "[Kestrin Editor Profile]\nVersion=1\n";

TEST(EditorSettings, RoundTrip) {
  TEditorSettings s = TEditorSettings::Defaults();
  s.FontFamily = QStringLiteral("DejaVu Sans Mono");
  s.FontSize = 15;
  s.TabWidth = 4;
  s.ShowAllChars = true;
  s.ShowLineNumbers = false;
  s.SelectionBack = QColor(1, 2, 3);
  s.Styles[lsVariable] = TStyleLook{QColor(200, 0, 0), QColor(255, 255, 200), true, true};
  s.Keys.SetDescription(48, QStringLiteral("Create a new file"));
  s.Keys.SetDescription(46, QStringLiteral("Insert escaped quote \\\" and\na break"));
  s.Keys.SetDescription(70, QStringLiteral("Execute context sensitive help"));
  s.Keys.Bind(QKeySequence(Qt::CTRL | Qt::Key_N), 48);
  s.Keys.Bind(QKeySequence(Qt::CTRL | Qt::Key_Comma), 92);
  s.Keys.Bind(QKeySequence(Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_Comma), 93);
  s.Keys.Bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), 94);
  s.Keys.UnbindCommand(ecCut);
  s.Keys.Bind(QKeySequence(Qt::ALT | Qt::Key_X), ecCut);

  const QByteArray bytes = Saved(s);
  const TEditorSettings back = Loaded(bytes, TEditorSettings());
  EXPECT_TRUE(back == s) << bytes.toStdString();
  EXPECT_EQ(back.Keys.KeysFor(ecCut), QKeySequence(Qt::ALT | Qt::Key_X));
  EXPECT_EQ(back.Keys.Description(46), s.Keys.Description(46));
  EXPECT_EQ(back.Keys.CommandFor(QKeySequence(Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_Comma)), 93);
  // Loading onto other settings gives the same again: every entry is written.
  TEditorSettings other = TEditorSettings::Defaults();
  other.WordWrap = true;
  other.Keys.Bind(QKeySequence(Qt::Key_F3), 60);
  const TEditorSettings again = Loaded(bytes, other);
  EXPECT_EQ(again.Keys.CommandFor(QKeySequence(Qt::Key_F3)), 60);  // 60 named in no entry
  EXPECT_FALSE(again.WordWrap);
}

TEST(EditorSettings, PartialProfileChangesOnlyWhatItNames) {
  const TEditorSettings base = TEditorSettings::Defaults();
  const TEditorSettings s = Loaded(QByteArray(kHead) +
                                       "; rebinds one key\n"
                                       "[Options]\nTabWidth=8\n"
                                       "[Keys]\n48 = Ctrl+Alt+N\n12=\n",
                                   base);
  EXPECT_EQ(s.TabWidth, 8);
  EXPECT_EQ(s.FontSize, 13);
  EXPECT_EQ(s.Keys.KeysFor(48), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
  EXPECT_TRUE(s.Keys.KeysFor(ecCut).isEmpty());
  EXPECT_EQ(s.Keys.KeysFor(ecCopy), QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_EQ(s.Keys.Description(ecCut), QStringLiteral("Cut to clipboard"));
}

struct BadProfile {
  const char* Text;
  const char* Message;
};

void PrintTo(const BadProfile& c, std::ostream* os) { *os << c.Message; }

class MalformedProfile : public EditorTest, public ::testing::WithParamInterface<BadProfile> {};

TEST_P(MalformedProfile, IsRefusedAndChangesNothing) {
  TEditorSettings start = Editor().Settings();
  start.TabWidth = 5;
  Editor().ApplySettings(start);
  const TEditorSettings before = Editor().Settings();
  QBuffer buffer;
  buffer.setData(QByteArray(GetParam().Text));
  buffer.open(QIODevice::ReadOnly);
  try {
    Editor().LoadSettings(buffer);
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(GetParam().Message));
  }
  EXPECT_TRUE(Editor().Settings() == before);
  EXPECT_EQ(Editor().tabWidth(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedProfile,
    ::testing::Values(
        BadProfile{"",
                   "Invalid editor profile, line 1: the file does not begin with [Kestrin Editor Profile]"},
        BadProfile{"[Options]\nTabWidth=3\n",
                   "Invalid editor profile, line 1: the file does not begin with [Kestrin Editor Profile]"},
        BadProfile{"[Kestrin Editor Profile]\n[Options]\n",
                   "Invalid editor profile, line 2: Version is missing"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=2\n",
                   "Invalid editor profile, line 2: version 2 is not supported"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth=abc\n",
                   "Invalid editor profile, line 4: 'abc' is no integer"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth=0\n",
                   "Invalid editor profile, line 4: 0 is outside 1..32"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nAutoIndent=yes\n",
                   "Invalid editor profile, line 4: 'yes' is no boolean (1 or 0)"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nColour=1\n",
                   "Invalid editor profile, line 4: unknown option 'Colour'"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth 3\n",
                   "Invalid editor profile, line 4: 'TabWidth 3' is no Name=Value entry"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Macros]\n",
                   "Invalid editor profile, line 3: unknown section [Macros]"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options\n",
                   "Invalid editor profile, line 3: unclosed section name"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Colors]\nSelection=#fff,#000080\n",
                   "Invalid editor profile, line 4: '#fff' is no colour (#rrggbb)"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Colors]\nCaret=#000000,#ffffff\n",
                   "Invalid editor profile, line 4: 'Caret' needs one colour"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Styles]\nVariable=#000000,#ffffff,u\n",
                   "Invalid editor profile, line 4: unknown style flag 'u'"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Styles]\nGlitter=#000000,#ffffff\n",
                   "Invalid editor profile, line 4: unknown style 'Glitter'"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Keys]\n48=Ctrl+Foo\n",
                   "Invalid editor profile, line 4: 'Ctrl+Foo' is no key sequence of one or two keys"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Keys]\nx=Ctrl+N\n",
                   "Invalid editor profile, line 4: 'x' is no integer"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth=8\n[Keys]\n48=Ctrl+C\n",
                   "Invalid editor profile, line 6: Duplicate key sequence definition for 'Copy "
                   "to clipboard' and 'command 48' (Ctrl+C)"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Keys]\n48=F3\n49=F3\n",
                   "Invalid editor profile, line 5: Duplicate key sequence definition for "
                   "'command 48' and 'command 49' (F3)"},
        BadProfile{"[Kestrin Editor Profile]\nVersion=1\n[Options]\nFontSize=12\xff\n",
                   "Invalid editor profile, line 1: the file is no UTF-8 text"}));

TEST_F(EditorTest, ProfileAppliesToTheEditor) {
  QBuffer saved;
  saved.open(QIODevice::WriteOnly);
  Editor().SaveSettings(saved);
  EXPECT_TRUE(saved.data().startsWith("; Kestrin editor profile\n[Kestrin Editor Profile]\nVersion=1\n"));

  QBuffer profile;
  profile.setData(QByteArray(kHead) +
                  "[Options]\nTabWidth=4\nRightMargin=100\nShowAllChars=1\n"
                  "[Commands]\n48=Create a new file\n"
                  "[Keys]\n48=Ctrl+Alt+N\n");
  profile.open(QIODevice::ReadOnly);
  Editor().LoadSettings(profile);
  EXPECT_EQ(Editor().tabWidth(), 4);
  EXPECT_EQ(Editor().edgeColumn(), 100);
  EXPECT_TRUE(Editor().eolVisibility());
  EXPECT_EQ(Editor().KeyMap().Description(48), QStringLiteral("Create a new file"));
  EXPECT_EQ(Editor().KeyMap().CommandFor(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)), 48);

  // Loading the saved defaults brings every setting they name back; command
  // 48, which they do not name, keeps its key.
  QBuffer back;
  back.setData(saved.data());
  back.open(QIODevice::ReadOnly);
  Editor().LoadSettings(back);
  EXPECT_EQ(Editor().tabWidth(), 2);
  EXPECT_EQ(Editor().edgeColumn(), 80);
  EXPECT_FALSE(Editor().eolVisibility());
  TEditorSettings expected = TEditorSettings::Defaults();
  expected.Keys.SetDescription(48, QStringLiteral("Create a new file"));
  expected.Keys.Bind(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), 48);
  EXPECT_TRUE(Editor().Settings() == expected);
}

TEST_F(EditorTest, UnreadableDeviceIsAnError) {
  QBuffer closed;
  EXPECT_THROW(Editor().LoadSettings(closed), std::runtime_error);
}

}  // namespace
