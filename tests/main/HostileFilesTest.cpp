// The main window under hostile files and failing disks: binary bytes that
// must survive a save, a file-size limit, hard links and other owners,
// settings that name a FIFO or a device.
#include <QAction>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "Splash.h"
#include "ToolWindows.h"

namespace {

class HostileFilesTest : public MainWindowTest {
 protected:
  TfrmMain& w() { return *window; }

  // Opens path, types text at the caret (top of the file) and saves through
  // the Save action; returns the error boxes shown.
  QStringList TypeAndSave(const QString& path, const QString& text) {
    w().OpenFile(path, true);
    Type(text);
    TfrmMain::Guard([&] { w().RunAction(w().atnSave); });
    return dialogs.Texts("Error");
  }
};

// Lowers the soft file-size limit for the scope of a test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// A literal with its NULs.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}

// A small file system of its own at path for the scope of a test (needs
// root and the right to mount: otherwise not Mounted()).
class SmallDisk {
 public:
  explicit SmallDisk(const QString& path) : path_(QFile::encodeName(path)) {
    QDir().mkpath(path);
    mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(path_.constData());
  }
  bool Mounted() const { return mounted_; }

 private:
  QByteArray path_;
  bool mounted_ = false;
};

struct stat StatOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

TEST_F(HostileFilesTest, EveryByteOfABinaryOrNonUtf8FileComesBackOnSave) {
  const QByteArray halted = "<?php\necho 1;\n__halt_compiler();" + Bytes("\x00\x01\xff\xfe\x00tail\x80\n");
  const QByteArray utf16 = Bytes("\xff\xfe<\x00?\x00p\x00h\x00p\x00\n\x00");
  const QByteArray latin1 = "<?php echo 'caf\xe9 \xe0 la cr\xe8me';\r\n";
  for (const QByteArray& bytes : {halted, utf16, latin1}) {
    Start();
    const QString path = WriteFile("bin.php", bytes);
    EXPECT_TRUE(TypeAndSave(path, QStringLiteral("x")).isEmpty());
    EXPECT_EQ(ReadFile(path), "x" + bytes);
    EXPECT_EQ(w().memMain->length(), bytes.size() + 1);
  }
}

TEST_F(HostileFilesTest, SaveBeyondTheFileSizeLimitReportsItAndKeepsTheBuffer) {
  Start();
  const QString path = WriteFile("big.php", "<?php\n");
  const QString typed = QString(20000, u'a');
  QStringList errors;
  {
    FileSizeLimit limit(4096);
    errors = TypeAndSave(path, typed);
  }
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(path) && errors[0].contains("File too large")) << errors[0].toStdString();
  EXPECT_TRUE(w().memMain->isModified());
  EXPECT_EQ(ReadFile(path), "<?php\n");
  // Once the limit is gone the same buffer saves.
  TfrmMain::Guard([&] { w().RunAction(w().atnSave); });
  EXPECT_EQ(ReadFile(path), (typed + "<?php\n").toUtf8());
  EXPECT_FALSE(w().memMain->isModified());
}

TEST_F(HostileFilesTest, SaveKeepsOwnerGroupModeAndHardLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  const QString path = WriteFile("owned.php", "<?php\n");
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1234, 1234), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const QString linked = WriteFile("linked.php", "<?php // one\n");
  const QString other = Path("other-name.php");
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(other).constData()), 0);
  Start();
  EXPECT_TRUE(TypeAndSave(path, QStringLiteral("x")).isEmpty());
  const struct stat owned = StatOf(path);
  EXPECT_EQ(owned.st_uid, 1234u);
  EXPECT_EQ(owned.st_gid, 1234u);
  EXPECT_EQ(owned.st_mode & 07777, 0640u);

  const ino_t inode = StatOf(linked).st_ino;
  EXPECT_TRUE(TypeAndSave(linked, QStringLiteral("y")).isEmpty());
  EXPECT_EQ(ReadFile(other), "y<?php // one\n");
  EXPECT_EQ(StatOf(linked).st_ino, inode);
  EXPECT_EQ(StatOf(linked).st_nlink, 2u);
  // A shorter text leaves nothing of the longer one behind.
  w().memMain->selectAll();
  Type(QStringLiteral("z"));
  TfrmMain::Guard([&] { w().RunAction(w().atnSave); });
  EXPECT_EQ(ReadFile(other), "z");
}

