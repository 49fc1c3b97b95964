// A started main window with a function list of its own and one new file in
// the editor, driven by keys typed into the real editor.
#pragma once

#include <QListWidget>
#include <QTest>

#include "FunctionDefs.h"
#include "FunctionListDelegate.h"
#include "MainWindowTestSupport.h"
#include "RichHintWnd.h"

class EditingAidsTest : public MainWindowTest {
 protected:
  // Sorted as the completion list needs it (a-z folded to A-Z, so "_" comes
  // after the letters).
  static constexpr const char* kFunctions =
      "int abs(mixed number)\r\n"
      "float acos(float arg)\r\n"
      "string addslashes(string str)\r\n"
      "array array_keys(array input)\r\n"
      "int count(mixed var)\r\n"
      "array explode(string separator, string string)\r\n"
      "string implode(string glue, array pieces)\r\n"
      "int strlen(string str)\r\n"
      "int strpos(string haystack, mixed needle [, int offset])\r\n"
      "string strrev(string string)\r\n"
      "mixed str_replace(mixed search, mixed replace, mixed subject)\r\n"
      "string substr(string str, int start [, int length])\r\n"
      "string trim(string str)\r\n";

  EditingAidsTest() { UseFunctions(kFunctions); }

  void UseFunctions(const QByteArray& lines) {
    WriteSetting("Paths", "FuncList", WriteFile("aids-funclist.txt", lines));
  }

  // Starts the window with a new file that holds text, the caret at caret
  // (-1: at the end), the keyboard focus in the editor.
  TfrmMain& Edit(const QString& text, int caret = -1) {
    TfrmMain& w = window ? *window : Start();
    if (!w.CurrentFile()) w.RunAction(w.atnNew);
    w.memMain->setText(text);
    w.memMain->SetSelStart(caret < 0 ? int(text.size()) : caret);
    w.memMain->setFocus();
    Settle();
    return w;
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->memMain, key, modifiers);
    Settle();
  }
  void Keys(const QString& text) {
    QTest::keyClicks(window->memMain, text);
    Settle();
  }

  bool ListShown() const { return !window->lstFunctions->isHidden(); }
  // The name of the list's selected declaration, "<none>" without one.
  QString SelectedName() const {
    QListWidgetItem* item = window->lstFunctions->currentItem();
    if (!item || !item->isSelected()) return QStringLiteral("<none>");
    const TFunctionDecl* decl = TFunctionListDelegate::DeclOf(window->lstFunctions->indexFromItem(item));
    return decl ? decl->Name : QStringLiteral("<no declaration>");
  }
  int SelectedRow() const {
    QListWidgetItem* item = window->lstFunctions->currentItem();
    return item && item->isSelected() ? window->lstFunctions->row(item) : -1;
  }
  // The parameter hint on screen, "<hidden>" when there is none.
  QString Hint() const {
    return window->HintWindow->isVisible() ? window->HintWindow->text() : QStringLiteral("<hidden>");
  }
  QString Text() const { return window->memMain->text(); }
  int Caret() const { return window->memMain->SelStart(); }
};
