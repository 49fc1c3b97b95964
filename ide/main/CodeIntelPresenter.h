// What the main window does with the code intelligence: it keeps the
// project's index (TIndexer over the project's files and the folders the
// project names), a syntax tree per open file re-parsed after every edit,
// and answers the editor's commands: go to definition (Ctrl+click too) with
// a list for several candidates and back and forward through the places
// visited, find usages into the Find results window, find symbol, the Outline
// window, completion of the project's symbols and parameter hints from
// their declarations, and syntax errors underlined as you type.
//
// Edits. Each open file's document reports its insertions and deletions
// (TEditorDocument's change listeners) to that file's tree (bytes and rows;
// an insertion reported before it is made has its end row read off the
// text at the next change or parse); the window's change notification then
// re-parses the shown one, which costs what the edit touched. A tree whose
// count of its text's length went wrong, or that was told of a deletion
// only after it was made, is parsed again whole. The shown file's text goes
// to the indexer after every re-parse, so the outline and every lookup see
// it; the outline follows when the indexer reports the file. A text of
// more than kParseAsideBytes is parsed whole (when first shown, or after a
// missed edit) on a thread of its own, the edits made meanwhile applied to
// its tree when it comes, so that the window never waits for it.
//
// Offsets: the editor's are characters, the trees' bytes; conversions go
// through the editor (TSyntaxMemo::CharFromByte, ByteFromChar).
//
// Index folders: the project file's [Index] Folders, paths separated by
// ";" (relative ones from the project's folder).
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "CodeQueries.h"
#include "CodeWindows.h"
#include "Indexer.h"
#include "MainWindow.h"
#include "PhpTree.h"
#include "ProjectIndex.h"

class QListWidget;
class QProgressBar;
class TEditorDocument;
class TIDEFile;
struct TTextChange;
class TSyntaxMemo;
class TToolWindows;

class TCodeIntelPresenter : public QObject, public TLocationCommands {
  Q_OBJECT

 public:
  // The syntax errors' indicator of the editor.
  static constexpr int kErrorIndicator = 10;
  static constexpr long kParseAsideBytes = 1 << 20;

  TCodeIntelPresenter(TfrmMain& window, TToolWindows& tools);
  ~TCodeIntelPresenter() override;

  TProjectIndex& Index() { return index_; }
  TIndexer& Indexer() { return *indexer_; }

  // Hooks the editor's edit notices, Ctrl+click and the errors' tips.
  void AttachEditor(TSyntaxMemo& editor);
  // The project was opened or its sources changed: index it anew, once the
  // window's thread has handled the events waiting (Indexer().Finished
  // follows).
  void ProjectOpened();
  QStringList IndexFolders() const;
  void SetIndexFolders(const QStringList& folders);
  // Files added to the project are indexed at once.
  void FilesAdded(const QStringList& paths);

  // The editor shows another file (or none), or reports a change.
  void FileShown();
  void EditorChanged(TMemoChanges changes);

  // ---- commands ------------------------------------------------------------------
  void GotoDefinition();
  // Go to definition of the name at a character offset of the shown file;
  // false when it has none.
  bool GotoDefinitionAt(int offset);
  void FindUsages();
  void FindSymbol();
  void NavigateBack();
  void NavigateForward();
  bool CanNavigateBack() const { return historyAt_ > 0; }
  bool CanNavigateForward() const { return historyAt_ + 1 < history_.size(); }
  void EditIndexFolders();

  // Completion of the project's symbols at the caret: true when the list
  // is shown; false when the project has nothing there (the built-in list
  // then serves Ctrl+Space).
  bool ShowCompletion();
  bool IsCompletionShown() const;
  void HideCompletion();
  // A key while the list is shown; true when consumed.
  bool CompletionKey(const QKeyEvent& key);
  // After a typed character: completion after ->, ::, $, \ and "new ".
  void CharTyped(QChar ch);
  // The hint of the call around the caret from the project's declarations;
  // empty when the project declares none.
  QString ParamHintText();

  // TLocationCommands: opens the file when needed and shows the place.
  void GotoLocation(const QString& path, int line, int column) override;

  // Chooses among several definitions (index, -1 for none); a menu at the
  // caret. Tests put their own.
  std::function<int(const QList<TCodeLocation>&)> ChooseLocation;

  // The shown file's current syntax errors.
  QList<TSyntaxError> SyntaxErrors() const { return errors_; }
  // The completion list (project symbols), for tests.
  QListWidget* CompletionList() const { return list_; }
  QProgressBar* ProgressBar() const { return progress_; }

 signals:
  // The shown file was parsed again and its errors marked.
  void Parsed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TParse {
    TEditorDocument* Doc = nullptr;  // not owned: the file's
    TPhpTree Tree;
    QByteArray Text;
    bool Edited = false;  // told of edits since the last parse
    long Length = 0;      // of the text the tree stands for, edits told included
    // A whole parse of a large text runs on a thread of its own; the edits
    // made meanwhile wait here for its tree.
    bool Parsing = false;
    std::vector<TSInputEdit> EditsWhileParsing;
    std::optional<TSInputEdit> OpenInsertion;  // its end point not known yet
  };
  struct TPlace {
    QString Path;
    int Line = 0;
    int Column = 0;  // bytes
  };

  QString PathOf(const TIDEFile* file) const;
  TParse* ShownParse();
  void Reparse(bool whole);
  void ParseAside(const std::shared_ptr<TParse>& parse, const QString& path);
  void ParsedAside(const std::weak_ptr<TParse>& parse, TPhpTree tree);
  void MarkErrors();
  static void TextChange(TParse& parse, const TTextChange& change);
  static TSPoint PointAt(const TEditorDocument& doc, long position);
  static void ApplyEdit(TParse& parse, const TSInputEdit& edit);
  static void CloseInsertion(TParse& parse);
  std::shared_ptr<TParse> ParseOf(const TIDEFile* file);
  void FileIndexed(const QString& path);
  void RefreshOutline();
  void FollowCaret();
  TPlace Here() const;
  void Visit(const TPlace& place);
  void ShowPlace(const TPlace& place);
  void Remember();
  void FillCompletion();
  void AcceptCompletion();
  int CaretByte() const;
  int ChooseByMenu(const QList<TCodeLocation>& locations);

  TfrmMain& window_;
  TToolWindows& tools_;
  QPointer<TSyntaxMemo> editor_;
  TProjectIndex index_;
  std::unique_ptr<TIndexer> indexer_;
  TCodeQueries queries_{index_};
  TPhpParser parser_;
  std::vector<std::thread> parsers_;  // whole parses of large texts, joined at the end
  QHash<const TIDEFile*, std::shared_ptr<TParse>> parses_;
  // The paths the indexer has the open files' texts under (a file's
  // object is only a key here: a closed one is gone).
  QHash<const TIDEFile*, QString> editorPaths_;
  const TIDEFile* shown_ = nullptr;
  QList<TSyntaxError> errors_;
  QList<TPlace> history_;
  qsizetype historyAt_ = -1;
  QProgressBar* progress_ = nullptr;
  quint64 sourcesGeneration_ = 0;  // the last ProjectOpened's
  QListWidget* list_ = nullptr;
  TCompletion completion_;
  int completionStart_ = 0;  // character offset where the completed word begins
};
