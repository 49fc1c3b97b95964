#include "SyntaxMemo.h"

#include <QFile>
#include <QSaveFile>

#include <memory>
#include <stdexcept>

namespace {

// A hidden view used to read and mark stores that are not in the editor.
QsciScintilla& StoreView() {
  static std::unique_ptr<QsciScintilla> view;
  if (!view) view = std::make_unique<QsciScintilla>();
  return *view;
}

QsciScintilla::EolMode DetectEolMode(const QByteArray& bytes) {
  int lf = bytes.indexOf('\n');
  int cr = bytes.indexOf('\r');
  if (cr >= 0 && (lf < 0 || cr < lf)) {
    return (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') ? QsciScintilla::EolWindows
                                                             : QsciScintilla::EolMac;
  }
  return QsciScintilla::EolUnix;
}

// The document's bytes. QsciScintilla::bytes() adds a terminating NUL.
QByteArray DocumentBytes(const QsciScintilla& view) {
  QByteArray bytes = view.bytes(0, view.length());
  bytes.truncate(view.length());
  return bytes;
}

}  // namespace

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(true);
  setEolMode(EolUnix);
  // No annotations: while they are displayed, every store handed in makes
  // Scintilla visit each of its lines to size them.
  setAnnotationDisplay(AnnotationHidden);
}

TTextStore TSyntaxMemo::TakeStore() {
  TTextStore store{document(), eolMode()};
  setDocument(QsciDocument());
  setEolMode(EolUnix);
  return store;
}

void TSyntaxMemo::PutStore(const TTextStore& store) {
  setDocument(store.Document);
  setEolMode(store.EolMode);
}

void TSyntaxMemo::BeginUpdate() { setUpdatesEnabled(false); }

void TSyntaxMemo::EndUpdate() {
  setUpdatesEnabled(true);
  viewport()->update();
}

int TSyntaxMemo::CaretLine() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return line + 1;
}

int TSyntaxMemo::CaretColumn() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return index + 1;
}

int TSyntaxMemo::TopLine() const { return firstVisibleLine() + 1; }

void TSyntaxMemo::SetCaretLine(int line) {
  setCursorPosition(qMax(0, line - 1), qMax(0, CaretColumn() - 1));
}

void TSyntaxMemo::SetCaretColumn(int column) {
  setCursorPosition(CaretLine() - 1, qMax(0, column - 1));
}

void TSyntaxMemo::SetTopLine(int line) { setFirstVisibleLine(qMax(0, line - 1)); }

void TSyntaxMemo::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(
        QStringLiteral("File '%1' cannot be opened for reading").arg(path).toStdString());
  }
  const QByteArray bytes = file.readAll();
  setEolMode(DetectEolMode(bytes));
  SendScintilla(SCI_SETTEXT, bytes.constData());
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  setModified(false);
}

void TSyntaxMemo::SaveToFile(const QString& path) {
  WriteFileAtomically(path, DocumentBytes(*this));
  setModified(false);
}

void TSyntaxMemo::ClearText() { clear(); }


bool TSyntaxMemo::IsStoreModified(const TTextStore& store) {
  QsciScintilla& view = StoreView();
  view.setDocument(store.Document);
  bool modified = view.isModified();
  view.setDocument(QsciDocument());
  return modified;
}

void TSyntaxMemo::WriteStore(const TTextStore& store, const QString& path) {
  QsciScintilla& view = StoreView();
  view.setDocument(store.Document);
  try {
    WriteFileAtomically(path, DocumentBytes(view));
  } catch (...) {
    view.setDocument(QsciDocument());
    throw;
  }
  view.setModified(false);
  view.setDocument(QsciDocument());
}

void TSyntaxMemo::WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  // Unbuffered: a buffered QSaveFile drops a short write (a full disk, a size
  // limit) when it flushes at commit, and commits the truncated file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
      !file.commit()) {
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()).toStdString());
  }
}
