// The IDE-wide references to the persistent tool windows. They are empty
// until the first desktop load creates the windows (TIDEDesktop::Load) and
// become empty again if a window is destroyed.
#pragma once

#include <QPointer>

#include "LocalVars.h"
#include "MessagesDlg.h"
#include "ProjectManager.h"

extern QPointer<TfrmMessages> MessagesWindow;
extern QPointer<TfrmLocalVars> LocalVariables;
extern QPointer<TfrmLocalVars> AutoVariables;
extern QPointer<TfrmProjectManager> ProjectManager;
