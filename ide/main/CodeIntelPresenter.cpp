#include "CodeIntelPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "DockFrmBase.h"
#include "EditorFns.h"
#include "FindSymbolDlg.h"
#include "FunctionDefs.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "IniFile.h"
#include "SymbolExtractor.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"

namespace {

constexpr int kMaxErrors = 200;
constexpr int kListWidth = 360;
constexpr int kListHeight = 160;
constexpr int kMaxCompletions = 500;
constexpr int kTextRole = Qt::UserRole;
constexpr int kCallableRole = Qt::UserRole + 1;
const char* const kIndexSection = "Index";
const char* const kFoldersKey = "Folders";

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80; }

}  // namespace

TCodeIntelPresenter::TCodeIntelPresenter(TfrmMain& window, TToolWindows& tools)
    : window_(window), tools_(tools), indexer_(std::make_unique<TIndexer>(index_)) {
  ChooseLocation = [this](const QList<TCodeLocation>& locations) { return ChooseByMenu(locations); };
  connect(indexer_.get(), &TIndexer::Progress, this, [this](int done, int total) {
    if (!progress_) return;
    progress_->setMaximum(std::max(total, 1));
    progress_->setValue(done);
    progress_->setFormat(QStringLiteral("Indexing %v/%m"));
    progress_->setVisible(done < total);
  });
  connect(indexer_.get(), &TIndexer::Finished, this, [this](int, qint64) {
    if (progress_) progress_->hide();
    RefreshOutline();
  });
  connect(indexer_.get(), &TIndexer::FileIndexed, this, &TCodeIntelPresenter::FileIndexed);
}

TCodeIntelPresenter::~TCodeIntelPresenter() {
  for (std::thread& t : parsers_) t.join();
  if (editor_) {
    editor_->disconnect(this);
    editor_->viewport()->removeEventFilter(this);
  }
}

void TCodeIntelPresenter::AttachEditor(TSyntaxMemo& editor) {
  editor_ = &editor;
  editor.SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kErrorIndicator,
                       QsciScintillaBase::INDIC_SQUIGGLE);
  editor.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kErrorIndicator, 0x0000ffL);  // red (BGR)
  editor.viewport()->installEventFilter(this);

  list_ = new QListWidget(editor.parentWidget());
  list_->setObjectName(QStringLiteral("lstCode"));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameStyle(QFrame::Box | QFrame::Plain);
  list_->resize(kListWidth, kListHeight);
  list_->hide();
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { TfrmMain::Guard([this] { AcceptCompletion(); }); });

  progress_ = new QProgressBar(window_.statusBar());
  progress_->setObjectName(QStringLiteral("prgIndex"));
  progress_->setMaximumWidth(180);
  progress_->setTextVisible(true);
  progress_->hide();
  window_.statusBar()->addPermanentWidget(progress_);
}

// ---- sources ------------------------------------------------------------------

QStringList TCodeIntelPresenter::IndexFolders() const {
  const TProject& project = window_.Desktop()->Project;
  const QString value =
      project.HasFileName()
          ? TIniFile(project.FileName())
                .ReadString(QString::fromLatin1(kIndexSection), QString::fromLatin1(kFoldersKey), QString())
          : window_.ReadSetting(QString::fromLatin1(kIndexSection), QString::fromLatin1(kFoldersKey),
                                QString());
  QStringList folders;
  for (const QString& folder : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!folder.trimmed().isEmpty()) folders << folder.trimmed();
  return folders;
}

void TCodeIntelPresenter::SetIndexFolders(const QStringList& folders) {
  const TProject& project = window_.Desktop()->Project;
  const QString value = folders.join(QLatin1Char(';'));
  if (project.HasFileName()) {
    TIniFile ini(project.FileName());
    ini.WriteString(QString::fromLatin1(kIndexSection), QString::fromLatin1(kFoldersKey), value);
  } else {
    window_.WriteSetting(QString::fromLatin1(kIndexSection), QString::fromLatin1(kFoldersKey), value);
  }
}

