// Base of every dockable tool window: a QDockWidget that floats, docks into
// the main window's panels (pnlLeft, pnlRight, pnlBottom, see DockPanels.h)
// or joins other floating tool windows in a TConjoinDockHost.
//
// The docking decisions (zones, where a drop goes, host captions and
// lifetime, panel sizes) are plain member functions; the mouse gestures are
// Qt's own dock widget drag plus a little glue in event().
//
// Floating. A floating tool window is a tool window of its main window (its
// home parent): the window manager keeps it above the main window. Under X
// it has the title bar Qt draws for a floating dock widget (caption, float
// and close buttons; dragged by it, it docks; resized by its edges) rather
// than the window manager's frame, whose moves would bypass the docking.
// - A window manager learns that a window belongs to another when it first
//   manages it, and only of one it already manages: a floating window to be
//   shown while its main window is being shown, before that is on the
//   screen (the desktop's windows at start-up), is shown once the main
//   window is exposed (SetShown).
// - A window has a floating place of its own once it was seen floating:
//   restored floating at stored bounds, dropped where a drag released it,
//   or moved while floating. The float button and a double click on the
//   title of a docked window float it back to that place; a window without
//   one (the bounds stored for a docked window are only a guess) floats,
//   and the View menu shows it, over the middle of its main window, at the
//   size it has. Every floating place is fitted to the screen.
#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QRect>
#include <QString>

#include "DockSite.h"

class QMenu;
class TIniFile;
class TConjoinDockHost;
class TDockPanels;

// Alignment of a docked window inside its site.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A dock zone: its alignment and its preview rectangle. Rect is empty for
// alNone. Rectangles are half-open (right and bottom edges outside), so a
// zone (l, t) to (r, b) is QRect(l, t, r - l, b - t).
struct TDockZone {
  TAlign Align = TAlign::alNone;
  QRect Rect;
};

// Where a tool window is.
enum class TDockPlace { Floating, Panel, Host, Other };

class TDockableFormBase : public QDockWidget {
  Q_OBJECT

 public:
  explicit TDockableFormBase(QWidget* parent = nullptr);
  ~TDockableFormBase() override;

  bool Dockable() const { return m_dockable; }
  void SetDockable(bool value);
  int LRDockWidth() const { return m_lrDockWidth; }
  void SetLRDockWidth(int v) { m_lrDockWidth = v; }
  int TBDockHeight() const { return m_tbDockHeight; }
  void SetTBDockHeight(int v) { m_tbDockHeight = v; }

  // True when other tool windows may be dropped on this one: dockable and
  // not inside a conjoin host.
  bool IsDockSite() const;

  // The layout record, in the section named after the window (objectName).
  virtual void LoadLayout(TIniFile& ini);
  virtual void SaveLayout(TIniFile& ini);

  // The dock zone under a point in client coordinates, as a pure function of
  // the client size, and for this window with the rectangle in screen
  // coordinates.
  static TDockZone DockZoneAt(int width, int height, QPoint clientPoint);
  TDockZone ComputeDockRect(QPoint clientPoint) const;
  // The client area (below the title bar) in widget coordinates.
  QRect ClientRect() const;

  // A dragged window moves over this one: accepted exactly when it is a
  // dockable TDockableFormBase; dockRect becomes the zone's preview (screen
  // coordinates) when a zone is under the point, otherwise it is unchanged.
  bool DoDockOver(QWidget* dragged, QPoint clientPoint, QRect& dockRect) const;

  enum class TDropResult { Ignored, DockedInPanel, Conjoined };
  // A dragged window is dropped on this one at a client point. Docked in a
  // panel: the dragged window joins that panel with the zone's alignment.
  // Otherwise a new conjoin host takes this window's bounds and holds both.
  TDropResult DockClientDrop(QWidget* dragged, QPoint clientPoint);

