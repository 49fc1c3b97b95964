// Private-profile INI files: "Kestrin.ini", ".phj" and ".dsk".
//
// Sections in square brackets, "key=value" lines; section and key names are
// compared without regard to case. Integers are written in decimal and read
// in decimal or with a leading "0x"; booleans are written "1"/"0" and read as
// any non-zero integer. A missing or unparsable key yields the caller's
// default. Every section, key, comment and blank line that a write does not
// touch stays in place, in order.
//
// Direct mode (the default): every call opens the file, reads or changes one
// key, and closes it again; each write replaces the file atomically.
// Buffered mode: the file is parsed once at construction; reads come from
// memory, writes change memory until Flush() replaces the file atomically.
// Nothing is written on destruction without Flush().
//
// An existing file that cannot be read reads as empty, but is never written
// over: writing to it (Flush in Buffered mode) throws "Unable to write to".
// Names and values that would break the line structure (a line break in a
// value, "=" in a key, "]" in a section name) are refused the same way,
// before the file is touched.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniFile {
 public:
  enum Mode { Direct, Buffered };

  explicit TIniFile(const QString& fileName, Mode mode = Direct);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  QString FileName() const;

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  bool ValueExists(const QString& section, const QString& key) const;
  bool SectionExists(const QString& section) const;
  // The keys of a section and their values, in file order, from one read.
  QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;
  // The names of the sections, in file order, each name once (as first
  // spelled), from one read.
  QStringList ReadSections() const;

  // A write that fails throws std::runtime_error "Unable to write to <path>"
  // and leaves the file as it was.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void DeleteKey(const QString& section, const QString& key);
  void EraseSection(const QString& section);

  // Buffered mode: drops everything held (the file is then written empty
  // plus what follows). Direct mode: replaces the file with an empty one.
  void Clear();
  // Buffered mode: replaces the file atomically with what is held.
  // Direct mode: nothing to do.
  void Flush();

  // Parses an integer as the store reads it; false when it is no number.
  static bool ParseInteger(const QString& text, int& value);

 private:
  struct Data;
  Data* d;
};