void TCodeIntelPresenter::ProjectOpened() {
  const TProject& project = window_.Desktop()->Project;
  QStringList files;
  for (int i = 0; i < project.Files().Count(); ++i) files << project.Files().Items(i)->Path();
  QStringList folders;
  const QDir base(project.HasFileName() ? project.Folder() : QDir::currentPath());
  for (const QString& folder : IndexFolders()) folders << QDir::cleanPath(base.absoluteFilePath(folder));
  // Once the window has handled what waits (its start-up, the desktop's
  // tabs): the threads then take no time from them.
  const quint64 generation = ++sourcesGeneration_;
  QTimer::singleShot(0, this, [this, generation, files, folders] {
    if (generation == sourcesGeneration_) indexer_->SetSources(files, folders);
  });
}

void TCodeIntelPresenter::FilesAdded(const QStringList& paths) {
  for (const QString& path : paths) indexer_->IndexFileNow(path);
}

void TCodeIntelPresenter::EditIndexFolders() {
  QString value = IndexFolders().join(QStringLiteral("; "));
  if (!IDEDialogs().InputQuery(
          QStringLiteral("Index folders"),
          QStringLiteral("Folders to index besides the project's files, separated by \";\":"), value))
    return;
  QStringList folders;
  for (const QString& folder : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!folder.trimmed().isEmpty()) folders << folder.trimmed();
  SetIndexFolders(folders);
  ProjectOpened();
}

// ---- parsing the shown file -------------------------------------------------------

QString TCodeIntelPresenter::PathOf(const TIDEFile* file) const {
  if (!file) return QString();
  if (file->FileName().isEmpty()) return QStringLiteral("unsaved:%1").arg(quintptr(file), 0, 16);
  return QDir::cleanPath(QFileInfo(file->FileName()).absoluteFilePath());
}

TSPoint TCodeIntelPresenter::PointAt(const TEditorDocument& doc, long position) {
  const int line = doc.LineFromChar(doc.CharFromByte(int(position)));
  const int lineStart = doc.ByteFromChar(doc.LineIndex(line));
  return TSPoint{uint32_t(line), uint32_t(position - lineStart)};
}

void TCodeIntelPresenter::ApplyEdit(TParse& parse, const TSInputEdit& edit) {
  if (parse.Parsing)
    parse.EditsWhileParsing.push_back(edit);
  else
    parse.Tree.Edit(edit.start_byte, edit.old_end_byte, edit.new_end_byte, edit.start_point,
                    edit.old_end_point, edit.new_end_point);
}

void TCodeIntelPresenter::CloseInsertion(TParse& parse) {
  if (!parse.OpenInsertion) return;
  // The text now holds the insertion: where it ends is read off it.
  TSInputEdit edit = *parse.OpenInsertion;
  parse.OpenInsertion.reset();
  edit.new_end_point = PointAt(*parse.Doc, long(edit.new_end_byte));
  ApplyEdit(parse, edit);
}

void TCodeIntelPresenter::TextChange(TParse& parse, const TTextChange& change) {
  if (parse.Tree.IsNull() && !parse.Parsing) return;  // parsed whole next time
  const TEditorDocument& doc = *parse.Doc;
  CloseInsertion(parse);
  const uint32_t at = uint32_t(change.Position);
  if (change.Removed > 0) {
    if (!change.Before) {
      // Reported after the deletion: which rows it took is no longer in
      // the text. Parsed whole next time.
      parse.Tree = TPhpTree();
      parse.Parsing = false;
      parse.EditsWhileParsing.clear();
      parse.Edited = true;
      return;
    }
    const TSPoint start = PointAt(doc, change.Position);
    ApplyEdit(parse, TSInputEdit{at, uint32_t(change.Position + change.Removed), at, start,
                                 PointAt(doc, change.Position + change.Removed), start});
    parse.Length -= change.Removed;
  }
  if (change.Inserted > 0) {
    const TSPoint start = PointAt(doc, change.Position);
    const TSInputEdit edit{at, at, uint32_t(change.Position + change.Inserted), start, start, start};
    // Before the insertion its end is known once it is made: at the next
    // change or parse.
    if (change.Before)
      parse.OpenInsertion = edit;
    else
      ApplyEdit(parse, TSInputEdit{edit.start_byte, edit.old_end_byte, edit.new_end_byte, start, start,
                                   PointAt(doc, change.Position + change.Inserted)});
    parse.Length += change.Inserted;
  }
  parse.Edited = true;
}

