// The main window's three dock panels: the left, right and bottom dock
// areas of a QMainWindow, named pnlLeft, pnlRight and pnlBottom. The bottom
// area sits between the left and right areas, under the editor.
//
// A panel is open while it holds a visible tool window. The first window to
// arrive opens it to its remembered size; when the last one leaves, its
// size is remembered and it collapses. The remembered sizes live in the
// desktop (LeftPanelSize, RightPanelSize, BottomPanelSize).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "DockFrmBase.h"

class QMainWindow;
class TIDEDesktop;

enum class TDockPanel { pnlLeft, pnlRight, pnlBottom };

class TDockPanels : public QObject, public TDockSite {
  Q_OBJECT

 public:
  // The remembered sizes are read and written through the three pointers;
  // they must outlive this object.
  TDockPanels(QMainWindow* mainWindow, int* leftSize, int* rightSize, int* bottomSize);
  // The sizes of the desktop: LeftPanelSize, RightPanelSize, BottomPanelSize.
  TDockPanels(QMainWindow* mainWindow, TIDEDesktop& desktop);
  ~TDockPanels() override;

  // The panels object of a main window, or none.
  static TDockPanels* Of(const QWidget* mainWindow);
  static QString PanelName(TDockPanel panel);
  static std::optional<TDockPanel> PanelByName(const QString& name);
  static Qt::DockWidgetArea AreaOf(TDockPanel panel);

  QMainWindow* MainWindow() const { return m_main; }

  // Opens (splitter shown, size from the desktop) or collapses (current size
  // stored in the desktop, size 0) a panel.
  void SetDockPanelShown(TDockPanel panel, bool shown);
  // The panels' dock-drop and undock handlers, called as the panels notice
  // windows arrive and leave; they count the windows the panel has noticed.
  // A window has docked into the panel: the first one opens it.
  void pnlBottomDockDrop(TDockPanel panel);
  // A window is about to leave the panel (it still counts): the last one
  // collapses it.
  void pnlBottomUnDock(TDockPanel panel);

  // The current size of every open panel (as its splitter left it) into the
  // desktop's remembered sizes, before the desktop is saved.
  void StoreShownSizes();

  // Current width (left, right) or height (bottom); 0 when collapsed.
  int PanelSize(TDockPanel panel) const;
  int RememberedSize(TDockPanel panel) const;
  bool IsPanelShown(TDockPanel panel) const { return m_shown[int(panel)]; }

  // The visible tool windows docked in a panel, in docking order.
  int DockClientCount(TDockPanel panel) const;
  QList<TDockableFormBase*> DockClients(TDockPanel panel) const;
  std::optional<TDockPanel> PanelOf(const TDockableFormBase* window) const;
  // Names of the chain from the panel up to the main window, innermost first.
  QStringList PanelParentChain(TDockPanel panel) const;

  // Docks a window into a panel (ManualDock). With dropOn (a window docked in
  // the same panel) the alignment places it beside or on top of that window:
  // alLeft/alRight/alTop/alBottom split its place, alClient stacks them as
  // tabs; otherwise it is appended to the panel.
  void ManualDock(TDockableFormBase* window, TDockPanel panel, TAlign align = TAlign::alNone,
                  TDockableFormBase* dropOn = nullptr);
  // Makes a window a floating tool window of the main window, so it can be
  // dragged into the panels.
  void Adopt(TDockableFormBase* window);

  // After a desktop load: every panel that holds windows opens to its
  // remembered size, the others stay collapsed.
  void ApplyRememberedSizes();
  // Around a desktop load: windows that leave a panel while the layout is
  // read do not overwrite the remembered sizes just read; the end applies
  // them (ApplyRememberedSizes).
  void BeginDesktopLoad();
  void EndDesktopLoad();

  // TDockSite: the window is taken out of its panel (Sync then notices it
  // left).
  void LetGo(TDockableFormBase* window, QWidget* newTarget) override;
  bool IsSiteShown() const override { return true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Watch(TDockableFormBase* window);
  void Sync();
  void MeasureExtent(TDockPanel panel);
  void ResizePanel(TDockPanel panel, int size);
  void ApplyPending();
  void RaiseFloatingWindows();
  int* SizeRef(TDockPanel panel) const;

  QMainWindow* m_main;
  int* m_sizes[3];
  bool m_shown[3] = {false, false, false};
  bool m_pending[3] = {false, false, false};
  int m_extent[3] = {0, 0, 0};
  bool m_extentKnown[3] = {false, false, false};
  QList<QPointer<TDockableFormBase>> m_order[3];
  QList<QPointer<TDockableFormBase>> m_watched;
  int m_busy = 0;
  bool m_loading = false;
};
