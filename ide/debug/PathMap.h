// Path mappings: where the files a server runs are on this machine. Code
// that runs in a container, a virtual machine or on a server knows its
// files by the server's paths (/srv/app/index.php); the user edits them in
// a local folder (/home/ada/shop/index.php). Each mapping pairs a server
// path prefix with a local folder, and the debugger applies them both ways:
// the breakpoints go out with the server's paths, the stops, frames and
// errors come in as local files.
//
// The rules:
// - A prefix covers a path when it is the path or one of its folders, by
//   whole names: /srv/app covers /srv/app/index.php, not /srv/apple/x.php.
//   A trailing separator on either side changes nothing, and "/" covers
//   every absolute path.
// - Of the mappings that cover a path the one with the longest prefix wins,
//   in both directions.
// - A server path with a drive letter or a backslash (C:\inetpub\app) is
//   a Windows path: compared without letter case, with "\" and "/" the
//   same; the local rest comes with "/", the server's rest with "\".
//   Other server paths and every local path are compared exactly.
// - A local path that no mapping covers as written is tried again by its
//   real path (symbolic links resolved) against the mappings' real folders,
//   so a project opened through a link maps as its target does.
// - A path that no mapping covers stays as it is.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TPathMapping {
  QString ServerPath;  // a prefix of the server's paths
  QString LocalPath;   // the local folder it stands for
  bool operator==(const TPathMapping&) const = default;
};

class TPathMap {
 public:
  TPathMap() = default;
  // Mappings with an empty side are left out.
  explicit TPathMap(const QList<TPathMapping>& mappings);

  const QList<TPathMapping>& Mappings() const { return mappings_; }
  bool IsEmpty() const { return mappings_.isEmpty(); }

  // True when a mapping covers the server path.
  bool CoversServerPath(const QString& serverPath) const;
  // The local file of a server path; the path itself when none covers it.
  QString ToLocal(const QString& serverPath) const;
  // The server's path of a local file; the path itself when none covers it.
  QString ToServer(const QString& localPath) const;

  // True for a Windows path: a drive letter and colon first, or a backslash.
  static bool IsWindowsPath(const QString& path);

  // A mapping for a server path that none covers, from what the IDE knows:
  // of the local files, the one that shares the longest tail of names with
  // the server path (at least the file name), and the folders above the
  // shared tail on each side (/srv/app/src/a.php and /home/ada/shop/src/a.php
  // give /srv/app => /home/ada/shop). nullopt when no local file has the
  // server path's file name.
  static std::optional<TPathMapping> Suggest(const QString& serverPath, const QStringList& localFiles);

 private:
  QList<TPathMapping> mappings_;
};
