// The find and the find-and-replace dialogs: controls, option bits, the
// current-match test, modal use and the state kept between uses.
#include "FindDlg.h"
#include "ReplDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << 'x' << size.height(); }

namespace {

// Runs `inside` once the modal loop of the dialog's Execute has started, then
// returns what Execute returned. `inside` closes the dialog.
bool ExecuteWith(TSearchDialogBase& dialog, std::function<void()> inside) {
  bool ran = false;
  QTimer::singleShot(0, &dialog, [&] {
    ran = true;
    inside();
    if (dialog.isVisible()) dialog.reject();  // never leave the loop hanging
  });
  const bool result = dialog.Execute();
  EXPECT_TRUE(ran);
  return result;
}

struct ControlCase {
  const char* ObjectName;
  const char* Text;
  bool Enabled;
  bool Checked;
};

// The controls both dialogs share.
const ControlCase kSharedControls[] = {
    {"chkCaseSensitive", "&Case sensitive", true, false},
    {"chkWholeWord", "&Whole words only", true, false},
    {"chkRegularExpressions", "&Regular expressions", true, false},
    {"rbGlobal", "&Global", true, true},
    {"rbSelectedText", "&Selected text", true, false},
    {"rbForward", "Forwar&d", true, true},
    {"rbBackward", "&Backward", true, false},
    {"rbFromCursor", "&From cursor", true, true},
    {"rbEntireScope", "&Entire scope", true, false},
};

void CheckControls(const QDialog& dialog, const ControlCase* begin, const ControlCase* end) {
  for (const ControlCase* c = begin; c != end; ++c) {
    const auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(c->ObjectName));
    ASSERT_NE(button, nullptr) << c->ObjectName;
    EXPECT_EQ(button->text(), QString::fromUtf8(c->Text)) << c->ObjectName;
    EXPECT_EQ(button->isEnabled(), c->Enabled) << c->ObjectName;
    EXPECT_EQ(button->isChecked(), c->Checked) << c->ObjectName;
  }
  struct Group {
    const char* ObjectName;
    const char* Title;
    bool Enabled;
  };
  for (const Group& g : {Group{"grpOptions", "Options", true}, Group{"grpScope", "Scope", true},
                         Group{"grpDirection", "Direction", true}, Group{"grpOrigin", "Origin", true}}) {
    const auto* group = dialog.findChild<QGroupBox*>(QLatin1String(g.ObjectName));
    ASSERT_NE(group, nullptr) << g.ObjectName;
    EXPECT_EQ(group->title(), QString::fromUtf8(g.Title));
    EXPECT_EQ(group->isEnabled(), g.Enabled) << g.ObjectName;
  }
  const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
  const auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_FALSE(cancel->isDefault());
  const auto* find = dialog.findChild<QComboBox*>(QStringLiteral("cbxFind"));
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isEditable());
  EXPECT_EQ(find->count(), 0);
  EXPECT_EQ(find->currentText(), "");
}

// The design size, grown only as far as the platform's font needs; fixed;
// and every control gets at least the room it needs to show its text.
void CheckSize(QDialog& dialog, QSize design) {
  EXPECT_EQ(dialog.size(), design.expandedTo(dialog.layout()->minimumSize()));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  dialog.show();
  for (const QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QComboBox*>(w) &&
        !qobject_cast<const QLabel*>(w))
      continue;
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
  }
  dialog.hide();
}

