// The IDE's editor control: a QScintilla editor whose document (text, undo
// history, markers) can be handed out and back whole as a text store.
#pragma once

#include <Qsci/qscidocument.h>
#include <Qsci/qsciscintilla.h>

#include <QString>

// A text store: everything that belongs to one document. The document
// carries text, undo history and markers; the line-end mode is a property of
// the view in QScintilla, so the store carries it beside the document.
struct TTextStore {
  QsciDocument Document;
  QsciScintilla::EolMode EolMode = QsciScintilla::EolUnix;
};

class TSyntaxMemo : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TSyntaxMemo(QWidget* parent = nullptr);

  // Hands the current store out and leaves a fresh empty one in the editor.
  TTextStore TakeStore();
  // Drops the editor's current store and shows `store` instead. Nothing is copied.
  void PutStore(const TTextStore& store);

  // Batched update: no repaint between Begin and End.
  void BeginUpdate();
  void EndUpdate();

  // Caret and first visible line, 1-based.
  int CaretLine() const;
  int CaretColumn() const;
  int TopLine() const;
  void SetCaretLine(int line);
  void SetCaretColumn(int column);
  void SetTopLine(int line);

  // Loads a file into the current store (not modified afterwards, undo
  // history empty, line ends as the file has them). Throws
  // std::runtime_error "File '%s' cannot be opened for reading".
  void LoadFromFile(const QString& path);
  // Saves the current store atomically; the buffer is then not modified.
  // Throws std::runtime_error on failure (the buffer stays modified).
  void SaveToFile(const QString& path);

  bool IsBufferModified() const { return isModified(); }
  void ClearText();

  // The name shown in printed page headers and used as the print job title.
  void SetDocumentName(const QString& name) { documentName_ = name; }
  QString DocumentName() const { return documentName_; }

  // A store that is not in the editor.
  static bool IsStoreModified(const TTextStore& store);
  // Writes the store's text to path atomically, then marks it not modified.
  static void WriteStore(const TTextStore& store, const QString& path);

  // Writes bytes to path atomically (QSaveFile); throws std::runtime_error.
  static void WriteFileAtomically(const QString& path, const QByteArray& bytes);

 private:
  QString documentName_;
};
