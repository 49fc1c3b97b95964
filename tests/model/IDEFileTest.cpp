#include "IDEFile.h"
#include "IDEProject.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <csignal>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kBreakpointMarker = 1;
constexpr int kBookmarkMarker = 2;

QByteArray Lines(int count, const char* eol = "\n") {
  QByteArray text = "<?php";
  text += eol;
  for (int i = 2; i <= count; ++i) text += "echo " + QByteArray::number(i) + ";" + eol;
  return text;
}

// Runs f while writes beyond 4 KB fail (EFBIG): a real write error, which
// root's disregard of permission bits cannot bypass.
void WithFileSizeLimit(const std::function<void()>& f) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, handler);
}

class IDEFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.resize(700, 500);
    editor.show();
    WriteAll(Path("a.php"), Lines(100));
    WriteAll(Path("b.php"), "<?php\r\necho 'b';\r\n");
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  std::unique_ptr<TIDEFile> Open(const QString& name) {
    auto file = std::make_unique<TIDEFile>();
    file->SetFileName(Path(name));
    return file;
  }
  void* DocPointer() {
    return reinterpret_cast<void*>(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER));
  }

  QTemporaryDir dir;
  TSyntaxMemo editor;
};

TEST_F(IDEFileTest, ParkedBufferKeepsEverythingAcrossASwitch) {
  auto a = Open("a.php");
  auto b = Open("b.php");
  a->Attach(&editor);
  EXPECT_FALSE(a->IsModified());
  EXPECT_EQ(editor.DocumentName(), Path("a.php"));

  editor.insertAt("typed ", 9, 0);
  editor.markerDefine(QsciScintilla::Circle, kBreakpointMarker);
  editor.markerDefine(QsciScintilla::Bookmark, kBookmarkMarker);
  ASSERT_GE(editor.markerAdd(4, kBreakpointMarker), 0);
  ASSERT_GE(editor.markerAdd(6, kBookmarkMarker), 0);
  editor.SetTopLine(30);
  editor.setCursorPosition(39, 4);  // line 40, column 5
  const QString text = editor.text();
  void* const document = DocPointer();

  a->Detach(&editor);
  EXPECT_FALSE(a->IsShown());
  ASSERT_NE(a->Document(), nullptr);
  EXPECT_NE(&editor.Document(), a->Document());
  EXPECT_TRUE(a->IsModified());  // parked, and still modified
  EXPECT_EQ(a->CursorY(), 40);
  EXPECT_EQ(a->CursorX(), 5);
  EXPECT_EQ(a->TopLine(), 30);
  EXPECT_EQ(editor.length(), 0);  // a fresh empty store
  EXPECT_NE(DocPointer(), document);

  b->Attach(&editor);
  EXPECT_EQ(editor.text(), "<?php\r\necho 'b';\r\n");
  EXPECT_EQ(editor.DocumentName(), Path("b.php"));
  EXPECT_EQ(editor.markersAtLine(4), 0u);
  b->Detach(&editor);

  a->Attach(&editor);
  EXPECT_EQ(&editor.Document(), a->Document());
  EXPECT_EQ(DocPointer(), document);  // the very document, nothing copied
  EXPECT_EQ(editor.text(), text);
  EXPECT_TRUE(a->IsModified());
  EXPECT_EQ(editor.markersAtLine(4), 1u << kBreakpointMarker);
  EXPECT_EQ(editor.markersAtLine(6), 1u << kBookmarkMarker);
  EXPECT_EQ(editor.TopLine(), 30);
  EXPECT_EQ(editor.CaretLine(), 40);
  EXPECT_EQ(editor.CaretColumn(), 5);
  EXPECT_FALSE(editor.hasSelectedText());
  EXPECT_EQ(editor.DocumentName(), Path("a.php"));
  EXPECT_TRUE(editor.updatesEnabled());
  ASSERT_TRUE(editor.isUndoAvailable());
  editor.undo();
  EXPECT_EQ(editor.text().toUtf8(), Lines(100));
  EXPECT_FALSE(a->IsModified());
}

TEST_F(IDEFileTest, FirstShowingPlacesCaretAndTopLine) {
  const struct {
    int x, y, top;
    int caretLine, caretColumn, topLine;
  } cases[] = {
      {1, 1, 1, 1, 1, 1},      // a file opened anew
      {5, 40, 30, 40, 5, 30},  // reopened from the desktop
  };
  for (const auto& c : cases) {
    auto a = Open("a.php");
    a->SetCursorX(c.x);
    a->SetCursorY(c.y);
    a->SetTopLine(c.top);
    a->Attach(&editor);
    EXPECT_EQ(editor.TopLine(), c.topLine);
    EXPECT_EQ(editor.CaretLine(), c.caretLine);
    EXPECT_EQ(editor.CaretColumn(), c.caretColumn);
    // While shown the getters give the live values.
    editor.setCursorPosition(9, 2);
    EXPECT_EQ(a->CursorY(), 10);
    EXPECT_EQ(a->CursorX(), 3);
    a->Detach(&editor);
  }
}

