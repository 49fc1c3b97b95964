// What a name leads to on disk, how a change is told, and when a write goes
// through a symbolic link.
#include "FileIO.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace fileio {
void PrintTo(DiskChange change, std::ostream* os) { *os << "DiskChange " << int(change); }
}  // namespace fileio

namespace {

using fileio::DiskChange;
using fileio::FileIdentity;

QByteArray Read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }

// A regular file as Identify gives it, in a folder (1, 1).
FileIdentity File(quint64 inode, qint64 size = 10, qint64 time = 100) {
  FileIdentity id;
  id.Exists = id.IsRegular = true;
  id.Device = 1;
  id.Inode = inode;
  id.Size = size;
  id.ModifiedNs = time;
  id.FolderKnown = true;
  id.FolderDevice = 1;
  id.FolderInode = 1;
  return id;
}
FileIdentity Link(FileIdentity target, const QString& to) {
  target.IsLink = true;
  target.LinkTarget = to;
  if (target.Exists) target.RealPath = "/real/" + to;
  return target;
}
FileIdentity Missing() {
  FileIdentity id;
  id.FolderKnown = true;
  id.FolderDevice = 1;
  id.FolderInode = 1;
  return id;
}

TEST(FileIdentityTest, EveryChangeIsToldForWhatItIs) {
  FileIdentity otherFolder = File(7);
  otherFolder.FolderInode = 2;
  FileIdentity fifo = File(7);
  fifo.IsRegular = false;
  FileIdentity folderGone;
  FileIdentity dangling = Link(Missing(), "/nowhere");
  const struct {
    const char* what;
    FileIdentity remembered, now;
    DiskChange change;
  } cases[] = {
      {"untouched", File(7), File(7), DiskChange::None},
      {"written in place, longer", File(7), File(7, 11), DiskChange::Written},
      {"written in place, same size", File(7), File(7, 10, 101), DiskChange::Written},
      {"renamed over by another editor", File(7), File(8), DiskChange::Replaced},
      {"deleted", File(7), Missing(), DiskChange::Deleted},
      {"deleted with its folder", File(7), folderGone, DiskChange::Deleted},
      {"still deleted", Missing(), Missing(), DiskChange::None},
      {"came back", Missing(), File(9), DiskChange::Replaced},
      {"a link swapped in", File(7), Link(File(50), "/root/secret"), DiskChange::BecameLink},
      {"a link to the very file swapped in", File(7), Link(File(7), "x.php"), DiskChange::BecameLink},
      {"a dangling link swapped in", File(7), dangling, DiskChange::BecameLink},
      {"a link kept", Link(File(7), "a"), Link(File(7), "a"), DiskChange::None},
      {"a link turned elsewhere", Link(File(7), "a"), Link(File(8), "b"), DiskChange::LinkRetargeted},
      {"the file a link names saved anew", Link(File(7), "a"), Link(File(8), "a"), DiskChange::Replaced},
      {"the file a link names written", Link(File(7), "a"), Link(File(7, 20), "a"), DiskChange::Written},
      {"a link turned to nowhere", Link(File(7), "a"), dangling, DiskChange::LinkRetargeted},
      {"a link replaced by a file", Link(File(7), "a"), File(8), DiskChange::Replaced},
      {"another folder under the name", File(7), otherFolder, DiskChange::FolderReplaced},
      {"a FIFO in its place", File(7), fifo, DiskChange::NotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fileio::Compare(c.remembered, c.now), c.change);
  }
  for (DiskChange change : {DiskChange::BecameLink, DiskChange::LinkRetargeted, DiskChange::FolderReplaced})
    EXPECT_TRUE(fileio::LeadsElsewhere(change));
  for (DiskChange change : {DiskChange::None, DiskChange::Written, DiskChange::Replaced, DiskChange::Deleted})
    EXPECT_FALSE(fileio::LeadsElsewhere(change));
}

TEST(FileIdentityTest, IdentifyTellsLinksTheirTargetsAndTheFolder) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a.php"), link = dir.filePath("l.php");
  Write(file, "<?php\n");
  ASSERT_TRUE(QFile::link("a.php", link));
  const FileIdentity plain = fileio::Identify(file), linked = fileio::Identify(link);
  EXPECT_TRUE(plain.Exists && plain.IsRegular && !plain.IsLink);
  EXPECT_EQ(plain.Size, 6);
  EXPECT_TRUE(linked.IsLink);
  EXPECT_EQ(linked.LinkTarget, "a.php");
  EXPECT_EQ(linked.Inode, plain.Inode);
  EXPECT_TRUE(plain.FolderKnown);
  EXPECT_EQ(plain.FolderInode, linked.FolderInode);
  EXPECT_FALSE(fileio::Identify(dir.filePath("none")).Exists);
}

