// A place a tool window can sit: a dock panel of the main window
// (TDockPanels), a conjoin host (TConjoinDockHost), or floating on its own.
// A window that moves asks its current site to let it go
// (TDockableFormBase::LeaveSite); the new site then takes it in.
#pragma once

class QWidget;
class TDockableFormBase;

class TDockSite {
 public:
  virtual ~TDockSite() = default;
  // window is about to leave for newTarget (none: it floats); it still
  // counts here when this is called and belongs to no site afterwards.
  virtual void LetGo(TDockableFormBase* window, QWidget* newTarget) = 0;
  // False while the site itself is hidden (a host closed with windows in
  // it): its windows are not seen even when they are not hidden.
  virtual bool IsSiteShown() const = 0;
};
