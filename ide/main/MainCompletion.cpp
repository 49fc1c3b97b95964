// Code completion and parameter hints: the completion list beside the caret,
// driven by the editor's key events, and the parameter hint of the function
// whose call holds the caret.
#include <QKeyEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QTimer>

#include "CodeIntelPresenter.h"
#include "EditorFns.h"
#include "FunctionDefs.h"
#include "FunctionListDelegate.h"
#include "MainWindow.h"
#include "RichHintWnd.h"
#include "SyntaxMemo.h"

namespace {

constexpr int kListWidth = 265;
constexpr int kListHeight = 77;

// The character a key-down delivers after it, as the system's character
// message would; a null character when there is none.
QChar CharOfKey(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(u'\r');
    case Qt::Key_Space: return QChar(u' ');
    case Qt::Key_Escape: return QChar(0x1b);
    case Qt::Key_Backspace: return QChar(0x08);
    case Qt::Key_Tab: return QChar(u'\t');
    default: break;
  }
  const QString text = key.text();
  return text.size() == 1 ? text[0] : QChar();
}

// A key that types a letter, a digit or "_" (a key with Ctrl, without Alt,
// or with Meta types nothing).
bool TypesWordChar(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.size() != 1) return false;
  const Qt::KeyboardModifiers mods = key.modifiers();
  if (mods & Qt::MetaModifier) return false;
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  return text[0].isLetterOrNumber() || text[0] == QLatin1Char('_');
}

}  // namespace

void TfrmMain::CreateCompletionList() {
  // A sibling of the editor in the tab area, outside its layout, so that it
  // lies over the editor where it is placed.
  lstFunctions = new QListWidget(editorArea_);
  lstFunctions->setObjectName(QStringLiteral("lstFunctions"));
  lstFunctions->setItemDelegate(new TFunctionListDelegate(lstFunctions));
  lstFunctions->setUniformItemSizes(true);
  lstFunctions->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFunctions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Flat: a single plain line instead of a 3-D border.
  lstFunctions->setFrameStyle(QFrame::Box | QFrame::Plain);
  lstFunctions->setLineWidth(1);
  // The keyboard focus stays in the editor.
  lstFunctions->setFocusPolicy(Qt::NoFocus);
  lstFunctions->resize(kListWidth, kListHeight);
  lstFunctions->hide();
  connect(lstFunctions, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { Guard([this] { lstFunctionsDblClick(); }); });
}

void TfrmMain::FillCompletionList() {
  lstFunctions->clear();
  for (int i = 0; i < FunctionList->Count(); ++i) {
    auto* item = new QListWidgetItem();
    item->setData(Qt::UserRole, TFunctionListDelegate::DeclData(FunctionList->Items(i)));
    lstFunctions->addItem(item);
  }
  lstFunctions->setCurrentRow(-1);
}

int TfrmMain::FindPrefixIndex(int first, int last, const QString& prefix) const {
  if (!FunctionList) return -1;
  return ::FindPrefixIndex(*FunctionList, first, last, prefix);
}

void TfrmMain::atnCodeCompleteExecute() {
  tmrCodeComplete->stop();
  if (!currentFile_) return;
  // The project's symbols where they fit; PHP's own functions otherwise.
  if (codeIntel_->ShowCompletion()) {
    HideCompletionList();
    return;
  }
  if (TokenKindAtCaret(*memMain) == kKindVariable) return;
  ShowCompletionList();
}

void TfrmMain::ShowCompletionList() {
  // A name that no function begins with gets no list: Return and Space then
  // go to the editor and replace nothing.
  if (!PositionCompletionList(FindFunction(*memMain, false))) return;
  const QPoint p = PopupPosition(*memMain, lstFunctions->width(), lstFunctions->height());
  lstFunctions->move(memMain->pos() + p);
  lstFunctions->show();
  lstFunctions->raise();
}

void TfrmMain::HideCompletionList() {
  memMain->setFocus();
  lstFunctions->hide();
}

bool TfrmMain::PositionCompletionList(const QString& prefix) {
  // Nothing typed yet: the list starts at its top, not at the name chosen
  // the last time.
  const int i = prefix.isEmpty() ? (lstFunctions->count() > 0 ? 0 : -1)
                                 : FindPrefixIndex(0, lstFunctions->count() - 1, prefix);
  if (i == -1) {
    lstFunctions->setCurrentRow(-1);
    return false;
  }
  QListWidgetItem* item = lstFunctions->item(i);
  lstFunctions->setCurrentItem(item);
  lstFunctions->scrollToItem(item, QAbstractItemView::PositionAtTop);
  return true;
}