std::shared_ptr<TCodeIntelPresenter::TParse> TCodeIntelPresenter::ParseOf(const TIDEFile* file) {
  if (!file || !file->Document()) return nullptr;
  std::shared_ptr<TParse>& slot = parses_[file];
  if (!slot || slot->Doc != file->Document()) {
    slot = std::make_shared<TParse>();
    slot->Doc = file->Document();
    // Every edit of the document, shown or not, reaches its tree. (A closed
    // file's document goes with its listener.)
    std::weak_ptr<TParse> weak = slot;
    slot->Doc->AddChangeListener([weak](const TTextChange& change) {
      if (const std::shared_ptr<TParse> parse = weak.lock()) TextChange(*parse, change);
    });
  }
  return slot;
}

TCodeIntelPresenter::TParse* TCodeIntelPresenter::ShownParse() {
  if (!shown_ || !editor_) return nullptr;
  auto it = parses_.find(shown_);
  if (it == parses_.end() || (*it)->Edited || (*it)->Tree.IsNull()) Reparse(false);
  it = parses_.find(shown_);
  return it == parses_.end() ? nullptr : it->get();
}

void TCodeIntelPresenter::Reparse(bool whole) {
  const std::shared_ptr<TParse> slot = ParseOf(shown_);
  if (!slot) return;
  TParse& parse = *slot;
  const long length = parse.Doc->ByteLength();
  if (length > TIndexer::kMaxFileBytes) {
    // Too large to be a source anyone reads: neither parsed nor indexed.
    parse.Tree = TPhpTree();
    parse.Text.clear();
    parse.Edited = false;
    errors_.clear();
    return;
  }
  CloseInsertion(parse);
  if (parse.Parsing) return;  // the tree that comes takes the edits
  // A tree whose count of the text's length went wrong missed an edit.
  if (!parse.Tree.IsNull() && parse.Length != length) whole = true;
  if ((whole || parse.Tree.IsNull()) && length > kParseAsideBytes) {
    ParseAside(slot, PathOf(shown_));
    return;
  }
  parse.Text = parse.Doc->Bytes(0, length);
  parse.Tree = parser_.Parse(parse.Text, whole || parse.Tree.IsNull() ? nullptr : &parse.Tree);
  parse.Length = length;
  parse.Edited = false;
  MarkErrors();
  // A file saved under another name: the old name's text is the disk's again.
  const QString path = PathOf(shown_);
  const auto known = editorPaths_.constFind(shown_);
  if (known != editorPaths_.constEnd() && *known != path) indexer_->ReleaseEditorText(*known);
  editorPaths_.insert(shown_, path);
  indexer_->UseEditorText(path, parse.Tree.Clone(), parse.Text);
  emit Parsed();
}

void TCodeIntelPresenter::ParseAside(const std::shared_ptr<TParse>& parse, const QString& path) {
  parse->Parsing = true;
  parse->EditsWhileParsing.clear();
  parse->OpenInsertion.reset();  // the text taken holds it
  parse->Tree = TPhpTree();
  const QByteArray text = parse->Doc->Bytes(0, parse->Doc->ByteLength());
  parse->Length = text.size();
  std::weak_ptr<TParse> weak = parse;
  Q_UNUSED(path);
  parsers_.emplace_back([this, weak, text] {
    TPhpParser parser;
    auto tree = std::make_shared<TPhpTree>(parser.Parse(text));
    QMetaObject::invokeMethod(
        this, [this, weak, tree] { ParsedAside(weak, std::move(*tree)); }, Qt::QueuedConnection);
  });
}

void TCodeIntelPresenter::ParsedAside(const std::weak_ptr<TParse>& weak, TPhpTree tree) {
  const std::shared_ptr<TParse> parse = weak.lock();
  if (!parse || !parse->Parsing) return;  // closed, or a missed notice started afresh
  parse->Parsing = false;
  parse->Tree = std::move(tree);
  for (const TSInputEdit& e : parse->EditsWhileParsing)
    parse->Tree.Edit(e.start_byte, e.old_end_byte, e.new_end_byte, e.start_point, e.old_end_point,
                     e.new_end_point);
  parse->EditsWhileParsing.clear();
  // Brought up to the document's text now when the file is still shown;
  // otherwise when it is shown again.
  parse->Edited = true;
  if (shown_ && parses_.value(shown_) == parse) {
    Reparse(false);
    RefreshOutline();
  }
}

