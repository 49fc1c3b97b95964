// The IDE's one workspace object: the project, the open files (Modules), the
// main window's bounds and the remembered sizes of the three dock panels.
#pragma once

#include "Breakpoints.h"
#include "IDEFile.h"
#include "IDEProject.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;
class TDockableFormBase;
class TDockPanels;
class TIniFile;
class TToolWindows;

class TIDEDesktop {
 public:
  // An empty Modules list and a new empty Project; every integer 0.
  TIDEDesktop();
  // Frees Modules (every open file), then Project.
  ~TIDEDesktop();
  TIDEDesktop(const TIDEDesktop&) = delete;
  TIDEDesktop& operator=(const TIDEDesktop&) = delete;

  // Main window bounds as saved or loaded, the shown file's index in Modules
  // as last saved or loaded, and the dock panels' remembered sizes.
  int32_t Left = 0;
  int32_t Height = 0;
  int32_t CurrentModule = 0;
  int32_t BottomPanelSize = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t LeftPanelSize = 0;
  int32_t RightPanelSize = 0;
  // The main window was maximised; Left, Top, Width and Height are then its
  // bounds when it is not.
  bool Maximized = false;
  // The open files in the order of opening, creating or loading; owned.
  TIDEFileList Modules;
  // The desktop file's name; empty until a desktop is loaded.
  QString FileName;
  // The main window (not owned); nullptr until the main window sets it.
  QWidget* MainWindow = nullptr;
  // The tool windows whose layout records the desktop file holds (not
  // owned); without them a desktop file loads and saves no tool window.
  TToolWindows* ToolWindows = nullptr;
  // The project; always present, possibly without a file name.
  TProject Project;
  // Every breakpoint of every file; read and written with the desktop file.
  TBreakpointList Breakpoints;

  // A new open file for path, appended to Modules and linked to its project
  // entry.
  TIDEFile* AddFile(const QString& path);
  // A new untitled file ("untitled<n>.php", IsNew, no directory) appended to
  // Modules, with a new project entry (the project's Modified stays).
  // std::runtime_error "Cannot find new file name" when untitled1 to
  // untitled999 are all in use; nothing is made then.
  TIDEFile* NewFile();
  // The first of untitled1 .. untitled999 not in use, or an empty string.
  QString FindNewFileName() const;
  // An open file's DisplayName() (no directory, no extension) or a project
  // entry's Name (no directory, extension kept) equals name ignoring letter
  // case.
  bool IsFileNameInUse(const QString& name) const;
  // Removes an open file (already detached from the editor): a file never
  // saved loses its project entry (the project's Modified stays); then the
  // file is freed, whether or not it was in Modules.
  void CloseFile(TIDEFile* file);
  // Any open file modified, or the project modified.
  bool AnyModified() const;
  // file's ProjectFile := the project entry whose path equals file's
  // FileName ignoring letter case, or none.
  void LinkProjectEntry(TIDEFile* file) const;
  // LinkProjectEntry of every member of Modules, in n log n.
  void LinkProjectEntries() const;

  // The main window's bounds: Left and Top where its frame's top-left
  // corner stands, Width and Height its size without the frame; Maximized.
  // Read: the bounds it has, or, maximised (or minimised, full screen), the
  // ones it had last without that (MainWindowPlaced). Apply: the window
  // takes them, its frame first brought wholly onto the screen it belongs
  // on (smaller, and moved the least, when it would not fit); a window not
  // yet framed has its frame put there by the window manager. Bounds read
  // back from a window that did not move equal the bounds applied, with a
  // window manager or without one. Both do nothing without a main window.
  void ReadMainWindowBounds();
  void ApplyMainWindowBounds();
  // Once the window manager has framed the main window (its frame differs
  // from its client area), the frame is fitted to the screen as Apply does
  // with the frame's real extents, which are not known before. Does nothing
  // before the frame is known, or after the first check.
  void KeepFrameOnScreen();
  // The main window moved or changed size: while it is neither maximised,
  // minimised nor full screen, these are its bounds without that state.
  void MainWindowPlaced();

  // The desktop file (DesktopFile.cpp). Load remembers name and reads it:
  // the Desktop section, the modules, then the tool windows (ToolWindows),
  // created on the first load; with panels, windows saved docked go back into
  // their panel. Save rewrites the file under the remembered name, atomically.
  // A module's relative FileName is relative to the desktop file's folder:
  // the open file gets the absolute path, and the module is written back
  // with the name it was read with.
  void Load(const QString& name, TDockPanels* panels = nullptr);
  // The desktop is written to another file from now on (its project was
  // saved under another name, or closed): modules read with relative names
  // are written with their full paths when the folder changes.
  void MoveTo(const QString& name);
  void Save();
  void LoadModules(TIniFile& ini);
  void SaveModules(TIniFile& ini);

 private:
  // Absolute path of a module read with a relative name -> that name.
  QHash<QString, QString> relativeModuleNames_;
  // Fits the frame (Left, Top and the size with these frame extents) to
  // the screen and gives the main window the result.
  void PlaceMainWindow(const QMargins& frame);
  // The main window's bounds in its plain state, as Left, Top, Width,
  // Height (frame position, client size).
  QRect normalBounds_;
  bool frameChecked_ = false;  // KeepFrameOnScreen has fitted the frame
};