TEST(FileIdentityTest, TheIdentityOfAWriteIsWhatTheNameLeadsToAfterIt) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a.php");
  Write(file, "old");
  const fileio::WriteResult result = fileio::WriteFile(file, "new text", {});
  ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
  EXPECT_EQ(fileio::Compare(result.Written, fileio::Identify(file)), DiskChange::None);
  EXPECT_EQ(result.Written.Size, 8);
  Write(file, "another program");
  EXPECT_EQ(fileio::Compare(result.Written, fileio::Identify(file)), DiskChange::Written);
}

// Links at the name of a write: a folder of this user's own, and one that
// any user can write (as a project folder of another user is to root).
TEST(FileIdentityTest, ALinkIsWrittenThroughOnlyWhereNobodyElseCouldHaveMadeIt) {
  enum Folder { Own, Shared };
  enum Expect { ReadNothing, ReadThroughTheLink, ReadTheFileBefore };
  const struct {
    const char* what;
    Folder folder;
    Expect expect;
    bool replaceLink;
    bool throughLink;  // the target gets the bytes and the link stays
    bool refused;
  } cases[] = {
      {"own folder, nothing read", Own, ReadNothing, true, true, false},
      {"shared folder, nothing read", Shared, ReadNothing, true, false, false},
      {"shared folder, nothing read, no replacing", Shared, ReadNothing, false, false, true},
      {"read through the link", Shared, ReadThroughTheLink, false, true, false},
      {"a link swapped in for the file read", Own, ReadTheFileBefore, true, false, false},
      {"a link swapped in, no replacing", Own, ReadTheFileBefore, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.filePath("project"), secret = dir.filePath("secret");
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.folder == Shared) {
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    const QString name = folder + "/index.php";
    Write(secret, "secret\n");
    FileIdentity expected;
    if (c.expect == ReadTheFileBefore) {
      Write(name, "<?php\n");
      expected = fileio::Identify(name);
      ASSERT_TRUE(QFile::remove(name));
    }
    ASSERT_TRUE(QFile::link(secret, name));
    if (c.expect == ReadThroughTheLink) expected = fileio::Identify(name);
    fileio::WriteOptions options;
    if (c.expect != ReadNothing) options.Expected = &expected;
    options.ReplaceLink = c.replaceLink;
    const fileio::WriteResult result = fileio::WriteFile(name, "typed\n", options);
    EXPECT_EQ(result.Ok(), !c.refused) << result.Error.toStdString();
    if (c.refused) {
      EXPECT_EQ(result.Error, "it is a symbolic link to " + secret);
      EXPECT_TRUE(IsLink(name));
      EXPECT_EQ(Read(secret), "secret\n");
      continue;
    }
    EXPECT_EQ(Read(name), "typed\n");
    EXPECT_EQ(IsLink(name), c.throughLink);
    EXPECT_EQ(Read(secret), c.throughLink ? "typed\n" : "secret\n");
    EXPECT_EQ(result.Written.IsLink, c.throughLink);
    EXPECT_EQ(fileio::Compare(result.Written, fileio::Identify(name)), DiskChange::None);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
              1);  // no temporary left
  }
}

TEST(FileIdentityTest, ALinkReadThroughThatNowLeadsElsewhereIsNotFollowed) {
  QTemporaryDir dir;
  const QString name = dir.filePath("index.php"), mine = dir.filePath("mine.php"),
                other = dir.filePath("other");
  Write(mine, "mine\n");
  Write(other, "other\n");
  ASSERT_TRUE(QFile::link(mine, name));
  const FileIdentity expected = fileio::Identify(name);
  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(QFile::link(other, name));
  fileio::WriteOptions options;
  options.Expected = &expected;
  options.ReplaceLink = false;
  EXPECT_FALSE(fileio::WriteFile(name, "typed\n", options).Ok());
  EXPECT_EQ(Read(other), "other\n");
  EXPECT_EQ(Read(mine), "mine\n");
}

TEST(FileIdentityTest, ADanglingLinkInASharedFolderMakesNoFileWhereItPoints) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("project"), target = dir.filePath("made-by-the-link");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
  ASSERT_TRUE(QFile::link(target, folder + "/Kestrin.dsk"));
  EXPECT_EQ(fileio::WriteFileAtomically(folder + "/Kestrin.dsk", "[Desktop]\n"), "");
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(IsLink(folder + "/Kestrin.dsk"));
  EXPECT_EQ(Read(folder + "/Kestrin.dsk"), "[Desktop]\n");
}

TEST(FileIdentityTest, ANameThatIsNoFileIsRefused) {
  QTemporaryDir dir;
  for (const QString& name : {dir.path() + "/", dir.path() + "/.", dir.path() + "/.."})
    EXPECT_EQ(fileio::WriteFileAtomically(name, "x"), "not a regular file") << name.toStdString();
  EXPECT_FALSE(fileio::WriteFileAtomically(dir.filePath("no/such/folder/a.php"), "x").isEmpty());
}

}  // namespace