bool TfrmMain::HandleCompletionKey(const QKeyEvent& key) {
  const int count = lstFunctions->count();
  const int page = (lstFunctions->height() - 2) / TFunctionListDelegate::ItemHeight;
  int delta = 0;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      lstFunctionsDblClick();
      SwallowNextChar = true;
      return true;
    case Qt::Key_Escape: HideCompletionList(); return true;
    case Qt::Key_PageUp: delta = -page; break;
    case Qt::Key_PageDown: delta = page; break;
    case Qt::Key_Home: delta = -count; break;
    case Qt::Key_End: delta = count; break;
    case Qt::Key_Up: delta = -1; break;
    case Qt::Key_Down: delta = 1; break;
    case Qt::Key_Backspace: {
      QString prefix = FindFunction(*memMain, false);
      prefix.chop(1);
      if (prefix.isEmpty() || !PositionCompletionList(prefix)) HideCompletionList();
      return false;
    }
    default:
      // The editor inserts the character after this; a name no function
      // begins with closes the list.
      if (TypesWordChar(key) && !PositionCompletionList(FindFunction(*memMain, false) + key.text()))
        HideCompletionList();
      return false;
  }
  if (count > 0) {
    QListWidgetItem* current = lstFunctions->currentItem();
    const int index = current && current->isSelected() ? lstFunctions->row(current) : -1;
    int next = index;
    if (delta < 0)
      next = index + delta <= 0 ? 0 : index + delta;
    else if (delta > 0)
      next = index + delta < count - 1 ? index + delta : count - 1;
    lstFunctions->setCurrentRow(next);
    lstFunctions->scrollToItem(lstFunctions->item(next));
  }
  return delta != 0;
}

void TfrmMain::lstFunctionsDblClick() {
  HideCompletionList();
  QListWidgetItem* current = lstFunctions->currentItem();
  if (!current || !current->isSelected()) return;
  const TFunctionDecl* decl = TFunctionListDelegate::DeclOf(lstFunctions->indexFromItem(current));
  if (!decl) return;
  ReplaceWordBeforeCaret(*memMain, decl->Name + QStringLiteral("(|)"));
  RunAction(atnParamComplete);
}

bool TfrmMain::memMainKeyDown(const QKeyEvent& key) {
  if (codeIntel_->CompletionKey(key)) return true;
  const bool consumed = lstFunctions && !lstFunctions->isHidden() && HandleCompletionKey(key);
  // The key's character follows its key-down: printable ones reach
  // memMainKeyPress through the editor (OnKeyPress), control characters
  // (Esc, Enter, ...) and those of consumed keys from here.
  const QChar ch = CharOfKey(key);
  if (consumed) {
    if (!ch.isNull()) memMainKeyPress(ch);
    return true;
  }
  if (!ch.isNull() && ch.unicode() < 0x20) return memMainKeyPress(ch);
  return false;
}

bool TfrmMain::memMainKeyPress(QChar ch) {
  if (SwallowNextChar) {
    SwallowNextChar = false;
    return true;
  }
  codeIntel_->CharTyped(ch);
  if (ch.unicode() == 0x1b) {
    if (HintWindow && HintWindow->isVisible()) HintWindow->ReleaseHint();
  } else if (ch == QLatin1Char('(')) {
    // Once the editor has inserted the bracket and told its change (which
    // hides the hint on the caret move), the hint of the call it opens.
    QMetaObject::invokeMethod(
        this,
        [this] {
          FlushEditorChange();
          Guard([this] { RunAction(atnParamComplete); });
        },
        Qt::QueuedConnection);
  }
  return false;
}

void TfrmMain::atnParamCompleteExecute() {
  tmrCodeComplete->stop();
  if (!currentFile_ || !HintWindow || !FunctionList) return;
  // The project's declaration first, then PHP's own function of that name.
  QString text = codeIntel_->ParamHintText();
  if (text.isEmpty()) {
    const QString name = FindFunction(*memMain, true);
    if (name.isEmpty()) return;
    const TFunctionDecl* decl = FunctionList->FindByName(name);
    if (!decl) return;
    text = decl->ParamsAsText();
  }
  QRect rect = HintWindow->CalcHintRect(memMain->width(), text);
  const QPoint p = memMain->mapToGlobal(PopupPosition(*memMain, rect.size()));
  rect.translate(p);
  HintWindow->ActivateHint(rect, text);
}
