// The editor commands of the main window on the real editor: clipboard,
// undo, block indent, tags, hidden characters, the parser switch, open file
// at cursor, the manual lookup, the preferences dialog and the editor profile
// at start-up.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "BrowserWnd.h"
#include "ColorSchemes.h"
#include "EditingAidsTestSupport.h"
#include "EditorPrefsDlg.h"
#include "EditorTabBar.h"
#include "IDEFile.h"
#include "ToolWindows.h"

namespace {

using EditCommandsTest = EditingAidsTest;

std::pair<int, int> Sel(const TfrmMain& w) { return {w.memMain->SelStart(), w.memMain->SelLength()}; }
using Sel_t = std::pair<int, int>;

TEST_F(EditCommandsTest, TagsAndEntitiesFromTheirKeys) {
  const struct {
    const char* name;
    Qt::Key key;
    int selStart, selLength;
    const char* text;
    int caret;
  } cases[] = {
      {"start tag at the caret", Qt::Key_Comma, 2, 0, "x <>ab y", 3},
      {"start tag over a selection", Qt::Key_Comma, 2, 2, "x <> y", 3},
      {"closing tag", Qt::Key_Period, 2, 0, "x </>ab y", 4},
      {"escaped quote", Qt::Key_Apostrophe, 2, 0, "x \\\"ab y", 4},
      {"non-breaking space over a selection", Qt::Key_Semicolon, 2, 2, "x &nbsp; y", 8},
  };
  for (const auto& c : cases) {
    TfrmMain& w = Edit("x ab y");
    w.memMain->SetSel(c.selStart, c.selStart + c.selLength, true);
    Key(c.key, Qt::ControlModifier);
    EXPECT_EQ(Text(), QLatin1String(c.text)) << c.name;
    EXPECT_EQ(Sel(w), Sel_t(c.caret, 0)) << c.name;
  }
  // The same through the actions.
  TfrmMain& w = Edit("", 0);
  for (QAction* a : {w.atnLeftTag, w.atnRightTag, w.atnEscapedQuote, w.atnNBSP}) w.RunAction(a);
  EXPECT_EQ(Text(), "<</\\\"&nbsp;>>");
}

TEST_F(EditCommandsTest, ClipboardCommandsTakeTheWordAtTheCaret) {
  QClipboard* clipboard = QApplication::clipboard();
  // Copy inside a word: the word, left selected.
  TfrmMain& w = Edit("echo strlen;", 7);
  w.RunAction(w.atnCopy);
  EXPECT_EQ(clipboard->text(), "strlen");
  EXPECT_EQ(Sel(w), Sel_t(5, 6));
  // On the blank after a word: that word.
  Edit("echo strlen ;", 11);
  clipboard->clear();
  w.RunAction(w.atnCopy);
  EXPECT_EQ(clipboard->text(), "strlen");
  // A selection is taken as it is.
  Edit("echo strlen;");
  w.memMain->SetSel(0, 4, true);
  w.RunAction(w.atnCopy);
  EXPECT_EQ(clipboard->text(), "echo");
  // Cut.
  Edit("echo strlen;", 6);
  w.RunAction(w.atnCut);
  EXPECT_EQ(clipboard->text(), "strlen");
  EXPECT_EQ(Text(), "echo ;");
  // Autoreplace word (Ctrl+B): the clipboard's text replaces the word.
  clipboard->setText("count");
  Edit("echo strlen;", 8);
  ASSERT_TRUE(w.atnReplaceWord->isEnabled());
  Key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(Text(), "echo count;");
  // Paste at the caret.
  w.RunAction(w.atnPaste);
  EXPECT_EQ(Text(), "echo countcount;");
  // Select all.
  w.RunAction(w.atnSelectAll);
  EXPECT_EQ(Sel(w), Sel_t(0, 16));
}

// A line longer than the editor lays out shows a span of its text (see
// ide/editing/LongLines.h); Cut, Paste and Autoreplace word from the menus,
// the tool bar and the context menu take a selection that reaches past the
// span whole, as the keys do, each as one undo step.
TEST_F(EditCommandsTest, ClipboardActionsTakeTheHiddenTextOfALongLine) {
  QString line = QStringLiteral("$start = 1;");
  for (int i = 0; line.size() < 200'000; ++i) line += QStringLiteral(" $v%1 = f(\"%1\"); /* c */").arg(i);
  line += QStringLiteral(" $last = 2;");
  const QString original = QStringLiteral("<?php\n") + line + QStringLiteral("\n$after = 3;\n");
  TfrmMain& w = Edit(original, 0);
  w.memMain->repaint();
  Settle();
  const int from = 6 + 20, to = 6 + int(line.size()) - 20;
  const QString selected = original.mid(from, to - from);
  const struct {
    const char* name;
    QAction* TfrmMain::*action;
    QString clipboard;  // before the action; empty: left as it is
    QString typed;
  } cases[] = {
      {"cut", &TfrmMain::atnCut, QString(), QString()},
      {"paste", &TfrmMain::atnPaste, QStringLiteral("PP"), QStringLiteral("PP")},
      {"autoreplace word", &TfrmMain::atnReplaceWord, QStringLiteral("RR"), QStringLiteral("RR")},
  };
  QClipboard* clipboard = QApplication::clipboard();
  for (const auto& c : cases) {
    if (!c.clipboard.isEmpty()) clipboard->setText(c.clipboard);
    w.memMain->SetSel(from, to, false);
    Settle();
    w.RunAction(w.*c.action);
    Settle();
    // Compared whole: a failure would print 200 KB.
    EXPECT_TRUE(Text() == original.left(from) + c.typed + original.mid(to))
        << c.name << ": " << Text().size() << " characters left";
    EXPECT_EQ(Caret(), from + int(c.typed.size())) << c.name;
    if (c.clipboard.isEmpty()) {
      EXPECT_EQ(clipboard->text(), selected) << c.name;
    }
    w.RunAction(w.atnUndo);
    EXPECT_TRUE(Text() == original) << c.name << ": one undo step";
    w.memMain->repaint();
    Settle();
  }
}

TEST_F(EditCommandsTest, UndoRedoAndBlockIndent) {
  TfrmMain& w = Edit("a\nb\nc\n", 0);
  w.memMain->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  w.memMain->SetSel(0, 3, true);  // lines 1 and 2
  Key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(), " a\n b\nc\n");
  Key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(), "  a\n  b\nc\n");
  Key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(), " a\n b\nc\n");
  ASSERT_TRUE(w.atnUndo->isEnabled());
  w.RunAction(w.atnUndo);
  EXPECT_EQ(Text(), "  a\n  b\nc\n");
  Settle();
  ASSERT_TRUE(w.atnRedo->isEnabled());
  w.RunAction(w.atnRedo);
  EXPECT_EQ(Text(), " a\n b\nc\n");
}