TEST_F(IDEFileTest, NewFileIsModifiedOnceTypedIntoUntilSaved) {
  TIDEFile file;
  file.SetFileName("untitled1.php");
  file.SetIsNew(true);
  EXPECT_FALSE(file.IsModified());  // never shown, empty: nothing to save
  file.Attach(&editor);
  EXPECT_EQ(editor.length(), 0);
  EXPECT_EQ(editor.DocumentName(), "untitled1.php");
  EXPECT_FALSE(file.IsModified());
  editor.insert("<?php\n");
  EXPECT_TRUE(file.IsModified());
  const QString target = Path("index.php");
  file.SaveAs(target);
  EXPECT_FALSE(file.IsNew());
  EXPECT_FALSE(file.IsModified());
  EXPECT_EQ(file.FileName(), target);
  EXPECT_EQ(file.ShortName(), "index.php");
  EXPECT_EQ(file.DisplayName(), "index");
  EXPECT_EQ(editor.DocumentName(), target);
  EXPECT_EQ(ReadAll(target), "<?php\n");
}

TEST_F(IDEFileTest, ParkedFileSavedLaterWritesItsHeldText) {
  WriteAll(Path("crlf.php"), "<?php\r\necho 1;\r\n");
  auto a = Open("crlf.php");
  auto b = Open("b.php");
  a->Attach(&editor);
  editor.setCursorPosition(2, 0);
  editor.insert("echo 2;\r\n");
  a->Detach(&editor);
  b->Attach(&editor);

  a->Save();  // as Save all does, while b is shown
  EXPECT_EQ(ReadAll(Path("crlf.php")), "<?php\r\necho 1;\r\necho 2;\r\n");
  EXPECT_FALSE(a->IsModified());
  EXPECT_EQ(editor.text(), "<?php\r\necho 'b';\r\n");
  EXPECT_FALSE(b->IsModified());

  // Never shown: nothing is written, but the file is no longer new.
  TIDEFile never;
  never.SetFileName(Path("never.php"));
  never.SetIsNew(true);
  never.Save();
  EXPECT_FALSE(QFile::exists(Path("never.php")));
  EXPECT_FALSE(never.IsNew());
}

TEST_F(IDEFileTest, LineEndsAreKept) {
  const QByteArray cases[] = {"a\nb\n", "a\r\nb\r\n", "a\rb\r", "no end"};
  for (const QByteArray& text : cases) {
    WriteAll(Path("eol.php"), text);
    auto file = Open("eol.php");
    file->Attach(&editor);
    editor.SendScintilla(QsciScintillaBase::SCI_NEWLINE);  // typed at the start
    file->Save();
    file->Detach(&editor);
    const QByteArray eol = text.contains("\r\n") ? "\r\n" : text.contains('\r') ? "\r" : "\n";
    EXPECT_EQ(ReadAll(Path("eol.php")), eol + text) << text.toStdString();
  }
}

TEST_F(IDEFileTest, UnreadableFileAtFirstShowingLeavesTheEditorUsable) {
  ASSERT_TRUE(QDir().mkpath(Path("adir.php")));
  for (const QString& name : {QStringLiteral("vanished.php"), QStringLiteral("adir.php")}) {
    auto file = Open(name);
    EXPECT_EQ(ErrorOf([&] { file->Attach(&editor); }),
              "File '" + Path(name).toStdString() + "' cannot be opened for reading");
    EXPECT_TRUE(file->IsShown());
    EXPECT_TRUE(editor.updatesEnabled());  // the batched update was ended
    EXPECT_EQ(editor.length(), 0);
    EXPECT_FALSE(file->IsModified());
    EXPECT_EQ(editor.DocumentName(), Path(name));
    editor.insert("typed");
    EXPECT_TRUE(file->IsModified());
    file->Detach(&editor);
    file->Attach(&editor);
    EXPECT_EQ(editor.text(), "typed");
    file->Detach(&editor);
  }
}

