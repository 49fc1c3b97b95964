// The IDE's persistent tool windows, held by one object that the main window
// owns and hands to whoever needs a window: the desktop loader creates them
// on the first load and reads and writes their layout records, the debugger
// fills them, the View menu shows them.
//
// The windows are listed in one table (ToolWindows.cpp): its order is the
// order of their sections in the desktop file. A new tool window is a value
// of TToolWindow and a row of that table; its View action is a row of the
// main window's action table.
#pragma once

#include <QList>
#include <QPointer>
#include <span>

#include "LocalVars.h"
#include "MessagesDlg.h"
#include "ProjectManager.h"

class QWidget;
class TDockPanels;
class TIDEDesktop;
class TIniFile;

enum class TToolWindow { Messages, LocalVariables, AutoVariables, ProjectManager };

class TToolWindows {
 public:
  // One kind of tool window: its component name (the desktop section), its
  // caption and how it is made for an owner window.
  struct TKind {
    TToolWindow Id;
    const char* Name;
    const char* Caption;
    TDockableFormBase* (*Create)(QWidget* owner);
  };
  // The table, row i for the TToolWindow of value i.
  static std::span<const TKind> Kinds();

  TToolWindows();
  // Frees the windows that still exist.
  ~TToolWindows();
  TToolWindows(const TToolWindows&) = delete;
  TToolWindows& operator=(const TToolWindows&) = delete;

  // A window; none before the first desktop load, or once it was destroyed.
  TDockableFormBase* Window(TToolWindow id) const;
  TfrmMessages* Messages() const;
  TfrmLocalVars* LocalVariables() const;
  TfrmLocalVars* AutoVariables() const;
  TfrmProjectManager* ProjectManager() const;
  // The existing windows in table order.
  QList<TDockableFormBase*> All() const;

  // Creates the windows not made yet (owned by the panels' main window when
  // panels are given), names and captions them, and reads each one's layout
  // record; with panels, windows saved docked go back into their panel. A
  // desktop without any tool window section leaves every window's place.
  void Load(TIniFile& ini, TIDEDesktop& desktop, TDockPanels* panels);
  // Writes the layout record of every existing window, in table order.
  void Save(TIniFile& ini) const;

 private:
  QList<QPointer<TDockableFormBase>> windows_;  // by TToolWindow
};