void TCodeIntelPresenter::MarkErrors() {
  using Sci = QsciScintillaBase;
  const auto it = parses_.constFind(shown_);
  errors_ = it == parses_.constEnd() || (*it)->Tree.IsNull()
                ? QList<TSyntaxError>()
                : CollectSyntaxErrors((*it)->Tree.Root(), (*it)->Text, kMaxErrors);
  if (!editor_) return;
  const long length = editor_->SendScintilla(Sci::SCI_GETLENGTH);
  editor_->SendScintilla(Sci::SCI_SETINDICATORCURRENT, kErrorIndicator);
  editor_->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
  for (const TSyntaxError& error : errors_) {
    // A missing token has no width: the character where it belongs.
    long from = error.Offset;
    long count = std::max(error.Length, 1);
    if (from >= length) from = std::max(0L, length - 1);
    count = std::min(count, length - from);
    if (count > 0) editor_->SendScintilla(Sci::SCI_INDICATORFILLRANGE, (unsigned long)from, count);
  }
}

void TCodeIntelPresenter::FileShown() {
  HideCompletion();
  // Files that left the desktop give their text back to the disk.
  QSet<const TIDEFile*> open;
  const TIDEFileList& modules = window_.Desktop()->Modules;
  for (int i = 0; i < modules.Count(); ++i) open.insert(modules.Items(i));
  for (auto it = editorPaths_.begin(); it != editorPaths_.end();) {
    if (open.contains(it.key())) {
      ++it;
      continue;
    }
    indexer_->ReleaseEditorText(it.value());
    it = editorPaths_.erase(it);
  }
  parses_.removeIf([&open](const auto& entry) { return !open.contains(entry.key()); });
  shown_ = window_.CurrentFile();
  errors_.clear();
  if (shown_) Reparse(false);
  RefreshOutline();
}

void TCodeIntelPresenter::EditorChanged(TMemoChanges changes) {
  if (!shown_) return;
  if (changes.testFlag(TMemoChange::TextChanged)) {
    const auto it = parses_.constFind(shown_);
    if (it == parses_.constEnd() || (*it)->Edited) Reparse(false);
  }
  if (changes.testFlag(TMemoChange::CaretMoved)) FollowCaret();
}

void TCodeIntelPresenter::FileIndexed(const QString& path) {
  if (shown_ && path == PathOf(shown_)) RefreshOutline();
}

void TCodeIntelPresenter::RefreshOutline() {
  TfrmOutline* outline = tools_.Outline();
  if (!outline) return;
  outline->SetCommands(this);
  outline->ShowSymbols(shown_ ? index_.File(PathOf(shown_)) : TFileIndexPtr());
  FollowCaret();
}

int TCodeIntelPresenter::CaretByte() const {
  return editor_ ? int(editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)) : 0;
}

void TCodeIntelPresenter::FollowCaret() {
  if (TfrmOutline* outline = tools_.Outline()) outline->FollowCaret(CaretByte());
}