QStringList LabelTexts(const QDialog& dialog) {
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(FindDialog, HasItsCaptionSizeAndControls) {
  TFindDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Find Text");
  CheckSize(dialog, QSize(326, 211));
  EXPECT_EQ(LabelTexts(dialog), QStringList{"Text to find:"});
  CheckControls(dialog, std::begin(kSharedControls), std::end(kSharedControls));
  EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cbxReplaceText")), nullptr);
}

TEST(ReplaceDialog, HasItsCaptionSizeAndControls) {
  TReplaceDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Find and Replace");
  CheckSize(dialog, QSize(322, 247));
  QStringList labels = LabelTexts(dialog);
  labels.sort();
  EXPECT_EQ(labels, (QStringList{"Replace with:", "Text to find:"}));
  CheckControls(dialog, std::begin(kSharedControls), std::end(kSharedControls));
  const ControlCase prompt[] = {{"chkPrompt", "Prompt on replace", true, false}};
  CheckControls(dialog, std::begin(prompt), std::end(prompt));
  ASSERT_NE(dialog.cbxReplaceText, nullptr);
  EXPECT_TRUE(dialog.cbxReplaceText->isEditable());
  EXPECT_EQ(dialog.cbxReplaceText->count(), 0);
  EXPECT_FALSE(dialog.PromptOnReplace());
  dialog.chkPrompt->setChecked(true);
  EXPECT_TRUE(dialog.PromptOnReplace());
}

// Both dialogs share the option and matching rules; each test runs on both.
class SearchDialogs : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      dialog_ = std::make_unique<TReplaceDialog>();
    } else {
      dialog_ = std::make_unique<TFindDialog>();
    }
  }
  std::unique_ptr<TSearchDialogBase> dialog_;
};

TEST_P(SearchDialogs, SearchOptionsHaveTheForwardCaseAndWholeWordBits) {
  TSearchDialogBase& d = *dialog_;
  EXPECT_EQ(d.SearchOptions(), 1);  // the state at start
  for (int bits = 0; bits < 8; ++bits) {
    const bool forward = bits & 1, matchCase = bits & 2, wholeWord = bits & 4;
    (forward ? d.rbForward : d.rbBackward)->setChecked(true);
    d.chkCaseSensitive->setChecked(matchCase);
    d.chkWholeWord->setChecked(wholeWord);
    EXPECT_EQ(d.SearchOptions(), (forward ? 1 : 0) | (matchCase ? 32 : 0) | (wholeWord ? 2048 : 0)) << bits;
  }
  // Regular expressions, Scope and Origin have their own getters, not bits.
  d.rbBackward->setChecked(true);
  d.chkCaseSensitive->setChecked(false);
  d.chkWholeWord->setChecked(false);
  d.chkRegularExpressions->setChecked(true);
  d.rbSelectedText->setChecked(true);
  d.rbEntireScope->setChecked(true);
  EXPECT_EQ(d.SearchOptions(), 0);
}

TEST_P(SearchDialogs, MatchesFindTextFoldsOnlyAToZUnlessCaseSensitive) {
  TSearchDialogBase& d = *dialog_;
  struct Case {
    const char* Find;
    const char* Text;
    bool CaseInsensitive;
    bool CaseSensitive;
  };
  for (const Case& c :
       {Case{"foo", "foo", true, true}, Case{"FOO", "foo", true, false}, Case{"foo", "Foo", true, false},
        Case{"fOo", "FoO", true, false}, Case{"foo", "fo", false, false}, Case{"foo", "foo ", false, false},
        Case{"foo", "", false, false}, Case{"", "", true, true}, Case{"a_1", "A_1", true, false},
        Case{"Ä", "ä", false, false}, Case{"ä", "ä", true, true}}) {
    d.cbxFind->setEditText(QString::fromUtf8(c.Find));
    ASSERT_EQ(d.FindText(), QString::fromUtf8(c.Find));
    d.chkCaseSensitive->setChecked(false);
    EXPECT_EQ(d.MatchesFindText(QString::fromUtf8(c.Text)), c.CaseInsensitive) << c.Find << " / " << c.Text;
    d.chkCaseSensitive->setChecked(true);
    EXPECT_EQ(d.MatchesFindText(QString::fromUtf8(c.Text)), c.CaseSensitive)
        << c.Find << " / " << c.Text << " (case sensitive)";
  }
}

