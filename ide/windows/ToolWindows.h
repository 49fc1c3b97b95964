// The IDE's persistent tool windows, held by one object that the main window
// owns and hands to whoever needs a window: the desktop loader creates them
// on the first load and reads and writes their layout records, the debugger
// fills them, the View menu shows them.
//
// The windows are listed in one table (ToolWindows.cpp): its order is the
// order of their sections in the desktop file, the windows older desktops
// know before the open files' sections and the debugger windows after them,
// so an older desktop's sections keep their places. A new tool window is a value
// of TToolWindow and a row of that table; its View action is a row of the
// main window's action table.
#pragma once

#include <QList>
#include <QPointer>
#include <optional>
#include <span>

#include "BreakpointsWnd.h"
#include "CallStackWnd.h"
#include "CodeWindows.h"
#include "DockPanels.h"
#include "FindResultsWnd.h"
#include "LocalVars.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "ProjectManager.h"
#include "WatchesWnd.h"

class QWidget;
class TDockPanels;
class TIDEDesktop;
class TIniFile;

enum class TToolWindow {
  Messages,
  LocalVariables,
  AutoVariables,
  ProjectManager,
  Output,
  Breakpoints,
  Watches,
  CallStack,
  Outline,
  FindResults
};

class TToolWindows {
 public:
  // One kind of tool window: its component name (the desktop section), its
  // caption and how it is made for an owner window.
  struct TKind {
    TToolWindow Id;
    const char* Name;
    const char* Caption;
    TDockableFormBase* (*Create)(QWidget* owner);
    // Its section comes after the open files' sections.
    bool AfterModules = false;
    // Where it waits, hidden, when it is new or a desktop that has other
    // tool window sections has none for it (one saved before the window
    // existed); none: it stays where it is.
    std::optional<TDockPanel> DefaultPanel = std::nullopt;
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
  TfrmOutput* Output() const;
  TfrmBreakpoints* Breakpoints() const;
  TfrmWatches* Watches() const;
  TfrmCallStack* CallStack() const;
  TfrmOutline* Outline() const;
  TfrmFindResults* FindResults() const;
  // The existing windows in table order.
  QList<TDockableFormBase*> All() const;

  // Creates the windows not made yet (owned by the panels' main window when
  // panels are given), names and captions them, and reads each one's layout
  // record; with panels, windows saved docked go back into their panel. A
  // desktop without any tool window section leaves every existing window
  // as it is (place, size, shown or hidden, contents), but a window just
  // made goes to its default panel.
  void Load(TIniFile& ini, TIDEDesktop& desktop, TDockPanels* panels);
  // Writes the layout record of every existing window of one side of the
  // open files' sections, in table order.
  void Save(TIniFile& ini, bool afterModules) const;

 private:
  QList<QPointer<TDockableFormBase>> windows_;  // by TToolWindow
};
