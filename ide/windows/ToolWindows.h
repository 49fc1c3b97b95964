// The IDE-wide references to the persistent tool windows. They are empty
// until the first desktop load creates the windows (TIDEDesktop::Load) and
// become empty again if a window is destroyed.
//
// Wiring in the main window:
//   panels = new TDockPanels(this, *desktop);        // once, in FormCreate
//   desktop->Load(DesktopFileNameFor(project), panels);  // LoadDesktopForProject
//   if (ProjectManager) ProjectManager->SetCommands(this);
//   atnViewMessages -> ShowToolWindow(MessagesWindow), and likewise for
//   LocalVariables, AutoVariables, ProjectManager, OutputWindow and the
//   browser window.
#pragma once

#include <QPointer>

#include "LocalVars.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "ProjectManager.h"

extern QPointer<TfrmMessages> MessagesWindow;
extern QPointer<TfrmLocalVars> LocalVariables;
extern QPointer<TfrmLocalVars> AutoVariables;
extern QPointer<TfrmProjectManager> ProjectManager;
extern QPointer<TfrmOutput> OutputWindow;
