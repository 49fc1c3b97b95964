// A floating window of our own that holds several tool windows side by
// side or one above the other (nested splitters, each window with its own
// title bar as its grab bar). Made when one tool window is dropped on
// another floating one; freed when it closes with a single window left.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "DockFrmBase.h"

class QSplitter;

class TConjoinDockHost : public QWidget, public TDockSite {
  Q_OBJECT

 public:
  // owner: the window the host stays above and is freed with (the main
  // window), or none.
  explicit TConjoinDockHost(QWidget* owner = nullptr);
  ~TConjoinDockHost() override;

  int DockClientCount() const;
  TDockableFormBase* DockClients(int i) const;
  QList<TDockableFormBase*> Clients() const;

  // Docks a window into the host beside dropOn (or along the whole host when
  // dropOn is none or the alignment is alNone/alClient), then refreshes the
  // caption (FormDockDrop). The window leaves its previous site.
  void ManualDock(TDockableFormBase* window, TAlign align, TDockableFormBase* dropOn = nullptr);
  // A window dropped on the host at a client point: the zone of the hosted
  // window under the point decides where it goes.
  void DockDrop(TDockableFormBase* window, QPoint clientPoint);
  // The user drags a window out: FormUnDock, then the window floats at its
  // undock size where it was. With two windows the host then closes and
  // floats the other one.
  void UndockClient(TDockableFormBase* window);
  // A hosted window moved to another place in the same host: never closes.
  void MoveClient(TDockableFormBase* window, TAlign align, TDockableFormBase* dropOn);

  // Caption: the captions of the visible hosted windows in docking order,
  // joined by ", ", leaving out `excluded`.
  void RefreshCaption(TDockableFormBase* excluded = nullptr);
  // Floats a window at its client origin on screen with its undock size.
  void FloatClient(TDockableFormBase* window);

  // Drops are accepted from tool windows only (FormDockOver), and the host
  // offers itself as a drop target to them only (FormGetSiteInfo).
  bool FormDockOver(QWidget* dragged) const;
  bool FormGetSiteInfo(QWidget* dragged) const;

  // Every live host.
  static QList<TConjoinDockHost*> AllHosts();

  // TDockSite: FormUnDock, then the window is taken out of its tile.
  void LetGo(TDockableFormBase* window, QWidget* newTarget) override;
  bool IsSiteShown() const override { return !isHidden(); }

 protected:
  // FormClose: one window left: it floats and the host is freed; several:
  // the host only hides.
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void FormDockDrop();
  void FormUnDock(TDockableFormBase* client, QWidget* newTarget);
  void Insert(TDockableFormBase* window, TAlign align, TDockableFormBase* dropOn);
  void Remove(TDockableFormBase* window);
  void Purge();
  static QString NewHostName();

  QPointer<QWidget> m_owner;
  QSplitter* m_root = nullptr;
  QList<QPointer<TDockableFormBase>> m_clients;
};