// The empty text shown for a file that could not be read is never saved
// over the file; where no file stands any more (it vanished) it may be, and
// Save as writes where the user chose.
TEST_F(IDEFileTest, AFileThatCouldNotBeReadIsNotSavedOverWithTheTextShown) {
  const QByteArray kept = Lines(100);
  const struct {
    const char* name;
    bool exists;
    qint64 sizeLimit;
  } cases[] = {
      {"large.php", true, 100},  // over the size limit
      {"vanished.php", false, fileio::kNoLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) WriteAll(Path(c.name), kept);
    auto file = Open(c.name);
    file->SetSizeLimit(c.sizeLimit);
    EXPECT_NE(ErrorOf([&] { file->Attach(&editor); }), "(no error)");
    EXPECT_TRUE(file->IsUnread());
    editor.insert("typed");
    if (c.exists) {
      EXPECT_EQ(ErrorOf([&] { file->Save(); }),
                "Not saved: \"" + Path(c.name).toStdString() +
                    "\" could not be read, so the text shown is not its text. "
                    "Save it under a name of your choice.");
      EXPECT_EQ(ReadAll(Path(c.name)), kept);
      EXPECT_TRUE(file->IsModified());
      EXPECT_TRUE(file->IsUnread());
      // Under another name, then that name is the file's: it saves there.
      file->SaveAs(Path("elsewhere.php"));
      EXPECT_FALSE(file->IsUnread());
      editor.insert("more ");
      file->Save();
      EXPECT_EQ(ReadAll(Path("elsewhere.php")), "more typed");
      EXPECT_EQ(ReadAll(Path(c.name)), kept);
      // Chosen by the user, the unread file's own name is written too.
      auto again = Open(c.name);
      file->Detach(&editor);
      again->SetSizeLimit(c.sizeLimit);
      EXPECT_NE(ErrorOf([&] { again->Attach(&editor); }), "(no error)");
      editor.insert("chosen");
      again->SaveAs(Path(c.name));
      EXPECT_EQ(ReadAll(Path(c.name)), "chosen");
      again->Detach(&editor);
    } else {
      file->Save();
      EXPECT_EQ(ReadAll(Path(c.name)), "typed");
      file->Detach(&editor);
    }
  }
  // Read at last, after a reload while parked: saved as any file is.
  WriteAll(Path("later.php"), kept);
  auto later = Open("later.php");
  later->SetSizeLimit(100);
  EXPECT_NE(ErrorOf([&] { later->Attach(&editor); }), "(no error)");
  later->Detach(&editor);
  later->SetSizeLimit(fileio::kNoLimit);
  later->Reload();
  later->Attach(&editor);
  EXPECT_FALSE(later->IsUnread());
  editor.insert("// ");
  later->Save();
  EXPECT_EQ(ReadAll(Path("later.php")), "// " + kept);
  later->Detach(&editor);
}

TEST_F(IDEFileTest, FailedSaveKeepsBufferModifiedAndOldFileWhole) {
  const QByteArray big(8000, 'x');
  auto shown = Open("a.php");
  shown->Attach(&editor);
  editor.insertAt(QString::fromLatin1(big), 0, 0);
  auto parked = Open("b.php");
  shown->Detach(&editor);
  parked->Attach(&editor);
  editor.insert(QString::fromLatin1(big));
  parked->Detach(&editor);
  shown->Attach(&editor);

  std::string shownError, parkedError;
  WithFileSizeLimit([&] {
    shownError = ErrorOf([&] { shown->Save(); });
    parkedError = ErrorOf([&] { parked->Save(); });
  });
  EXPECT_NE(shownError, "(no error)");
  EXPECT_NE(parkedError, "(no error)");
  EXPECT_TRUE(shown->IsModified());
  EXPECT_TRUE(parked->IsModified());
  EXPECT_EQ(ReadAll(Path("a.php")), Lines(100));
  EXPECT_EQ(ReadAll(Path("b.php")), "<?php\r\necho 'b';\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.php", "b.php"}));
}

TEST_F(IDEFileTest, FailedSaveAsKeepsNameAndNewness) {
  TIDEFile file;
  file.SetFileName("untitled1.php");
  file.SetIsNew(true);
  file.Attach(&editor);
  editor.insert("x");
  ASSERT_TRUE(QDir().mkpath(Path("taken.php")));
  for (const QString& target : {Path("taken.php"), Path("missing/x.php")}) {
    EXPECT_THROW(file.SaveAs(target), std::runtime_error);
    EXPECT_EQ(file.FileName(), "untitled1.php");
    EXPECT_TRUE(file.IsNew());
    EXPECT_TRUE(file.IsModified());
  }
  TIDEFile unnamed;
  EXPECT_EQ(ErrorOf([&] { unnamed.Save(); }), "Filename not set");
}

TEST_F(IDEFileTest, AssertionsOnWrongHandOver) {
  auto a = Open("a.php");
  a->Attach(&editor);
  EXPECT_THROW(a->Attach(&editor), std::logic_error);  // would reload and lose edits
  a->Detach(&editor);
  EXPECT_EQ(ErrorOf([&] { a->Detach(&editor); }), "Storing a TextStore while already holding");
  auto never = Open("b.php");
  EXPECT_THROW(never->Detach(&editor), std::logic_error);  // would take another file's store
}

