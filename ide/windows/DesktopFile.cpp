// Reading and writing the desktop file: the TIDEDesktop operations Load,
// Save, LoadModules and SaveModules.
//
//   [Desktop]      Left Top Width Height LeftPanelSize RightPanelSize
//                  BottomPanelSize [Maximized] ModuleCount CurrentModule
//                  (Left, Top: the frame's corner; Width, Height: the size
//                  within it; of the plain window when Maximized=1)
//   [MessagesWindow] [LocalVariables] [AutoVariables] [ProjectManager]
//   [OutputWindow]
//                  the tool windows' layout records
//   [DeskModule0] ...  FileName CursorX CursorY TopLine
//   [BreakpointsWindow] [WatchesWindow] [CallStackWindow]
//                  the debugger windows' layout records (and the watches)
//   [Breakpoints] [BreakpointFile0] ...  the breakpoints (Breakpoints.h)
#include "DesktopFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <memory>
#include <set>

#include "DockPanels.h"
#include "IDEDesktop.h"
#include "IniFile.h"
#include "ScreenFit.h"
#include "ToolWindows.h"

namespace {

const QString kDesktop = QStringLiteral("Desktop");
const QString kModulePrefix = QStringLiteral("DeskModule");

QString ModuleSection(int i) { return kModulePrefix + QString::number(i); }

// What a desktop value can be: coordinates and sizes that a screen holds,
// positions in a file from 1 on, a path no longer than the system takes.
constexpr int kScreenExtent = 1 << 15;
constexpr int kLongestPath = PATH_MAX;

// An integer of the desktop file brought within [low, high].
int ReadBounded(const TIniFile& ini, const QString& section, const QString& key, int def, int low, int high) {
  return std::clamp(ini.ReadInteger(section, key, def), low, high);
}
int ReadCoordinate(const TIniFile& ini, const QString& key, int def) {
  return ReadBounded(ini, kDesktop, key, def, -kScreenExtent, kScreenExtent);
}
int ReadExtent(const TIniFile& ini, const QString& key, int def) {
  return ReadBounded(ini, kDesktop, key, def, 0, kScreenExtent);
}
int ReadFilePosition(const TIniFile& ini, const QString& section, const QString& key) {
  return ReadBounded(ini, section, key, 1, 1, INT_MAX);
}

// The indexes below count of the DeskModule<i> sections the file holds, in
// ascending order: reading those is what reading DeskModule0 to
// DeskModule<count-1> one by one gives (absent sections read as empty), but
// a count of two billion costs no more than the file's own length. The
// section names come from the store's own parse, so every line end it reads
// (CR LF, LF, CR) finds the same sections.
std::vector<int> ModuleIndexes(const TIniFile& ini, int count) {
  std::set<int> found;
  if (count <= 0) return {};
  for (const QString& name : ini.ReadSections()) {
    if (!name.startsWith(kModulePrefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int index = name.mid(kModulePrefix.size()).toInt(&ok);
    // Only the spelling the store looks up: "DeskModule7", not "DeskModule07".
    if (ok && index >= 0 && index < count && name.compare(ModuleSection(index), Qt::CaseInsensitive) == 0)
      found.insert(index);
  }
  return {found.begin(), found.end()};
}

}  // namespace

QString EmptyProjectDesktopFileName() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(dir);
  return dir + QStringLiteral("/.dsk");
}

QString DesktopFileNameFor(const QString& projectFileName) {
  if (projectFileName.isEmpty()) return EmptyProjectDesktopFileName();
  const qsizetype slash = projectFileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = projectFileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? projectFileName.left(dot) : projectFileName;
  return stem + QStringLiteral(".dsk");
}

void TIDEDesktop::Load(const QString& name, TDockPanels* panels) {
  FileName = name;
  if (name.isEmpty()) return;
  TIniFile ini(name, TIniFile::Buffered);

  // A desktop without its own bounds (a project opened for the first time)
  // leaves the window and its panels as they are.
  const bool hasBounds = ini.SectionExists(kDesktop);
  constexpr int kDefaultWidth = 600;
  constexpr int kDefaultHeight = 400;
  if (hasBounds) {
    Left = ReadCoordinate(ini, QStringLiteral("Left"), 0);
    Top = ReadCoordinate(ini, QStringLiteral("Top"), 0);
    Width = ReadExtent(ini, QStringLiteral("Width"), kDefaultWidth);
    Height = ReadExtent(ini, QStringLiteral("Height"), kDefaultHeight);
    LeftPanelSize = ReadExtent(ini, QStringLiteral("LeftPanelSize"), Width / 4);
    RightPanelSize = ReadExtent(ini, QStringLiteral("RightPanelSize"), Width / 4);
    BottomPanelSize = ReadExtent(ini, QStringLiteral("BottomPanelSize"), Height / 4);
    Maximized = ini.ReadBool(kDesktop, QStringLiteral("Maximized"), false);
  } else {
    // The panels keep the sizes they are shown with, or get the usual ones.
    if (panels) panels->StoreShownSizes();
    if (Width <= 0) Width = kDefaultWidth;
    if (Height <= 0) Height = kDefaultHeight;
    if (LeftPanelSize <= 0) LeftPanelSize = kDefaultWidth / 4;
    if (RightPanelSize <= 0) RightPanelSize = kDefaultWidth / 4;
    if (BottomPanelSize <= 0) BottomPanelSize = kDefaultHeight / 4;
  }
  // A panel is never wider or taller than the screens.
  const QList<QRect> screens = screenfit::AvailableAreas();
  LeftPanelSize = screenfit::FitWidth(LeftPanelSize, screens);
  RightPanelSize = screenfit::FitWidth(RightPanelSize, screens);
  BottomPanelSize = screenfit::FitHeight(BottomPanelSize, screens);

  LoadModules(ini);

  if (panels) panels->BeginDesktopLoad();
  if (ToolWindows) ToolWindows->Load(ini, *this, panels);
  Breakpoints.Load(ini);

  if (hasBounds) ApplyMainWindowBounds();
  if (panels) panels->EndDesktopLoad();
}

void TIDEDesktop::LoadModules(TIniFile& ini) {
  Modules.Clear();
  relativeModuleNames_.clear();
  const QDir folder = QFileInfo(ini.FileName()).absoluteDir();
  const int current = ini.ReadInteger(kDesktop, QStringLiteral("CurrentModule"), 0);
  const int count = ini.ReadInteger(kDesktop, QStringLiteral("ModuleCount"), 0);
  for (int i : ModuleIndexes(ini, count)) {
    const QString section = ModuleSection(i);
    const QString fileName = ini.ReadString(section, QStringLiteral("FileName"), QString());
    // A name longer than any path names no file.
    if (fileName.isEmpty() || fileName.size() > kLongestPath) continue;
    TIDEFile* file = Modules.Add(std::make_unique<TIDEFile>());
    if (QDir::isRelativePath(fileName)) {
      const QString path = QDir::cleanPath(folder.filePath(fileName));
      relativeModuleNames_.insert(path, fileName);
      file->SetFileName(path);
    } else {
      file->SetFileName(fileName);
    }
    file->SetTopLine(ReadFilePosition(ini, section, QStringLiteral("TopLine")));
    file->SetCursorX(ReadFilePosition(ini, section, QStringLiteral("CursorX")));
    file->SetCursorY(ReadFilePosition(ini, section, QStringLiteral("CursorY")));
    if (i == current) CurrentModule = Modules.Count() - 1;
  }
  LinkProjectEntries();
}

void TIDEDesktop::SaveModules(TIniFile& ini) {
  ini.WriteInteger(kDesktop, QStringLiteral("ModuleCount"), Modules.Count());
  for (int i = 0; i < Modules.Count(); ++i) {
    const TIDEFile* file = Modules.Items(i);
    const QString section = ModuleSection(i);
    ini.WriteString(section, QStringLiteral("FileName"),
                    relativeModuleNames_.value(file->FileName(), file->FileName()));
    ini.WriteInteger(section, QStringLiteral("CursorX"), file->CursorX());
    ini.WriteInteger(section, QStringLiteral("CursorY"), file->CursorY());
    ini.WriteInteger(section, QStringLiteral("TopLine"), file->TopLine());
    if (file->IsShown()) {
      CurrentModule = i;
      ini.WriteInteger(kDesktop, QStringLiteral("CurrentModule"), i);
    }
  }
}

void TIDEDesktop::Save() {
  if (FileName.isEmpty()) return;
  ReadMainWindowBounds();
  // Everything is written into memory and replaces the old file in one
  // atomic step: a failed write leaves the old file whole.
  TIniFile ini(FileName, TIniFile::Buffered);
  ini.Clear();
  ini.WriteInteger(kDesktop, QStringLiteral("Left"), Left);
  ini.WriteInteger(kDesktop, QStringLiteral("Top"), Top);
  ini.WriteInteger(kDesktop, QStringLiteral("Width"), Width);
  ini.WriteInteger(kDesktop, QStringLiteral("Height"), Height);
  ini.WriteInteger(kDesktop, QStringLiteral("LeftPanelSize"), LeftPanelSize);
  ini.WriteInteger(kDesktop, QStringLiteral("RightPanelSize"), RightPanelSize);
  ini.WriteInteger(kDesktop, QStringLiteral("BottomPanelSize"), BottomPanelSize);
  // Only when it was: the desktops of windows that were not stay as they were.
  if (Maximized) ini.WriteBool(kDesktop, QStringLiteral("Maximized"), true);
  if (ToolWindows) ToolWindows->Save(ini, false);
  SaveModules(ini);
  if (ToolWindows) ToolWindows->Save(ini, true);
  Breakpoints.Save(ini);
  ini.Flush();
}
