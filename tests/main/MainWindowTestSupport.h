// A main window started on a temporary settings file, with scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

#include "IDEDesktop.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "SyntaxMemo.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(TFileId file, std::ostream* os) { *os << "file #" << file.Value; }

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    // Desktop files of the empty project and settings of the user stay in
    // this test's own directory.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg-data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg-config")).toUtf8());
    // A small function list of its own.
    WriteSetting(
        "Paths", "FuncList",
        WriteFile("funclist.txt",
                  "int strlen(string str)\r\nstring substr(string str, int start [, int length])\r\n"));
  }

  QString Ini() const { return dir.filePath(QStringLiteral("Kestrin.ini")); }
  QString Path(const QString& name) const { return dir.filePath(name); }

  void WriteSetting(const QString& section, const QString& key, const QString& value) {
    TIniFile(Ini()).WriteString(section, key, value);
  }
  QString ReadIni(const QString& section, const QString& key) const {
    return TIniFile(Ini()).ReadString(section, key, QStringLiteral("<absent>"));
  }

  QString WriteFile(const QString& name, const QByteArray& text) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }
  static QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
  }

  // A project file with these entries.
  QString WriteProject(const QString& name, const QStringList& files) {
    QString text = QStringLiteral("[Project]\nDescription=x\nFileCount=%1\n[Files]\n").arg(files.size());
    for (int i = 0; i < files.size(); ++i) text += QStringLiteral("File%1=%2\n").arg(i).arg(files[i]);
    return WriteFile(name, text.toUtf8());
  }

  // Makes the window (FormCreate); `show` runs FormShow.
  TfrmMain& Create(const QStringList& arguments = {}) {
    window = std::make_unique<TfrmMain>(TMainWindowOptions{Ini(), arguments});
    return *window;
  }
  TfrmMain& Start(const QStringList& arguments = {}) {
    Create(arguments);
    window->show();
    return *window;
  }

  // Delivers the editor's pending change notification.
  void Settle() {
    QCoreApplication::processEvents();
    window->FlushEditorChange();
  }

  // Types text at the caret as the user does.
  void Type(const QString& text) {
    window->memMain->replaceSelectedText(text);
    Settle();
  }

  QStringList TabCaptions() const {
    QStringList result;
    for (int i = 0; i < window->TabCount(); ++i) result << window->TabCaption(i);
    return result;
  }
  QString CurrentName() const {
    return window->CurrentFile() ? window->CurrentFile()->ShortName() : QStringLiteral("<none>");
  }

  QTemporaryDir dir;
  TScriptedDialogs dialogs;
  std::unique_ptr<TfrmMain> window;
};
