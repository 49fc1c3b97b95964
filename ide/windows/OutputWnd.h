// The Output window: what the debugged script, the syntax check and the
// built-in web server write, as it arrives, with the start and the exit
// status of each run.
//
// Contract:
// - Text is shown at most every kFlushInterval ms (and whenever Text() is
//   asked): a program that writes without pause never starves the event
//   loop, and many small writes cost one update.
// - The window keeps at most kMaxChars characters: the oldest lines go
//   first, and of text that arrives faster than it is shown only the newest
//   kMaxChars are kept (trimmed once twice that much waits). Memory stays bounded whatever a program writes.
// - The view follows the newest line, unless the user scrolled up (until
//   they scroll back to the end).
// - Standard error is shown in red; a run's start line and its end line
//   ("Process finished with exit code N") in grey.
// - File and line references in the text (OutputReferences.h) are
//   underlined as they are shown; a double-click on one, or on a line that
//   holds one, raises OnOpenReference with the path made absolute against
//   the folder of the run.
#pragma once

#include <QString>
#include <QTextCharFormat>

#include <functional>

#include "DockFrmBase.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTimer;

class TfrmOutput : public TDockableFormBase {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxChars = qsizetype(1) << 20;
  static constexpr int kFlushInterval = 50;

  explicit TfrmOutput(QWidget* parent = nullptr);

  // A run starts: its command line on a line of its own, after a blank line
  // when text comes before it.
  void BeginRun(const QString& commandLine);
  // Output of the running programs, as it arrives.
  void AddText(const QString& text, bool isError);
  // "Process finished with exit code N" (or the signal's end).
  void EndRun(int exitCode, bool crashed);
  void ClearOutput();

  // The folder relative paths of references are taken from (the folder the
  // program runs in); empty: the IDE's own.
  void SetReferenceFolder(const QString& folder) { referenceFolder_ = folder; }
  // Opens the reference at a character of a line (the line's first one
  // when none is there); false when the line has none.
  bool OpenReferenceAt(int line, int column = -1);
  std::function<void(const QString& path, int line)> OnOpenReference;

  // Everything shown, after the text still waiting has been shown.
  QString Text();
  // Characters waiting to be shown (at most 2 * kMaxChars).
  qsizetype PendingChars() const { return pendingSize_; }

  void LoadLayout(TIniFile& ini) override;

  QPlainTextEdit* memOutput = nullptr;
  QMenu* pumOutput = nullptr;
  QAction* mniClearOutput = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TKind { Out, Err, Note };
  struct TChunk {
    TKind Kind;
    QString Text;
  };
  void Queue(TKind kind, const QString& text);
  void Flush();
  void TrimToLimit();
  void MarkReferences(int fromBlock);
  QTextCharFormat FormatOf(TKind kind) const;

  QList<TChunk> pending_;
  qsizetype pendingSize_ = 0;
  bool endsWithNewline_ = true;  // of everything queued so far
  QTimer* flushTimer_ = nullptr;
  QString referenceFolder_;
  bool following_ = true;        // the view shows the newest line
  bool followingRange_ = false;  // the view itself is moving to the end
};