TEST_F(EditCommandsTest, ShowAllEditorCharsTwiceLeavesItOff) {
  TfrmMain& w = Edit("a b");
  EXPECT_TRUE(w.atnShowAllChars->isCheckable());
  EXPECT_FALSE(w.atnShowAllChars->isChecked());
  w.RunAction(w.atnShowAllChars);
  EXPECT_TRUE(w.atnShowAllChars->isChecked());
  EXPECT_TRUE(w.memMain->ShowAllChars());
  EXPECT_EQ(w.memMain->whitespaceVisibility(), QsciScintilla::WsVisible);
  w.RunAction(w.atnShowAllChars);
  EXPECT_FALSE(w.atnShowAllChars->isChecked());
  EXPECT_FALSE(w.memMain->ShowAllChars());
  EXPECT_EQ(w.memMain->whitespaceVisibility(), QsciScintilla::WsInvisible);
  // From the menu, where the entry turns its check mark over itself: one
  // turn per choice, however the two ways are mixed.
  w.atnShowAllChars->trigger();
  EXPECT_TRUE(w.atnShowAllChars->isChecked());
  EXPECT_TRUE(w.memMain->ShowAllChars());
  w.RunAction(w.atnShowAllChars);
  EXPECT_FALSE(w.atnShowAllChars->isChecked());
  EXPECT_FALSE(w.memMain->ShowAllChars());
  w.atnShowAllChars->trigger();
  w.atnShowAllChars->trigger();
  EXPECT_FALSE(w.atnShowAllChars->isChecked());
  EXPECT_FALSE(w.memMain->ShowAllChars());
}