bool TCodeIntelPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (editor_ && watched == editor_->viewport()) {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const int offset = editor_->CharFromPoint(help->pos());
      if (offset >= 0) {
        const int byte = editor_->Document().ByteFromChar(offset);
        for (const TSyntaxError& error : errors_) {
          if (byte >= error.Offset && byte < error.Offset + std::max(error.Length, 1)) {
            QToolTip::showText(help->globalPos(), error.Message, editor_);
            return true;
          }
        }
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
        const int offset = editor_->CharFromPoint(mouse->position().toPoint());
        if (offset >= 0) {
          // The caret goes where the click was, so that Back returns there.
          editor_->SetSel(offset, offset, false);
          window_.FlushEditorChange();
          bool found = false;
          TfrmMain::Guard([&] { found = GotoDefinitionAt(offset); });
          if (found) return true;
        }
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- places -----------------------------------------------------------------------

TCodeIntelPresenter::TPlace TCodeIntelPresenter::Here() const {
  TPlace place;
  if (!shown_ || !editor_) return place;
  place.Path = PathOf(shown_);
  const long pos = long(CaretByte());
  const long line = editor_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
  place.Line = int(line);
  place.Column = int(pos - editor_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  return place;
}

void TCodeIntelPresenter::Remember() {
  if (historyAt_ >= 0) {
    history_.resize(historyAt_ + 1);
    history_[historyAt_] = Here();
  } else {
    history_ = {Here()};
    historyAt_ = 0;
  }
}

void TCodeIntelPresenter::Visit(const TPlace& place) {
  Remember();
  ShowPlace(place);
  history_ << Here();
  historyAt_ = history_.size() - 1;
}

void TCodeIntelPresenter::NavigateBack() {
  if (!CanNavigateBack()) return;
  history_[historyAt_] = Here();
  --historyAt_;
  ShowPlace(history_[historyAt_]);
}

void TCodeIntelPresenter::NavigateForward() {
  if (!CanNavigateForward()) return;
  history_[historyAt_] = Here();
  ++historyAt_;
  ShowPlace(history_[historyAt_]);
}

void TCodeIntelPresenter::ShowPlace(const TPlace& place) {
  using Sci = QsciScintillaBase;
  if (place.Path.isEmpty()) return;
  if (!shown_ || PathOf(shown_) != place.Path) {
    const TIDEFileList& modules = window_.Desktop()->Modules;
    int tab = -1;
    for (int i = 0; i < modules.Count() && tab < 0; ++i)
      if (PathOf(modules.Items(i)) == place.Path) tab = window_.TabOfFile(modules.Items(i));
    if (tab < 0) tab = window_.OpenInTab(place.Path);
    if (tab < 0)
      throw std::runtime_error(QStringLiteral("Can not open file:\r%1").arg(place.Path).toStdString());
    window_.SelectTab(tab);
  }
  if (!editor_) return;
  const long lines = editor_->SendScintilla(Sci::SCI_GETLINECOUNT);
  const long line = std::clamp<long>(place.Line, 0, std::max(0L, lines - 1));
  const long start = editor_->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
  const long end = editor_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
  const int offset = editor_->Document().CharFromByte(int(std::min(start + place.Column, end)));
  editor_->SetSel(offset, offset, true);
  editor_->setFocus();
  window_.FlushEditorChange();
}

void TCodeIntelPresenter::GotoLocation(const QString& path, int line, int column) {
  TfrmMain::Guard([&] { Visit(TPlace{path, line, column}); });
}

int TCodeIntelPresenter::ChooseByMenu(const QList<TCodeLocation>& locations) {
  QMenu menu(editor_);
  menu.setObjectName(QStringLiteral("pumDefinitions"));
  for (int i = 0; i < locations.size(); ++i) {
    const TCodeLocation& at = locations[i];
    QAction* action = menu.addAction(
        QStringLiteral("%1    %2:%3").arg(at.Label, QFileInfo(at.Path).fileName()).arg(at.Line + 1));
    action->setData(i);
  }
  const QPoint p = editor_->mapToGlobal(PopupPosition(*editor_, menu.sizeHint()));
  const QAction* chosen = menu.exec(p);
  return chosen ? chosen->data().toInt() : -1;
}

// ---- commands ---------------------------------------------------------------------

void TCodeIntelPresenter::GotoDefinition() {
  if (!shown_ || !editor_) return;
  GotoDefinitionAt(editor_->CaretOffset());
}

bool TCodeIntelPresenter::GotoDefinitionAt(int offset) {
  TParse* parse = ShownParse();
  if (!parse || parse->Tree.IsNull()) return false;
  const TCodeDocument doc{parse->Tree, parse->Text, PathOf(shown_)};
  const QList<TCodeLocation> found =
      queries_.DefinitionAt(doc, uint32_t(editor_->Document().ByteFromChar(offset)));
  if (found.isEmpty()) {
    window_.statusBar()->showMessage(QStringLiteral("No definition found"), 4000);
    return false;
  }
  int choice = 0;
  if (found.size() > 1) {
    choice = ChooseLocation(found);
    if (choice < 0 || choice >= found.size()) return true;
  }
  const TCodeLocation& at = found[choice];
  Visit(TPlace{at.Path, at.Line, at.Column});
  return true;
}

void TCodeIntelPresenter::FindUsages() {
  TParse* parse = ShownParse();
  if (!parse || parse->Tree.IsNull()) return;
  const TCodeDocument doc{parse->Tree, parse->Text, PathOf(shown_)};
  const QList<TSymbolRef> symbols = queries_.SymbolsAt(doc, uint32_t(CaretByte()));
  if (symbols.isEmpty()) {
    window_.statusBar()->showMessage(QStringLiteral("No symbol at the cursor"), 4000);
    return;
  }
  const TSymbolRef& symbol = symbols.first();
  const QList<TUsage> usages = index_.Usages(symbol);
  // The lines' texts: the open files' from their editors, the rest from disk.
  QHash<QString, QList<QByteArray>> lines;
  for (auto it = parses_.constBegin(); it != parses_.constEnd(); ++it)
    lines.insert(PathOf(it.key()), (*it)->Text.split('\n'));
  QList<TUsageRow> rows;
  for (const TUsage& u : usages) {
    if (!lines.contains(u.Path)) {
      QFile file(u.Path);
      lines.insert(u.Path, file.open(QIODevice::ReadOnly) ? file.read(TIndexer::kMaxFileBytes).split('\n')
                                                          : QList<QByteArray>());
    }
    QByteArray line = lines[u.Path].value(u.Line);
    if (line.endsWith('\r')) line.chop(1);
    rows << TUsageRow{u.Path, u.Line, u.Column, QString::fromUtf8(line.left(400))};
  }
  TfrmFindResults* window = tools_.FindResults();
  if (!window) return;
  window->ShowPlaces(QStringLiteral("Usages of %1: %2").arg(symbol.Symbol().Fqn).arg(rows.size()), rows,
                     this);
  ShowToolWindow(window);
}

void TCodeIntelPresenter::FindSymbol() {
  auto* dialog = new TdlgFindSymbol(index_, &window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const TCodeLocation at = dialog->Chosen();
    TfrmMain::Guard([&] { Visit(TPlace{at.Path, at.Line, at.Column}); });
  });
  dialog->open();
  dialog->edtFilter->setFocus();
}

// ---- completion -------------------------------------------------------------------

bool TCodeIntelPresenter::IsCompletionShown() const { return list_ && list_->isVisible(); }

void TCodeIntelPresenter::HideCompletion() {
  if (list_) list_->hide();
}

bool TCodeIntelPresenter::ShowCompletion() {
  TParse* parse = ShownParse();
  if (!parse || parse->Tree.IsNull() || !list_) return false;
  const TCodeDocument doc{parse->Tree, parse->Text, PathOf(shown_)};
  completion_ = queries_.CompleteAt(doc, uint32_t(CaretByte()), kMaxCompletions);
  if (completion_.At == TCompletion::Words) {
    // The project's names first, then PHP's own functions of the list.
    if (completion_.Items.isEmpty() || completion_.Prefix.isEmpty()) {
      HideCompletion();
      return false;
    }
    if (const TFunctionDeclList* functions = window_.FunctionList) {
      int i = FindPrefixIndex(*functions, 0, functions->Count() - 1, completion_.Prefix);
      for (; i >= 0 && i < functions->Count() && completion_.Items.size() < kMaxCompletions; ++i) {
        const TFunctionDecl* decl = functions->Items(i);
        if (!decl->Name.startsWith(completion_.Prefix, Qt::CaseInsensitive)) break;
        completion_.Items << TCompletionItem{TCompletionItem::Function, decl->Name, decl->ParamsAsText(),
                                             true};
      }
    }
  }
  if (completion_.Items.isEmpty()) {
    HideCompletion();
    return false;
  }
  completionStart_ = editor_->Document().CharFromByte(completion_.PrefixStart);
  if (completion_.At == TCompletion::Variables) --completionStart_;  // the "$" is replaced too
  FillCompletion();
  // As high as its rows need, up to the list's height.
  const int rowHeight = std::max(1, list_->sizeHintForRow(0));
  list_->resize(kListWidth, std::min(kListHeight, rowHeight * list_->count() + 2 * list_->frameWidth() + 2));
  const QPoint p = PopupPosition(*editor_, list_->width(), list_->height());
  list_->move(editor_->pos() + p);
  list_->show();
  list_->raise();
  return true;
}

void TCodeIntelPresenter::FillCompletion() {
  list_->clear();
  for (const TCompletionItem& item : completion_.Items) {
    const QString text = completion_.At == TCompletion::Variables ? QLatin1Char('$') + item.Text : item.Text;
    auto* row =
        new QListWidgetItem(item.Detail.isEmpty() ? text : text + QStringLiteral("    ") + item.Detail);
    row->setData(kTextRole, text);
    row->setData(kCallableRole, item.Callable);
    list_->addItem(row);
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
}

void TCodeIntelPresenter::AcceptCompletion() {
  QListWidgetItem* item = list_->currentItem();
  HideCompletion();
  if (!item || !editor_) return;
  const QString text = item->data(kTextRole).toString();
  const bool callable = item->data(kCallableRole).toBool();
  const int caret = editor_->CaretOffset();
  editor_->SetSel(std::min(completionStart_, caret), caret, false);
  editor_->ReplaceSelection(callable ? text + QStringLiteral("()") : text);
  if (callable) {
    const int inside = editor_->CaretOffset() - 1;
    editor_->SetSel(inside, inside, true);
    window_.RunAction(window_.atnParamComplete);
  }
}

bool TCodeIntelPresenter::CompletionKey(const QKeyEvent& key) {
  if (!IsCompletionShown()) return false;
  const int count = list_->count();
  const int row = list_->currentRow();
  const int page = std::max(1, list_->height() / std::max(1, list_->sizeHintForRow(0)) - 1);
  auto select = [&](int next) {
    if (count == 0) return;
    list_->setCurrentRow(std::clamp(next, 0, count - 1));
  };
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: AcceptCompletion(); return true;
    case Qt::Key_Escape: HideCompletion(); return true;
    case Qt::Key_Up: select(row - 1); return true;
    case Qt::Key_Down: select(row + 1); return true;
    case Qt::Key_PageUp: select(row - page); return true;
    case Qt::Key_PageDown: select(row + page); return true;
    case Qt::Key_Home: select(0); return true;
    case Qt::Key_End: select(count - 1); return true;
    default: break;
  }
  const QString text = key.text();
  const bool narrows = key.key() == Qt::Key_Backspace ||
                       (text.size() == 1 && (IsWordChar(text[0]) || text[0] == QLatin1Char('\\')));
  if (!narrows) {
    HideCompletion();
    return false;
  }
  // Once the editor has the key: the list for the word as it then stands.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!IsCompletionShown() || !editor_) return;
        if (editor_->CaretOffset() < completionStart_ + (completion_.At == TCompletion::Variables ? 1 : 0)) {
          HideCompletion();
          return;
        }
        TfrmMain::Guard([this] { ShowCompletion(); });
      },
      Qt::QueuedConnection);
  return false;
}