TEST_F(HostileFilesTest, HardLinkedFileWithoutRoomIsLeftWhole) {
  const QString linked = WriteFile("linked.php", "<?php // one\n");
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(Path("b.php")).constData()), 0);
  Start();
  QStringList errors;
  {
    FileSizeLimit limit(4096);
    errors = TypeAndSave(linked, QString(20000, u'a'));
  }
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("File too large")) << errors[0].toStdString();
  EXPECT_EQ(ReadFile(linked), "<?php // one\n");
  EXPECT_TRUE(w().memMain->isModified());
}

TEST_F(HostileFilesTest, AFullDiskIsReportedWithTheSystemsReason) {
  SmallDisk disk(Path("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const QString plain = WriteFile("disk/plain.php", "<?php // plain\n");
  const QString linked = WriteFile("disk/linked.php", "<?php // linked\n");
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(Path("disk/b.php")).constData()),
            0);
  for (const QString& path : {plain, linked}) {
    SCOPED_TRACE(path.toStdString());
    dialogs.Log.clear();
    Start();
    const QByteArray before = ReadFile(path);
    const QStringList errors = TypeAndSave(path, QString(200000, u'a'));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("No space left on device")) << errors[0].toStdString();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(w().memMain->isModified());
    EXPECT_EQ(QDir(Path("disk")).entryList(QDir::Files).size(), 3);  // no temporary file left
    window.reset();
  }
}

TEST_F(HostileFilesTest, SettingsNamingAFifoOrADeviceAreRefusedAtStartUp) {
  const QString fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    const char* section;
    const char* key;
    QString value;
    QString error;
  } cases[] = {
      {"Paths", "FuncList", fifo, "Cannot read file '" + fifo + "': not a regular file"},
      {"Paths", "FuncList", "/dev/zero", "Cannot read file '/dev/zero': not a regular file"},
      {"Preferences", "EditorProfile", fifo, "Cannot open file " + fifo},
      {"Preferences", "EditorProfile", "/dev/zero", "Cannot open file /dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString() + " as " + c.key);
    const QByteArray ini = ReadFile(Ini());
    WriteSetting(c.section, c.key, c.value);
    dialogs.Log.clear();
    Start();
    EXPECT_EQ(dialogs.Texts("Error"), QStringList{c.error});
    window.reset();
    WriteFile("Kestrin.ini", ini);
  }
}