TEST_F(EditCommandsTest, F12SwitchesToHtmlAndBack) {
  TfrmMain& w = Edit("echo $name;", 7);
  ASSERT_EQ(w.memMain->ActiveParser(), 1);
  EXPECT_EQ(w.memMain->TokenKindAt(7), kKindVariable);
  Key(Qt::Key_F12);
  EXPECT_EQ(w.memMain->ActiveParser(), 2);
  // HTML text: no PHP variable there.
  EXPECT_NE(w.memMain->TokenKindAt(7), kKindVariable);
  Key(Qt::Key_F12);
  EXPECT_EQ(w.memMain->ActiveParser(), 1);
  EXPECT_EQ(w.memMain->TokenKindAt(7), kKindVariable);
  EXPECT_EQ(Text(), "echo $name;");
}

// ---- Open file at cursor ---------------------------------------------------------

class OpenFileAtCursorTest : public EditingAidsTest {
 protected:
  TfrmMain& OpenMain(const QByteArray& text) {
    TfrmMain& w = Start();
    main = WriteFile("site/main.php", text);
    WriteFile("site/inc/header.php", "<?php // header\n");
    w.OpenFile(main, true);
    return w;
  }
  QString main;
};

TEST_F(OpenFileAtCursorTest, InsideAQuotedIncludePathOpensItBesideTheFile) {
  TfrmMain& w = OpenMain("<?php\ninclude \"inc/header.php\";\ninclude 'inc/header.php';\n");
  w.memMain->SetSelStart(16);  // inside the double-quoted path
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(TabCaptions(), (QStringList{"main.php", "header.php"}));
  ASSERT_EQ(CurrentName(), "header.php");
  EXPECT_EQ(w.CurrentFile()->FileName(), Path("site/") + "inc/header.php");
  EXPECT_EQ(Text(), "<?php // header\n");
  EXPECT_EQ(Text().count('\n'), 1);  // no line break typed
  // Again from the single-quoted one: the tab that shows it is selected.
  w.SelectTab(0);
  w.memMain->SetSelStart(40);
  w.RunAction(w.atnOpenFileAtCursor);
  EXPECT_EQ(w.TabCount(), 2);
  EXPECT_EQ(CurrentName(), "header.php");
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

TEST_F(OpenFileAtCursorTest, WhatNamesNoFileOpensNothing) {
  const struct {
    const char* text;
    int caret;
  } cases[] = {
      {"<?php\ninclude '';\n", 15},  // '' keeps its quotes
      {"<?php\ninclude \"\";\n", 15},
      {"<?php\ninclude \"inc/none.php\";\n", 18},
      {"<?php\ninc;\n", 7},  // a directory
      {"", 0},               // no word: the directory itself
  };
  for (const auto& c : cases) {
    TfrmMain& w = OpenMain(c.text);
    w.SelectTab(0);
    w.memMain->SetSelStart(c.caret);
    w.RunAction(w.atnOpenFileAtCursor);
    EXPECT_EQ(TabCaptions(), QStringList{"main.php"}) << c.text;
    EXPECT_EQ(CurrentName(), "main.php") << c.text;
    EXPECT_TRUE(dialogs.Log.isEmpty()) << c.text;
    window.reset();
  }
}

TEST_F(OpenFileAtCursorTest, WithoutAFileNothingHappens) {
  TfrmMain& w = Start();
  w.RunAction(w.atnOpenFileAtCursor);
  EXPECT_EQ(w.TabCount(), 0);
}

// ---- Context help --------------------------------------------------------------

class HelpTest : public EditingAidsTest {
 protected:
  HelpTest() {
    // A docs directory whose own name holds an underscore.
    docs = Path("php_docs/");
    WriteSetting("Paths", "PHPDocs", docs);
    for (const char* page : {"function.mysql-connect.html", "control-structures.while.html", "manual.html"})
      WriteFile(QStringLiteral("php_docs/") + page, QByteArray("<html><body>") + page + "</body></html>");
    // The underscore form is not the manual's name.
    WriteFile("php_docs/function.str_replace.html", "<html>wrong</html>");
  }
  QString Shown() const {
    TfrmBrowserWnd* browser = window->BrowserWindow;
    if (!browser || !browser->isVisible()) return QStringLiteral("<not shown>");
    return browser->WebBrowser1->source().toLocalFile();
  }
  QString docs;
};

TEST_F(HelpTest, F1LooksUpTheFunctionThenTheControlStructureThenTheStartPage) {
  const struct {
    const char* text;
    int caret;
    const char* word;
    const char* page;
  } cases[] = {
      {"mysql_connect($host);", 3, "mysql_connect", "function.mysql-connect.html"},
      {"while ($a) {}", 5, "while", "control-structures.while.html"},  // on the blank after it
      {"", 0, "", "manual.html"},
      {"str_replace($a);", 2, "str_replace", "manual.html"},
  };
  TfrmMain& w = Start();
  w.BrowserWindow = new TfrmBrowserWnd(&w);
  for (const auto& c : cases) {
    Edit(QString::fromLatin1(c.text), c.caret);
    w.BrowserWindow->hide();
    Key(Qt::Key_F1);
    EXPECT_EQ(Shown(), docs + QLatin1String(c.page)) << c.text;
    ASSERT_TRUE(window->ToolWindows().Messages());
    EXPECT_EQ(
        window->ToolWindows().Messages()->Lines().value(window->ToolWindows().Messages()->Lines().size() - 1),
        QStringLiteral("Looking for help on topic '%1'").arg(QLatin1String(c.word)))
        << c.text;
  }
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

TEST_F(HelpTest, ShowHelpTopicNamesThePage) {
  TfrmMain& w = Start();
  EXPECT_TRUE(w.ShowHelpTopic("function", "mysql_connect"));
  EXPECT_EQ(Shown(), docs + "function.mysql-connect.html");
  EXPECT_FALSE(w.ShowHelpTopic("function", "while"));
  EXPECT_FALSE(w.ShowHelpTopic("function", ""));  // function..html
  EXPECT_FALSE(w.ShowHelpTopic("control-structures", ""));
  EXPECT_FALSE(w.ShowHelpTopic("function", "MYSQL_CONNECT"));  // the word keeps its case
  EXPECT_TRUE(w.ShowHelpTopic(QString(), "manual"));
  EXPECT_EQ(Shown(), docs + "manual.html");
}

// Receives the addresses the IDE hands to the user's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
  ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QStringList Opened;

 public slots:
  void Open(const QUrl& url) { Opened << url.toString(); }
};

// Without a local manual (or without even its start page) F1 opens the
// page of the same name on the PHP web site and says so in the status bar.
TEST_F(HelpTest, WithoutALocalManualF1OpensTheWebManual) {
  QFile::remove(docs + "manual.html");
  TUrlCatcher browser;
  const struct {
    const char* text;
    int caret;
    const char* address;
  } cases[] = {
      {"strlen($a);", 2, "https://www.php.net/manual/en/function.strlen.php"},
      {"mysql_real_escape($a);", 2, "https://www.php.net/manual/en/function.mysql-real-escape.php"},
      {"foreach ($a as $b) {}", 3, "https://www.php.net/manual/en/control-structures.foreach.php"},
      {"", 0, "https://www.php.net/manual/en/manual.php"},
      {"<?php", 1, "https://www.php.net/manual/en/function.%3C%3Fphp.php"},
  };
  TfrmMain& w = Start();
  for (const auto& c : cases) {
    Edit(QString::fromLatin1(c.text), c.caret);
    browser.Opened.clear();
    Key(Qt::Key_F1);
    EXPECT_EQ(Shown(), "<not shown>");
    EXPECT_EQ(browser.Opened, QStringList{QLatin1String(c.address)}) << c.text;
    EXPECT_TRUE(w.PanelText(3).contains(QLatin1String(c.address))) << w.PanelText(3).toStdString();
  }
  EXPECT_EQ(window->ToolWindows().Messages()->Lines().last(), "Looking for help on topic '<?php'");
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

// ---- Editor preferences ----------------------------------------------------------

class EditorPrefsTest : public EditingAidsTest {
 protected:
  // Runs the command; `work` acts on the dialog while it is shown.
  void RunPrefs(const std::function<void(TEditorPrefsDialog&)>& work) {
    bool seen = false;
    QTimer::singleShot(0, window.get(), [&] {
      auto* dialog = qobject_cast<TEditorPrefsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      work(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    window->RunAction(window->atnEditorPrefs);
    EXPECT_TRUE(seen);
  }
  static void Ok(TEditorPrefsDialog& d) { d.btnBox->button(QDialogButtonBox::Ok)->click(); }
};

TEST_F(EditorPrefsTest, NoActiveParser) {
  TfrmMain& w = Edit("");
  w.memMain->SetActiveParser(0);
  w.RunAction(w.atnEditorPrefs);
  EXPECT_EQ(dialogs.Texts("Information"), QStringList{"No active parser"});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EditorPrefsTest, ChangesApplyAtOnceWithoutTouchingTheMenus) {
  TfrmMain& w = Edit("echo 1;");
  RunPrefs([](TEditorPrefsDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Editor preferences");
    ASSERT_EQ(d.pgcPages->count(), 3);
    EXPECT_EQ(d.pgcPages->tabText(0), "Options");
    EXPECT_EQ(d.pgcPages->tabText(1), "Colours");
    EXPECT_EQ(d.pgcPages->tabText(2), "Keys");
    EXPECT_EQ(d.spnTabWidth->value(), 2);
    d.spnTabWidth->setValue(5);
    d.SetElementColor(d.FindElement("Selection"), true, QColor(255, 0, 0));
    d.SetElementColor(d.FindElement("Caret"), true, QColor(0, 255, 0));  // has no background
    d.SetElementFont(d.FindElement("Keyword"), false, true);
    EXPECT_TRUE(d.AssignKey(48, QKeySequence("Ctrl+Alt+Shift+N")));
    // The command list shows the window's commands with their keys.
    bool listed = false;
    for (int i = 0; i < d.tvwCommands->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = d.tvwCommands->topLevelItem(i);
      if (item->text(0) == "48") {
        listed = true;
        EXPECT_EQ(item->text(1), "Create a new file");
        EXPECT_TRUE(item->text(2).contains(QKeySequence("Ctrl+N").toString(QKeySequence::NativeText)));
      }
    }
    EXPECT_TRUE(listed);
    Ok(d);
  });
  const TEditorSettings& s = w.memMain->Settings();
  EXPECT_EQ(w.memMain->tabWidth(), 5);
  EXPECT_EQ(s.SelectionBack, QColor(255, 0, 0));
  EXPECT_EQ(s.CaretColor, QColor(0, 0, 0));
  EXPECT_TRUE(s.Styles.at(lsKeyword).Italic);
  EXPECT_FALSE(s.Styles.at(lsKeyword).Bold);
  EXPECT_EQ(w.memMain->KeyMap().CommandFor(QKeySequence("Ctrl+Alt+Shift+N")), 48);
  // The actions' shortcuts are not refreshed...
  EXPECT_EQ(w.atnNew->shortcut(), QKeySequence("Ctrl+N"));
  // ...but the editor answers the new key at once.
  Key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(CurrentName(), "untitled2.php");
}

// What the user sets in the preferences is there after a restart: kept in
// the editor profile, a new one beside the settings file when none was set.
TEST_F(EditorPrefsTest, PreferencesSurviveARestart) {
  Edit("echo 1;");
  RunPrefs([](TEditorPrefsDialog& d) {
    d.spnFontSize->setValue(19);
    Ok(d);
  });
  EXPECT_EQ(window->memMain->Settings().FontSize, 19);
  const QString profile = ReadIni("Preferences", "EditorProfile");
  EXPECT_EQ(profile, Path("Kestrin.kep"));
  window->close();
  window.reset();
  Start();
  EXPECT_EQ(window->memMain->Settings().FontSize, 19);

  // A profile that is set is the one written to.
  RunPrefs([](TEditorPrefsDialog& d) {
    d.spnFontSize->setValue(15);
    d.btnBox->button(QDialogButtonBox::Apply)->click();
  });
  EXPECT_EQ(ReadIni("Preferences", "EditorProfile"), profile);
  window->close();
  window.reset();
  Start();
  EXPECT_EQ(window->memMain->Settings().FontSize, 15);
}

// Edit > Editor profiles: Save writes the editor's settings to the chosen
// file, Load reads one back; the profile loaded is the one of the next start.
TEST_F(EditorPrefsTest, LoadAndSaveEditorProfiles) {
  TfrmMain& w = Edit("echo 1;");
  RunPrefs([](TEditorPrefsDialog& d) {
    d.spnTabWidth->setValue(6);
    Ok(d);
  });
  const QString inUse = ReadIni("Preferences", "EditorProfile");
  dialogs.SaveAnswers = {Path("six")};
  w.RunAction(w.atnSaveEditProfile);
  EXPECT_EQ(dialogs.Log.last().Text, "Save editor profile...");
  ASSERT_TRUE(QFileInfo(Path("six.kep")).isFile());
  // A copy: the profile in use stays the one preferences write to.
  EXPECT_EQ(ReadIni("Preferences", "EditorProfile"), inUse);
  EXPECT_EQ(w.EditorProfile, inUse);

  const QByteArray six = ReadFile(Path("six.kep"));
  ASSERT_TRUE(six.contains("TabWidth=6"));
  WriteFile("four.kep", QByteArray(six).replace("TabWidth=6", "TabWidth=4"));
  dialogs.OpenAnswers = {{Path("four.kep")}};
  w.RunAction(w.atnLoadEditProfile);
  EXPECT_EQ(dialogs.Log.last().Text, "Load editor profile...");
  EXPECT_EQ(w.memMain->tabWidth(), 4);
  EXPECT_EQ(ReadIni("Preferences", "EditorProfile"), Path("four.kep"));
  dialogs.OpenAnswers = {{}};
  w.RunAction(w.atnLoadEditProfile);  // cancelled: nothing changes
  EXPECT_EQ(w.memMain->tabWidth(), 4);
  EXPECT_EQ(ReadIni("Preferences", "EditorProfile"), Path("four.kep"));
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
}

TEST_F(EditorPrefsTest, CancelDropsWhatWasNotApplied) {
  TfrmMain& w = Edit("");
  RunPrefs([](TEditorPrefsDialog& d) {
    d.spnTabWidth->setValue(7);
    d.btnBox->button(QDialogButtonBox::Apply)->click();
    d.spnTabWidth->setValue(3);
    d.chkShowLineNumbers->setChecked(false);
    d.btnBox->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(w.memMain->tabWidth(), 7);
  EXPECT_TRUE(w.memMain->Settings().ShowLineNumbers);
}

TEST_F(EditorPrefsTest, AClashingKeyIsRefused) {
  TfrmMain& w = Edit("");
  RunPrefs([this](TEditorPrefsDialog& d) {
    EXPECT_FALSE(d.AssignKey(48, QKeySequence("Ctrl+C")));
    EXPECT_EQ(dialogs.Texts("Error"),
              QStringList{"Duplicate key sequence definition for 'Copy' and 'Create a new file' "
                          "(Ctrl+C)"});
    EXPECT_EQ(d.Keys().CommandFor(QKeySequence("Ctrl+C")), 13);
    // A binding taken away.
    EXPECT_TRUE(d.RemoveKey(QKeySequence("Ctrl+N")));
    EXPECT_EQ(d.Keys().CommandFor(QKeySequence("Ctrl+N")), -1);
    Ok(d);
  });
  EXPECT_EQ(w.memMain->KeyMap().CommandFor(QKeySequence("Ctrl+C")), 13);
  EXPECT_EQ(w.memMain->KeyMap().CommandFor(QKeySequence("Ctrl+N")), -1);
}

// ---- Editor profile at start-up -----------------------------------------------------

TEST_F(EditCommandsTest, ProfileThatRebindsKeysIsLoadedAtStartUpAndTheMenusShowItsKeys) {
  const QString profile = WriteFile("rebind.kep",
                                    "[Kestrin Editor Profile]\nVersion=1\n"
                                    "[Keys]\n13=Ctrl+Alt+C\n102=Ctrl+F11\n");
  WriteSetting("Preferences", "EditorProfile", profile);
  TfrmMain& w = Start();
  ASSERT_TRUE(dialogs.Log.isEmpty()) << dialogs.Texts("Error").value(0).toStdString();
  const auto menuShortcut = [](QMenu* menu, QAction* action) {
    for (QAction* entry : menu->actions())
      if (entry == action) return entry->shortcut().toString(QKeySequence::PortableText);
    return QStringLiteral("<not in the menu>");
  };
  EXPECT_EQ(menuShortcut(w.mnuEdit, w.atnCopy), "Ctrl+Alt+C");
  EXPECT_EQ(menuShortcut(w.mnuEdit, w.atnCut), "Ctrl+X");
  EXPECT_EQ(menuShortcut(w.mnuEdit, w.atnUndo), "Ctrl+Z");
  EXPECT_EQ(menuShortcut(w.mnuFind, w.atnFind), "Ctrl+F");
  EXPECT_EQ(w.atnNextParser->shortcut(), QKeySequence("Ctrl+F11"));
  const TKeyMap& keys = w.memMain->KeyMap();
  // The second numbering moved the five to the editor's own commands...
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCopy), 13);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnRedo), 42);
  // ...and the numbers of the first one keep their descriptions and keys.
  EXPECT_EQ(keys.Description(57), "Cut");
  EXPECT_EQ(keys.Description(58), "Copy");
  EXPECT_EQ(keys.Description(59), "Paste");
  EXPECT_EQ(keys.Description(63), "Undo last action");
  EXPECT_EQ(keys.Description(64), "Redo last undo");
  EXPECT_EQ(keys.CommandFor(QKeySequence("Ctrl+C")), 58);
  // The editor's key for F12's command is both keys; the menu shows the first.
  EXPECT_EQ(keys.CommandFor(QKeySequence("F12")), 102);
  EXPECT_EQ(keys.CommandFor(QKeySequence("Ctrl+F11")), 102);

  // The rebound keys work in the editor.
  Edit("echo strlen;");
  w.memMain->SetSel(5, 11, true);
  QApplication::clipboard()->clear();
  Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "strlen");
  Key(Qt::Key_F11, Qt::ControlModifier);
  EXPECT_EQ(w.memMain->ActiveParser(), 2);
}

TEST_F(EditCommandsTest, MalformedProfileIsReportedAndTheRestOfTheStartIsSkipped) {
  const QString profile = WriteFile("bad.kep",
                                    "[Kestrin Editor Profile]\nVersion=1\n[Options]\nTabWidth=4\n"
                                    "[Keys]\n48=Ctrl+Nonsense+Q\n");
  WriteSetting("Preferences", "EditorProfile", profile);
  TfrmMain& w = Start();
  ASSERT_EQ(dialogs.Texts("Error").size(), 1);
  EXPECT_TRUE(dialogs.Texts("Error")[0].startsWith("Invalid editor profile, line 6"))
      << dialogs.Texts("Error")[0].toStdString();
  // Nothing of the profile was taken, and no key was remapped.
  EXPECT_EQ(w.memMain->tabWidth(), 2);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnCut), 0);
  EXPECT_EQ(TfrmMain::ActionTag(w.atnNew), 0);
}