TEST_F(IDEFileTest, FreedWhileShownLeavesTheStoreInTheEditor) {
  auto a = Open("a.php");
  a->Attach(&editor);
  a.reset();
  EXPECT_EQ(editor.text().toUtf8(), Lines(100));
  auto b = Open("b.php");
  b->Attach(&editor);  // the editor drops nothing it should not
  EXPECT_EQ(editor.text(), "<?php\r\necho 'b';\r\n");
}

TEST(IDEFileNamesTest, ShortAndDisplayNames) {
  const struct {
    const char* path;
    const char* shortName;
    const char* displayName;
  } cases[] = {
      {"/www/shop/cart.php", "cart.php", "cart"},
      {"untitled1.php", "untitled1.php", "untitled1"},
      {"/www/archive.tar.gz", "archive.tar.gz", "archive.tar"},
      {"/www/Makefile", "Makefile", "Makefile"},
      {"/www/v1.2/readme", "readme", "readme"},
  };
  for (const auto& c : cases) {
    TIDEFile file;
    file.SetFileName(c.path);
    EXPECT_EQ(file.ShortName(), c.shortName);
    EXPECT_EQ(file.DisplayName(), c.displayName);
  }
}

TEST(IDEFileListTest, Finders) {
  TProject project;
  TProjectFile* entry = project.Files().Add("/www/a.php");
  TProjectFile* other = project.Files().Add("/www/b.php");
  TIDEFileList list;
  auto make = [&](const QString& name) {
    auto file = std::make_unique<TIDEFile>();
    file->SetFileName(name);
    return list.Add(std::move(file));
  };
  TIDEFile* lower = make("/www/a.php");
  TIDEFile* untitled = make("untitled1.php");
  TIDEFile* same = make("/www/A.php");
  lower->SetProjectFile(entry);
  same->SetProjectFile(entry);

  EXPECT_EQ(list.FindByFileName("/www/a.php"), lower);
  EXPECT_EQ(list.FindByFileName("/WWW/A.PHP"), nullptr);
  EXPECT_EQ(list.FindByFileName("/www/A.php"), same);
  EXPECT_EQ(list.FindByDisplayName("Untitled1"), untitled);
  EXPECT_EQ(list.FindByDisplayName("untitled1.php"), nullptr);
  EXPECT_EQ(list.FindByDisplayName("A"), lower);
  EXPECT_EQ(list.FindByProjectFile(entry), lower);
  EXPECT_EQ(list.FindByProjectFile(other), nullptr);
  EXPECT_EQ(list.FindByProjectFile(nullptr), nullptr);
  EXPECT_TRUE(lower->InProject());
  EXPECT_FALSE(untitled->InProject());

  // Freeing the entry clears the links to it: a later entry at the same
  // address is not mistaken for it.
  project.RemoveFile(entry);
  EXPECT_EQ(lower->ProjectFile(), nullptr);
  EXPECT_FALSE(same->InProject());
  EXPECT_EQ(list.FindByProjectFile(project.Files().Add("/www/c.php")), nullptr);

  EXPECT_TRUE(list.AnyModified() == false);
  untitled->SetIsNew(true);
  EXPECT_FALSE(list.AnyModified());  // a new file never typed into
  EXPECT_TRUE(list.Remove(untitled));
  EXPECT_FALSE(list.AnyModified());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.Items(2), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Identities are given once: a file added after others were removed or the
// list cleared is never taken for one of them.
TEST(IDEFileListTest, EachFileJoiningGetsAnIdentityNeverGivenBefore) {
  TIDEFileList list;
  EXPECT_FALSE(TIDEFile().Id());  // not in a list yet
  QList<TFileId> given;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) given << list.Add(std::make_unique<TIDEFile>())->Id();
    const TFileId removed = list.Items(1)->Id();
    list.Delete(1);
    EXPECT_EQ(list.Find(removed), nullptr);
    EXPECT_EQ(list.Find(list.Items(0)->Id()), list.Items(0));
    if (round == 1) list.Clear();
  }
  QSet<std::uint64_t> values;
  for (const TFileId id : given) {
    EXPECT_TRUE(id);
    values.insert(id.Value);
  }
  EXPECT_EQ(values.size(), given.size());
  EXPECT_EQ(list.Find(TFileId{}), nullptr);
}

}  // namespace

// QScintilla frees a parked document through some live editor; with none
// left it used to crash.
TEST(IDEFileLifetime, ParkedFileOutlivesEveryEditor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QTemporaryDir dir;
  const QString path = dir.filePath("a.php");
  WriteAll(path, Lines(3));
  EXPECT_EXIT(
      {
        auto* editor = new TSyntaxMemo;
        auto* file = new TIDEFile;
        file->SetFileName(path);
        file->Attach(editor);
        editor->insert("typed ");
        file->Detach(editor);
        delete editor;
        delete file;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