void TCodeIntelPresenter::CharTyped(QChar ch) {
  if (IsCompletionShown()) return;
  if (ch != QLatin1Char('>') && ch != QLatin1Char(':') && ch != QLatin1Char('$') && ch != QLatin1Char('\\') &&
      ch != QLatin1Char(' '))
    return;
  // Once the editor has inserted it.
  QMetaObject::invokeMethod(
      this,
      [this, ch] {
        if (!editor_ || !shown_) return;
        const int caret = editor_->CaretOffset();
        const QString before = editor_->Document().TextRange(std::max(0, caret - 4), caret);
        const bool opens =
            (ch == QLatin1Char('>') && before.endsWith(QLatin1String("->"))) ||
            (ch == QLatin1Char(':') && before.endsWith(QLatin1String("::"))) ||
            (ch == QLatin1Char('$') && before.endsWith(QLatin1Char('$'))) ||
            (ch == QLatin1Char('\\') && before.endsWith(QLatin1Char('\\'))) ||
            (ch == QLatin1Char(' ') && before.compare(QLatin1String("new "), Qt::CaseInsensitive) == 0) ||
            (ch == QLatin1Char(' ') && before.size() == 4 && !IsWordChar(before[0]) &&
             before.mid(1).compare(QLatin1String("new"), Qt::CaseInsensitive) == 0);
        if (!opens) return;
        TfrmMain::Guard([this] { ShowCompletion(); });
      },
      Qt::QueuedConnection);
}

QString TCodeIntelPresenter::ParamHintText() {
  TParse* parse = ShownParse();
  if (!parse || parse->Tree.IsNull()) return QString();
  const TCodeDocument doc{parse->Tree, parse->Text, PathOf(shown_)};
  const std::optional<TParamHint> hint = queries_.ParamHintAt(doc, uint32_t(CaretByte()));
  if (!hint) return QString();
  QStringList params;
  for (int i = 0; i < hint->Params.size(); ++i)
    params << (i == hint->Active ? QStringLiteral("[") + hint->Params[i] + QStringLiteral("]")
                                 : hint->Params[i]);
  return hint->Name + QLatin1Char('(') + params.join(QStringLiteral(", ")) + QLatin1Char(')') +
         (hint->ReturnType.isEmpty() ? QString() : QStringLiteral(": ") + hint->ReturnType);
}
