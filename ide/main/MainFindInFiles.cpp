// Find and Replace in files: the dialog, the search in the background into
// the Find results window, going to a match, and the replacement of the
// checked matches, one undo step in each file's document.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStatusBar>

#include <stdexcept>

#include "EditorDocument.h"
#include "EditorFns.h"
#include "FileSearch.h"
#include "FindInFilesDlg.h"
#include "FindResultsWnd.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"

namespace {

// The selection when it lies on one line, else the word at the caret.
QString ProposedText(const TSyntaxMemo& editor) {
  const QString selected = editor.SelText();
  if (!selected.isEmpty()) return selected.contains(QLatin1Char('\n')) ? QString() : selected;
  const QString word = WordAtCaret(editor).Text.trimmed();
  return word.contains(QLatin1Char('\n')) ? QString() : word;
}

// "1 file", "2 files".
QString Counted(int count, const char* noun) {
  return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

QString Quoted(const QString& text) { return QStringLiteral("'") + text + QStringLiteral("'"); }

// The dialog's choices in Kestrin.ini: [FindInFiles] with the options, the
// file names and the lists' texts as Find0..., Replace0... (newest first).
const QString kChoicesSection = QStringLiteral("FindInFiles");
constexpr int kListedTexts = 16;

QStringList ReadTexts(const TIniFile& ini, const QString& prefix) {
  QStringList texts;
  for (int i = 0; i < kListedTexts; ++i) {
    const QString text = ini.ReadString(kChoicesSection, prefix + QString::number(i), QString());
    if (!text.isEmpty()) texts << text;
  }
  return texts;
}

void WriteTexts(TIniFile& ini, const QString& prefix, const QStringList& texts) {
  for (int i = 0; i < kListedTexts; ++i) {
    const QString key = prefix + QString::number(i);
    if (i < texts.size())
      ini.WriteString(kChoicesSection, key, texts[i]);
    else
      ini.DeleteKey(kChoicesSection, key);
  }
}

TFindInFilesChoices ReadChoices(const QString& settingsFile) {
  const TIniFile ini(settingsFile, TIniFile::Buffered);
  TFindInFilesChoices c;
  c.Finds = ReadTexts(ini, QStringLiteral("Find"));
  c.Replaces = ReadTexts(ini, QStringLiteral("Replace"));
  c.CaseSensitive = ini.ReadBool(kChoicesSection, QStringLiteral("CaseSensitive"), false);
  c.WholeWords = ini.ReadBool(kChoicesSection, QStringLiteral("WholeWords"), false);
  c.RegularExpressions = ini.ReadBool(kChoicesSection, QStringLiteral("RegularExpressions"), false);
  c.InProject = ini.ReadBool(kChoicesSection, QStringLiteral("InProject"), false);
  c.NamePatterns = ini.ReadString(kChoicesSection, QStringLiteral("NamePatterns"), QString());
  return c;
}

// A text the file cannot hold on one line is not kept.
void WriteChoices(const QString& settingsFile, TFindInFilesChoices c) {
  const auto multiLine = [](const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  };
  c.Finds.removeIf(multiLine);
  c.Replaces.removeIf(multiLine);
  QDir().mkpath(QFileInfo(settingsFile).absolutePath());
  TIniFile ini(settingsFile, TIniFile::Buffered);
  WriteTexts(ini, QStringLiteral("Find"), c.Finds);
  WriteTexts(ini, QStringLiteral("Replace"), c.Replaces);
  ini.WriteBool(kChoicesSection, QStringLiteral("CaseSensitive"), c.CaseSensitive);
  ini.WriteBool(kChoicesSection, QStringLiteral("WholeWords"), c.WholeWords);
  ini.WriteBool(kChoicesSection, QStringLiteral("RegularExpressions"), c.RegularExpressions);
  ini.WriteBool(kChoicesSection, QStringLiteral("InProject"), c.InProject);
  ini.WriteString(kChoicesSection, QStringLiteral("NamePatterns"),
                  multiLine(c.NamePatterns) ? QString() : c.NamePatterns);
  ini.Flush();
}

}  // namespace

void TfrmMain::atnFindInFilesExecute() { StartFileSearch(false); }

void TfrmMain::atnReplaceInFilesExecute() { StartFileSearch(true); }

void TfrmMain::StartFileSearch(bool replace) {
  if (!FindInFilesDialog) {
    FindInFilesDialog = new TFindInFilesDialog(this);
    FindInFilesDialog->SetChoices(ReadChoices(settingsFileName_));
    FindInFilesDialog->ChooseFolder = [](const QString& start) {
      TFileDialogSpec spec;
      spec.Title = QStringLiteral("Search in folder");
      spec.Directory = start;
      spec.ChooseFolder = true;
      return IDEDialogs().OpenFiles(spec).value(0);
    };
  }
  const TProject& project = desktop_->Project;
  const bool hasProject = project.HasFileName() && project.Files().Count() > 0;
  QString folder;
  if (project.HasFileName())
    folder = QFileInfo(project.FileName()).absolutePath();
  else if (currentFile_ && !currentFile_->IsNew())
    folder = QFileInfo(currentFile_->FileName()).absolutePath();
  else
    folder = QDir::currentPath();
  const QString text = currentFile_ ? ProposedText(*memMain) : QString();
  if (!FindInFilesDialog->Execute(replace, text, folder, hasProject)) return;

  TFileSearchOptions options;
  options.Pattern = FindInFilesDialog->Pattern();
  const QString error = PatternError(options.Pattern);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  if (options.Pattern.Text.isEmpty()) return;
  options.NamePatterns = FindInFilesDialog->NamePatterns();
  QString where;
  if (FindInFilesDialog->InProject()) {
    for (int i = 0; i < project.Files().Count(); ++i) options.Files << project.Files().Items(i)->FileName();
    where = QStringLiteral("the project's files");
  } else {
    const QString chosen = QDir::cleanPath(QDir(FindInFilesDialog->Folder()).absolutePath());
    if (!QFileInfo(chosen).isDir())
      throw std::runtime_error(QStringLiteral("There is no folder \"%1\"").arg(chosen).toStdString());
    options.Folders = {chosen};
    where = chosen;
  }
  bool ok = false;
  const qint64 limitMB = ReadSetting(QStringLiteral("Preferences"), QStringLiteral("FindInFilesSizeLimit"),
                                     QString::number(TFileSearchOptions::kDefaultSizeLimit >> 20))
                             .toLongLong(&ok);
  if (ok && limitMB > 0) options.SizeLimit = limitMB << 20;
  options.WithReplacements = replace;
  options.Replacement = FindInFilesDialog->ReplaceText();
  // What the editor holds of the open files is searched, not the disk.
  for (int i = 0; i < desktop_->Modules.Count(); ++i) {
    const TIDEFile* file = desktop_->Modules.Items(i);
    if (file->IsNew() || !file->Document() || !file->Document()->IsModified()) continue;
    const TEditorDocument& document = *file->Document();
    options.Overrides.insert(file->FileName(), document.Bytes(0, document.ByteLength()));
  }

  TfrmFindResults* window = toolWindows_->FindResults();
  if (!window) return;
  fileSearch_.reset();  // the one before, stopped and waited for
  fileSearch_ = std::make_unique<TFileSearch>(options);
  window->SetCommands(this);
  const QString title = replace ? QStringLiteral("Replace %1 with %2 in %3")
                                      .arg(Quoted(options.Pattern.Text), Quoted(options.Replacement), where)
                                : QStringLiteral("%1 in %2").arg(Quoted(options.Pattern.Text), where);
  window->BeginSearch(title, replace, options.SizeLimit);
  ShowWindow(window);
  TFileSearch* search = fileSearch_.get();
  connect(search, &TFileSearch::Found, window, &TfrmFindResults::AddMatches);
  connect(search, &TFileSearch::Skipped, window, &TfrmFindResults::AddSkipped);
  connect(search, &TFileSearch::Progress, window, &TfrmFindResults::ShowProgress);
  connect(search, &TFileSearch::Finished, window, [this, window](const TFileSearchTotals& totals) {
    // Other places took the window meanwhile (find usages): the search was
    // stopped for them.
    const bool shown = window->IsSearching();
    window->EndSearch(totals);
    SetPanelText(3, shown ? window->Summary() : QString());
  });
  SetPanelText(3, QStringLiteral("Searching in files..."));
  search->Start();
  // For the next session (a settings file that cannot be written is said
  // while the search runs).
  WriteChoices(settingsFileName_, FindInFilesDialog->Choices());
}

void TfrmMain::StopFileSearch() {
  if (fileSearch_) fileSearch_->Stop();
}

void TfrmMain::GotoMatch(const TFileMatch& match) {
  OpenFile(match.Path, true);
  if (!currentFile_ || !IsFileAt(currentFile_, match.Path)) return;
  const TEditorDocument& document = memMain->Document();
  // A line the file no longer has: its end.
  const int lineStart = document.LineIndex(match.Line);
  const int lineEnd =
      match.Line + 1 < document.LineCount() ? document.LineIndex(match.Line + 1) - 1 : document.CharLength();
  const int offset = std::min(lineStart + match.Column, lineEnd);
  GotoPosition(*memMain, offset, std::min(match.Length, document.CharLength() - offset));
  FlushEditorChange();
  memMain->setFocus();
}

// Each file with checked matches is opened and its matches replaced in its
// document as one undo step; the files stay open, modified, for the user to
// look at and save. A match is replaced only where the document still has
// it: at its line and column, with the same text.
void TfrmMain::ReplaceCheckedMatches() {
  TfrmFindResults* window = toolWindows_->FindResults();
  if (!window || !fileSearch_ || fileSearch_->IsRunning() || !window->IsReplacing()) return;
  const TFileSearchOptions& options = fileSearch_->Options();
  QList<QString> paths;
  QHash<QString, QHash<QPair<int, int>, QString>> wanted;  // path -> (line, column) -> text
  for (const TFileMatch& match : window->CheckedMatches()) {
    if (!wanted.contains(match.Path)) paths << match.Path;
    wanted[match.Path].insert({match.Line, match.Column}, match.Matched);
  }
  TIDEFile* before = currentFile_;
  int replaced = 0;
  int files = 0;
  int unchanged = 0;
  QStringList missing;
  for (const QString& path : paths) {
    const QHash<QPair<int, int>, QString>& places = wanted[path];
    const int tab = OpenInTab(path);
    if (tab < 0) {
      missing << path;
      unchanged += int(places.size());
      continue;
    }
    SelectTab(tab);
    const TEditorDocument& document = memMain->Document();
    const int count = memMain->ReplacePattern(
        options.Pattern, options.Replacement, std::nullopt, [&](int offset, int length) {
          const int line = document.LineFromChar(offset);
          const auto it = places.constFind({line, offset - document.LineIndex(line)});
          return it != places.cend() && *it == document.TextRange(offset, offset + length);
        });
    replaced += count;
    unchanged += int(places.size()) - count;
    if (count > 0) ++files;
  }
  if (before && IsOpenFile(before)) SelectTab(TabOfFile(before));
  QString summary =
      QStringLiteral("Replaced %1 in %2").arg(Counted(replaced, "occurrence"), Counted(files, "file"));
  if (files == 1) summary += QStringLiteral("; the file is open and not saved yet");
  if (files > 1) summary += QStringLiteral("; the files are open and not saved yet");
  if (unchanged == 1) summary += QStringLiteral("; 1 no longer found as listed and left as it is");
  if (unchanged > 1)
    summary += QStringLiteral("; %1 no longer found as listed and left as they are").arg(unchanged);
  if (!missing.isEmpty()) summary += QStringLiteral("; could not open ") + missing.join(QStringLiteral(", "));
  window->MarkReplaced(summary);
  SetPanelText(3, summary);
  UpdateEditorActions();
}

void TfrmMain::atnNextResultExecute() { GotoNextResult(1); }

void TfrmMain::atnPreviousResultExecute() { GotoNextResult(-1); }

// The next (or the one before) of the places the Find results window lists,
// whether a find in files or find usages gave them.
void TfrmMain::GotoNextResult(int step) {
  TfrmFindResults* window = toolWindows_->FindResults();
  const int match = window ? window->NeighbourMatch(step) : -1;
  if (match < 0) {
    statusBar()->showMessage(QStringLiteral("No results to go to"), 4000);
    return;
  }
  window->GotoMatchAt(match);
}