// The dark scheme, chosen in the preferences: the editor's text and gutter,
// the tab row and the tool windows turn dark, the profile keeps the choice
// for the next start, and the light scheme brings the old colours back.
TEST_F(EditorPrefsTest, TheDarkSchemeReachesEditorGutterTabsAndToolWindows) {
  TfrmMain& w = Edit("<?php\necho 1;\n");
  const TEditorSettings before = w.memMain->Settings();
  auto choose = [&](const char* name) {
    RunPrefs([name](TEditorPrefsDialog& d) {
      const int index = d.cbxColorScheme->findText(name);
      ASSERT_GE(index, 0);
      d.cbxColorScheme->setCurrentIndex(index);
      emit d.cbxColorScheme->activated(index);
      // The colours page shows the scheme's colours at once.
      EXPECT_EQ(d.ElementColor(d.FindElement("Keyword"), false),
                WithScheme(TEditorSettings::Defaults(), SchemeOfName(name)).Styles.at(lsKeyword).Fore);
      Ok(d);
    });
    // The application's palette reaches the widgets through their events.
    Settle();
  };
  auto lightness = [](const QColor& c) { return c.lightness(); };
  choose("Dark");
  const TEditorSettings& s = w.memMain->Settings();
  EXPECT_EQ(s.ColorScheme, "Dark");
  EXPECT_LT(
      lightness(QColor(
          int(w.memMain->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, long(lsIdentifier))) & 0xFFFFFF)),
      64);
  EXPECT_LT(lightness(s.GutterBack), 64);
  EXPECT_EQ(w.ColorScheme(), TColorScheme::Dark);
  TDockableFormBase* output = w.ToolWindows().Window(TToolWindow::Output);
  ASSERT_NE(output, nullptr);
  const QList<QWidget*> around = {w.tabsEditor, output, w.menuBar()};
  for (QWidget* widget : around)
    EXPECT_LT(lightness(widget->palette().color(QPalette::Window)), 80) << widget->objectName().toStdString();
  EXPECT_LT(lightness(output->widget()->palette().color(QPalette::Base)), 64);
  // Kept in the profile: a new start is dark again.
  const QString profile = w.EditorProfile;
  ASSERT_FALSE(profile.isEmpty());
  EXPECT_TRUE(ReadFile(profile).contains("ColorScheme=Dark"));
  window.reset();
  EXPECT_GT(lightness(QApplication::palette().color(QPalette::Window)), 128);  // the window gave it back
  TfrmMain& again = Start();
  EXPECT_EQ(again.ColorScheme(), TColorScheme::Dark);
  EXPECT_LT(lightness(QApplication::palette().color(QPalette::Window)), 80);
  // The light scheme: the colours of before.
  Edit("x");
  choose("Light");
  EXPECT_EQ(again.ColorScheme(), TColorScheme::Light);
  EXPECT_EQ(again.memMain->Settings().Styles, before.Styles);
  EXPECT_EQ(again.memMain->Settings().GutterBack, before.GutterBack);
  EXPECT_GT(lightness(again.tabsEditor->palette().color(QPalette::Window)), 128);
}

}  // namespace

#include "EditCommandsTest.moc"
