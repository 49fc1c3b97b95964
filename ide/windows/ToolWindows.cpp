#include "ToolWindows.h"

#include <QMainWindow>
#include <iterator>

#include "BreakpointsWnd.h"
#include "CallStackWnd.h"
#include "CodeWindows.h"
#include "DockPanels.h"
#include "IniFile.h"
#include "LocalVars.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "ProjectManager.h"
#include "WatchesWnd.h"

namespace {

template <class T>
TDockableFormBase* Make(QWidget* owner) {
  return new T(owner);
}

constexpr TToolWindows::TKind kKinds[] = {
    {TToolWindow::Messages, "MessagesWindow", "Messages", &Make<TfrmMessages>},
    {TToolWindow::LocalVariables, "LocalVariables", "Local variables", &Make<TfrmLocalVars>},
    {TToolWindow::AutoVariables, "AutoVariables", "Automatic watches", &Make<TfrmLocalVars>},
    {TToolWindow::ProjectManager, "ProjectManager", "Project manager", &Make<TfrmProjectManager>},
    // Beside the messages, under the editor.
    {TToolWindow::Output, "OutputWindow", "Output", &Make<TfrmOutput>, false, TDockPanel::pnlBottom},
    // The debugger's windows: the list and the stack under the editor, the
    // watches beside the variables.
    {TToolWindow::Breakpoints, "BreakpointsWindow", "Breakpoints", &Make<TfrmBreakpoints>, true,
     TDockPanel::pnlBottom},
    {TToolWindow::Watches, "WatchesWindow", "Watches", &Make<TfrmWatches>, true, TDockPanel::pnlRight},
    {TToolWindow::CallStack, "CallStackWindow", "Call stack", &Make<TfrmCallStack>, true,
     TDockPanel::pnlBottom},
    // The code's outline beside the editor.
    {TToolWindow::Outline, "OutlineWindow", "Outline", &Make<TfrmOutline>, true, TDockPanel::pnlRight},
    // What find in files and find usages found, under the editor.
    {TToolWindow::FindResults, "FindResultsWindow", "Find results", &Make<TfrmFindResults>, true,
     TDockPanel::pnlBottom},
};

constexpr bool RowsInIdOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (std::size_t(kKinds[i].Id) != i) return false;
  return true;
}
static_assert(RowsInIdOrder(), "row i of the tool window table is TToolWindow i");

}  // namespace

std::span<const TToolWindows::TKind> TToolWindows::Kinds() { return kKinds; }

TToolWindows::TToolWindows() : windows_(qsizetype(std::size(kKinds))) {}

TToolWindows::~TToolWindows() {
  for (QPointer<TDockableFormBase>& w : windows_) delete w.data();
}

TDockableFormBase* TToolWindows::Window(TToolWindow id) const { return windows_.value(qsizetype(id)).data(); }

TfrmMessages* TToolWindows::Messages() const {
  return static_cast<TfrmMessages*>(Window(TToolWindow::Messages));
}

TfrmLocalVars* TToolWindows::LocalVariables() const {
  return static_cast<TfrmLocalVars*>(Window(TToolWindow::LocalVariables));
}

TfrmLocalVars* TToolWindows::AutoVariables() const {
  return static_cast<TfrmLocalVars*>(Window(TToolWindow::AutoVariables));
}

TfrmProjectManager* TToolWindows::ProjectManager() const {
  return static_cast<TfrmProjectManager*>(Window(TToolWindow::ProjectManager));
}

TfrmOutput* TToolWindows::Output() const { return static_cast<TfrmOutput*>(Window(TToolWindow::Output)); }

TfrmBreakpoints* TToolWindows::Breakpoints() const {
  return static_cast<TfrmBreakpoints*>(Window(TToolWindow::Breakpoints));
}

TfrmWatches* TToolWindows::Watches() const { return static_cast<TfrmWatches*>(Window(TToolWindow::Watches)); }

TfrmCallStack* TToolWindows::CallStack() const {
  return static_cast<TfrmCallStack*>(Window(TToolWindow::CallStack));
}

TfrmOutline* TToolWindows::Outline() const { return static_cast<TfrmOutline*>(Window(TToolWindow::Outline)); }

TfrmFindResults* TToolWindows::FindResults() const {
  return static_cast<TfrmFindResults*>(Window(TToolWindow::FindResults));
}

QList<TDockableFormBase*> TToolWindows::All() const {
  QList<TDockableFormBase*> list;
  for (const QPointer<TDockableFormBase>& w : windows_)
    if (w) list << w.data();
  return list;
}

void TToolWindows::Load(TIniFile& ini, TIDEDesktop& desktop, TDockPanels* panels) {
  bool anyLayout = false;
  for (const TKind& kind : Kinds())
    anyLayout = anyLayout || ini.SectionExists(QString::fromLatin1(kind.Name));
  for (const TKind& kind : Kinds()) {
    QPointer<TDockableFormBase>& window = windows_[qsizetype(kind.Id)];
    const QString name = QString::fromLatin1(kind.Name);
    const bool created = !window;
    if (created) window = kind.Create(panels ? panels->MainWindow() : nullptr);
    if (panels) panels->Adopt(window);
    window->setObjectName(name);
    window->setWindowTitle(QString::fromUtf8(kind.Caption));
    if (auto* manager = qobject_cast<TfrmProjectManager*>(window.data())) manager->SetDesktop(&desktop);
    // A desktop without any layout (a project without a desktop file)
    // leaves the windows where they are and as they are shown; one just
    // made takes the defaults of its record.
    if (!anyLayout && !created) continue;
    window->LoadLayout(ini);
    // Back where it was saved: docked in its panel, or floating at its
    // bounds.
    if (anyLayout)
      window->RestoreDockPlace(ini.ReadString(name, QStringLiteral("DockParents"), QString()), panels);
    if (panels && kind.DefaultPanel && (anyLayout || created) && !ini.SectionExists(name)) {
      panels->ManualDock(window, *kind.DefaultPanel);
      window->hide();
    }
  }
}

void TToolWindows::Save(TIniFile& ini, bool afterModules) const {
  for (const TKind& kind : Kinds())
    if (kind.AfterModules == afterModules)
      if (TDockableFormBase* w = Window(kind.Id)) w->SaveLayout(ini);
}