  TDockPlace Place() const;
  TConjoinDockHost* HostDockSite() const;
  // Component names of the parent chain, innermost first, joined by "@":
  // "pnlLeft@frmMain", "pnlBottom@pnlMiddle@frmMain", a host's name alone,
  // empty while floating.
  QString DockParents() const;

  // Size the window had when it last floated (UndockWidth, UndockHeight).
  QSize UndockSize() const;
  // Bounds of the window while floating (frame position and size); kept
  // while docked so the window floats back there.
  QRect FloatBounds() const;

  // Makes the window a floating tool window at the given bounds (frame
  // position, size), keeping its visibility. Leaves any panel or host.
  void FloatAt(const QRect& bounds);
  // Shows or hides the window; a floating one whose main window is being
  // shown but is not on the screen yet is shown once it is. Shown() counts
  // such a window as shown.
  void SetShown(bool visible);
  bool Shown() const { return !isHidden() || m_showWithHome; }
  // The same for a window that has left its site, with the visibility given.
  void FloatAt(const QRect& bounds, bool visible);

  // The site the window sits in now: its host, its main window's panels, or
  // the floating site.
  TDockSite& Site() const;
  // Leaves the current site for newTarget (none: floating): the bounds it
  // floats back to are remembered and the site lets it go. True when the
  // window was seen there (it and its site shown): the new site shows it so.
  bool LeaveSite(QWidget* newTarget);
  // Called by a conjoin host as the window enters it (host) or leaves it
  // (none).
  void SetHostDockSite(TConjoinDockHost* host);
  // Puts a window saved with these DockParents back where it was: into the
  // named panel when panels are given, otherwise floating at FloatBounds.
  void RestoreDockPlace(const QString& dockParents, TDockPanels* panels);

  // The parent a window returns to when it leaves a host (the main window,
  // or none).
  QWidget* HomeParent() const { return m_home; }
  void SetHomeParent(QWidget* home) { m_home = home; }

  // Brings a layout rectangle onto a screen of the given size (the order of
  // the tests matters: a left edge equal to the screen width stays).
  static QRect ClampToScreen(QRect bounds, QSize screen);

  // Every live tool window, in creation order.
  static QList<TDockableFormBase*> AllToolWindows();

 signals:
  void DockPlaceChanged();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  // Adds the "Dockable" entry shared by the tool windows' pop-up menus; its
  // check mark follows Dockable and a click toggles it.
  QAction* AddDockableMenuEntry(QMenu* menu);
  // A "Dockable" entry of the window's own whose check mark follows Dockable.
  void SetDockableMenuEntry(QAction* entry) { m_mniDockable = entry; }
  void UpdateDockableMenuEntry();

 private:
  // Called before the window goes into a panel or a host.
  void RememberFloatingBounds();
  void UpdateFeatures();
  void ToggleFloatingByUser();
  bool InTitleArea(QPoint p) const;
  void UpdateDragPreview(QPoint globalPos);
  void DropAtCursor(QPoint globalPos);
  void HookFloatButton();
  // Bounds of this size over the middle of the main window (of the screen
  // without one), fitted to the screen; CentreOnHome puts the window there.
  QRect CentredOnHome(QSize size) const;
  void CentreOnHome();

  bool m_dockable = true;
  int m_lrDockWidth = 150;
  int m_tbDockHeight = 150;
  QPointer<TConjoinDockHost> m_host;
  QPointer<QWidget> m_home;
  QSize m_undockSize;
  QRect m_floatBounds;
  // The window has a floating place of its own (see "Floating" above).
  bool m_hasPlace = false;
  // Shown once the home window is exposed (SetShown).
  bool m_showWithHome = false;
  QAction* m_mniDockable = nullptr;
  // Drag tracking: Qt's own drag of a floating window, or our drag of a
  // window out of a host.
  bool m_pressed = false;
  bool m_dragging = false;
  bool m_manualDrag = false;
  QPoint m_pressPos;
};

// Shows a tool window and brings it forward, with the host it sits in.
void ShowToolWindow(TDockableFormBase* window);