TEST_F(HostileFilesTest, AnOversizedFunctionListIsRefusedWithItsSize) {
  QFile big(Path("huge-funclist.txt"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(qint64(65) << 20));  // sparse: costs no disk
  big.close();
  WriteSetting("Paths", "FuncList", big.fileName());
  Start();
  EXPECT_EQ(dialogs.Texts("Error"),
            QStringList{"Cannot read file '" + big.fileName() + "': larger than 64 MB"});
}

// A file larger than [Preferences] FileSizeLimit (megabytes; 1024 when
// not set) is refused with its reason, whatever it claims; one within it
// opens whole.
TEST_F(HostileFilesTest, AFileOverTheSizeLimitIsRefusedWithTheLimit) {
  const struct {
    const char* setting;  // nullptr: empty
    qint64 size;
    const char* refusal;  // nullptr: opens
  } cases[] = {
      {"2", (qint64(2) << 20) + 1, "larger than 2 MB"},
      {"2", qint64(2) << 20, nullptr},
      {nullptr, (qint64(1024) << 20) + 1, "larger than 1 GB"},
      {"nonsense", (qint64(1024) << 20) + 1, "larger than 1 GB"},
  };
  for (const auto& c : cases) {
    WriteSetting("Preferences", "FileSizeLimit", c.setting ? c.setting : "");
    Start();
    QFile file(Path("big.php"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(c.size));  // sparse: costs no disk
    file.close();
    const qsizetype before = dialogs.Texts("Error").size();
    TfrmMain::Guard([&] { w().OpenFile(file.fileName(), true); });
    const QStringList errors = dialogs.Texts("Error").mid(before);
    if (c.refusal) {
      EXPECT_EQ(errors,
                QStringList{"File '" + file.fileName() + "' cannot be opened for reading: " + c.refusal})
          << c.size;
    } else {
      EXPECT_TRUE(errors.isEmpty()) << c.size;
      EXPECT_EQ(w().memMain->Document().ByteLength(), c.size);
    }
    window.reset();
  }
}

// Desktop values beyond what a screen, a file or a path holds are brought
// within bounds where they are read: the start-up stays quick and small.
TEST_F(HostileFilesTest, DesktopValuesBeyondAnyScreenFileOrPathAreBounded) {
  const QString a = WriteFile("a.php", "<?php\n$a = 1;\n");
  const QString missing = Path(QString(3000, u'n') + "/x.php");
  WriteFile("p.dsk", QStringLiteral("[Desktop]\nLeft=-2147483648\nTop=2147483647\n"
                                    "Width=2147483647\nHeight=2147483647\nModuleCount=3\nCurrentModule=0\n"
                                    "[DeskModule0]\nFileName=%1\nCursorX=2147483647\nCursorY=-2147483648\n"
                                    "TopLine=2147483647\n"
                                    "[DeskModule1]\nFileName=%2\n"
                                    "[DeskModule2]\nFileName=/%3\n")
                         .arg(a, missing, QString(1 << 20, u'x'))
                         .toUtf8());
  dialogs.Answers = {TMsgButton::Yes};
  TfrmMain& w = Start({WriteProject("p.phj", {a})});
  EXPECT_EQ(TabCaptions(), QStringList{"a.php"});
  EXPECT_EQ(w.memMain->CaretLine(), 1);
  EXPECT_EQ(w.memMain->CaretColumn(), 6);  // the end of "<?php"
  const QRect screen = w.screen()->availableGeometry();
  EXPECT_LE(w.width(), screen.width());
  EXPECT_LE(w.height(), screen.height());
  // The name that is no path is left out; the long missing one is asked
  // about, elided.
  ASSERT_EQ(dialogs.Kinds(), QStringList{"Confirm"});
  const QString question = dialogs.Log[0].Text;
  EXPECT_LT(question.size(), 300);
  EXPECT_TRUE(question.startsWith("Could not open \"" + missing.left(50))) << question.toStdString();
  EXPECT_TRUE(question.endsWith("nnn/x.php\".  Continue loading files?")) << question.toStdString();
}

// The error box of a start-up step is the window on top: the splash, which
// stays on top of everything, closes before the box shows, so the start-up
// never looks frozen behind it. Real message boxes here.
TEST_F(HostileFilesTest, AStartUpErrorShowsAboveTheSplash) {
  const QString fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const char* key : {"FuncList", "EditorProfile"}) {
    SCOPED_TRACE(key);
    const QByteArray ini = ReadFile(Ini());
    WriteSetting(QString(key) == "FuncList" ? "Paths" : "Preferences", key, fifo);
    TIDEDialogs* scripted = SetIDEDialogs(nullptr);
    ShowStartupSplash();
    ASSERT_TRUE(SplashWindow);
    QString shown;
    bool splashUp = true;
    // Runs in the box's own event loop, once it is up.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      splashUp = SplashWindow && SplashWindow->isVisible();
      box->done(0);
    });
    Start();
    SetIDEDialogs(scripted);
    EXPECT_TRUE(shown.contains(fifo)) << shown.toStdString();
    EXPECT_FALSE(splashUp);
    CloseStartupSplash();
    window.reset();
    WriteFile("Kestrin.ini", ini);
  }
}

// Sizes of two billion pixels for the main window, its dock panels and a
// tool window: each is made no larger than the screens, so the start-up
// costs what a screen-sized window costs.
TEST_F(HostileFilesTest, StoredSizesAreBroughtToTheScreens) {
  WriteFile("p.dsk",
            "[Desktop]\nLeft=0\nTop=0\nWidth=2147483647\nHeight=2147483647\n"
            "LeftPanelSize=2147483647\nRightPanelSize=2147483647\nBottomPanelSize=2147483647\n"
            "[MessagesWindow]\nLeft=0\nTop=0\nWidth=2147483647\nHeight=2147483647\n"
            "LRDockWidth=2147483647\nTBDockHeight=2147483647\nDockable=1\nVisible=1\n");
  TfrmMain& w = Start({WriteProject("p.phj", {})});
  const QRect screen = w.screen()->availableGeometry();
  EXPECT_LE(w.width(), screen.width());
  EXPECT_LE(w.height(), screen.height());
  EXPECT_LE(w.Desktop()->LeftPanelSize, screen.width());
  EXPECT_LE(w.Desktop()->RightPanelSize, screen.width());
  EXPECT_LE(w.Desktop()->BottomPanelSize, screen.height());
  TDockableFormBase* messages = w.ToolWindows().Messages();
  ASSERT_TRUE(messages);
  // A floating window comes once the main window is on the screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages->isVisible(); }));
  EXPECT_LE(messages->width(), screen.width());
  EXPECT_LE(messages->height(), screen.height());
  EXPECT_LE(messages->LRDockWidth(), screen.width());
  EXPECT_LE(messages->TBDockHeight(), screen.height());
}

}  // namespace