TEST_P(SearchDialogs, ExecuteIsTrueOnlyForOk) {
  TSearchDialogBase& d = *dialog_;
  EXPECT_TRUE(ExecuteWith(d, [&] { d.btnOK->click(); }));
  EXPECT_FALSE(ExecuteWith(d, [&] { d.btnCancel->click(); }));
  EXPECT_FALSE(ExecuteWith(d, [&] { QTest::keyClick(&d, Qt::Key_Escape); }));
  EXPECT_FALSE(ExecuteWith(d, [&] { d.close(); }));
}

TEST_P(SearchDialogs, EnterInTheSearchTextClosesWithOkAndAddsNothingToTheDropDown) {
  TSearchDialogBase& d = *dialog_;
  EXPECT_TRUE(ExecuteWith(d, [&] {
    QTest::keyClicks(d.cbxFind->lineEdit(), QStringLiteral("needle"));
    QTest::keyClick(d.cbxFind->lineEdit(), Qt::Key_Return);
  }));
  EXPECT_EQ(d.FindText(), "needle");
  EXPECT_EQ(d.cbxFind->count(), 0);
  // The next use starts with the text selected: typing replaces it.
  EXPECT_TRUE(ExecuteWith(d, [&] {
    QTest::keyClicks(d.cbxFind->lineEdit(), QStringLiteral("pin"));
    QTest::keyClick(d.cbxFind->lineEdit(), Qt::Key_Enter);
  }));
  EXPECT_EQ(d.FindText(), "pin");
  EXPECT_EQ(d.cbxFind->count(), 0);
}

TEST_P(SearchDialogs, KeepsTextOptionsAndDirectionBetweenUses) {
  TSearchDialogBase& d = *dialog_;
  EXPECT_TRUE(ExecuteWith(d, [&] {
    d.cbxFind->setEditText(QStringLiteral("needle"));
    d.chkCaseSensitive->setChecked(true);
    d.chkWholeWord->setChecked(true);
    d.rbBackward->setChecked(true);
    d.btnOK->click();
  }));
  QString seen;
  int seenOptions = -1;
  EXPECT_FALSE(ExecuteWith(d, [&] {
    seen = d.FindText();
    seenOptions = d.SearchOptions();
    d.btnCancel->click();
  }));
  EXPECT_EQ(seen, "needle");
  EXPECT_EQ(seenOptions, 32 | 2048);
  EXPECT_EQ(d.FindText(), "needle");
  EXPECT_EQ(d.SearchOptions(), 32 | 2048);
  EXPECT_TRUE(d.MatchesFindText(QStringLiteral("needle")));
  EXPECT_FALSE(d.MatchesFindText(QStringLiteral("Needle")));
}

TEST_P(SearchDialogs, ExecuteCentresTheDialogOnTheScreen) {
  TSearchDialogBase& d = *dialog_;
  QPoint centre;
  ExecuteWith(d, [&] {
    centre = d.geometry().center();
    d.btnCancel->click();
  });
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((centre - area.center()).manhattanLength(), 4);
}

INSTANTIATE_TEST_SUITE_P(FindAndReplace, SearchDialogs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Replace" : "Find";
                         });

TEST(ReplaceDialog, KeepsReplaceTextAndPromptIndependentlyOfTheFindDialog) {
  TFindDialog find;
  TReplaceDialog replace;
  EXPECT_TRUE(ExecuteWith(replace, [&] {
    replace.cbxFind->setEditText(QStringLiteral("a"));
    replace.cbxReplaceText->setEditText(QStringLiteral("ab"));
    replace.chkPrompt->setChecked(true);
    replace.btnOK->click();
  }));
  EXPECT_FALSE(ExecuteWith(replace, [&] { replace.btnCancel->click(); }));
  EXPECT_EQ(replace.FindText(), "a");
  EXPECT_EQ(replace.ReplaceText(), "ab");
  EXPECT_TRUE(replace.PromptOnReplace());
  EXPECT_EQ(replace.cbxReplaceText->count(), 0);
  EXPECT_EQ(find.FindText(), "");
  EXPECT_EQ(find.SearchOptions(), 1);
}

}  // namespace
