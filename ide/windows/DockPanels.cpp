#include "DockPanels.h"

#include <QChildEvent>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include "ConjoinHost.h"
#include "IDEDesktop.h"

namespace {

const char* const kPanelNames[] = {"pnlLeft", "pnlRight", "pnlBottom"};

}  // namespace

TDockPanels::TDockPanels(QMainWindow* mainWindow, int* leftSize, int* rightSize, int* bottomSize)
    : QObject(mainWindow), m_main(mainWindow), m_sizes{leftSize, rightSize, bottomSize} {
  // Left and right run the full height; the bottom area sits between them,
  // under the editor.
  m_main->setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  m_main->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  m_main->setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
  m_main->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  m_main->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                         QMainWindow::AllowTabbedDocks);
  m_main->installEventFilter(this);
  for (TDockableFormBase* w : m_main->findChildren<TDockableFormBase*>(QString(), Qt::FindDirectChildrenOnly))
    Watch(w);
}

TDockPanels::TDockPanels(QMainWindow* mainWindow, TIDEDesktop& desktop)
    : TDockPanels(mainWindow, &desktop.LeftPanelSize, &desktop.RightPanelSize, &desktop.BottomPanelSize) {}

TDockPanels::~TDockPanels() {
  if (m_main) m_main->removeEventFilter(this);
}

TDockPanels* TDockPanels::Of(const QWidget* mainWindow) {
  if (!qobject_cast<const QMainWindow*>(mainWindow)) return nullptr;
  return mainWindow->findChild<TDockPanels*>(QString(), Qt::FindDirectChildrenOnly);
}

QString TDockPanels::PanelName(TDockPanel panel) { return QString::fromLatin1(kPanelNames[int(panel)]); }

std::optional<TDockPanel> TDockPanels::PanelByName(const QString& name) {
  for (int i = 0; i < 3; ++i)
    if (name.compare(QLatin1String(kPanelNames[i]), Qt::CaseInsensitive) == 0) return TDockPanel(i);
  return std::nullopt;
}

Qt::DockWidgetArea TDockPanels::AreaOf(TDockPanel panel) {
  switch (panel) {
    case TDockPanel::pnlLeft: return Qt::LeftDockWidgetArea;
    case TDockPanel::pnlRight: return Qt::RightDockWidgetArea;
    case TDockPanel::pnlBottom: break;
  }
  return Qt::BottomDockWidgetArea;
}

int* TDockPanels::SizeRef(TDockPanel panel) const { return m_sizes[int(panel)]; }

int TDockPanels::RememberedSize(TDockPanel panel) const {
  const int* ref = SizeRef(panel);
  return ref ? *ref : 0;
}

QStringList TDockPanels::PanelParentChain(TDockPanel panel) const {
  QStringList chain{PanelName(panel)};
  if (panel == TDockPanel::pnlBottom) chain << QStringLiteral("pnlMiddle");
  if (!m_main->objectName().isEmpty()) chain << m_main->objectName();
  return chain;
}

std::optional<TDockPanel> TDockPanels::PanelOf(const TDockableFormBase* w) const {
  if (!w || w->parentWidget() != m_main || w->isFloating()) return std::nullopt;
  switch (m_main->dockWidgetArea(const_cast<TDockableFormBase*>(w))) {
    case Qt::LeftDockWidgetArea: return TDockPanel::pnlLeft;
    case Qt::RightDockWidgetArea: return TDockPanel::pnlRight;
    case Qt::BottomDockWidgetArea: return TDockPanel::pnlBottom;
    default: return std::nullopt;
  }
}

int TDockPanels::DockClientCount(TDockPanel panel) const { return DockClients(panel).size(); }

QList<TDockableFormBase*> TDockPanels::DockClients(TDockPanel panel) const {
  QList<TDockableFormBase*> list;
  for (const QPointer<TDockableFormBase>& w : m_order[int(panel)])
    if (w && !w->isHidden() && PanelOf(w) == panel) list << w.data();
  return list;
}

int TDockPanels::PanelSize(TDockPanel panel) const {
  QRect u;
  for (TDockableFormBase* w : DockClients(panel)) u |= w->geometry();
  if (u.isEmpty()) return 0;
  return panel == TDockPanel::pnlBottom ? u.height() : u.width();
}

// ---------------------------------------------------------------------------

void TDockPanels::SetDockPanelShown(TDockPanel panel, bool shown) {
  const int i = int(panel);
  if (shown) {
    m_shown[i] = true;
    m_pending[i] = true;
    QTimer::singleShot(0, this, &TDockPanels::ApplyPending);
    return;
  }
  m_shown[i] = false;
  m_pending[i] = false;
  if (m_extentKnown[i] && m_extent[i] > 0 && !m_loading)
    if (int* ref = SizeRef(panel)) *ref = m_extent[i];
  m_extentKnown[i] = false;
}

void TDockPanels::StoreShownSizes() {
  if (m_loading) return;
  for (int i = 0; i < 3; ++i) {
    MeasureExtent(TDockPanel(i));
    if (m_shown[i] && m_extentKnown[i] && m_extent[i] > 0)
      if (int* ref = SizeRef(TDockPanel(i))) *ref = m_extent[i];
  }
}

void TDockPanels::pnlBottomDockDrop(TDockPanel panel) {
  if (m_order[int(panel)].size() == 1) SetDockPanelShown(panel, true);
}

void TDockPanels::pnlBottomUnDock(TDockPanel panel) {
  if (m_order[int(panel)].size() == 1) SetDockPanelShown(panel, false);
}

void TDockPanels::ResizePanel(TDockPanel panel, int size) {
  const QList<TDockableFormBase*> clients = DockClients(panel);
  if (clients.isEmpty() || size <= 0) return;
  // One window sets the extent of the whole area across its stacking
  // direction.
  m_main->resizeDocks({clients.first()}, {size},
                      panel == TDockPanel::pnlBottom ? Qt::Vertical : Qt::Horizontal);
}

void TDockPanels::ApplyPending() {
  if (!m_main->isVisible()) return;  // again when the main window is shown
  for (int i = 0; i < 3; ++i) {
    if (!m_pending[i]) continue;
    m_pending[i] = false;
    if (m_shown[i]) ResizePanel(TDockPanel(i), RememberedSize(TDockPanel(i)));
  }
}

void TDockPanels::MeasureExtent(TDockPanel panel) {
  const int i = int(panel);
  if (!m_shown[i] || m_pending[i] || !m_main->isVisible()) return;
  const int size = PanelSize(panel);
  if (size > 0) {
    m_extent[i] = size;
    m_extentKnown[i] = true;
  }
}

void TDockPanels::Sync() {
  if (m_busy) return;
  m_watched.removeIf([](const QPointer<TDockableFormBase>& w) { return w.isNull(); });
  for (int i = 0; i < 3; ++i) {
    const TDockPanel panel = TDockPanel(i);
    auto member = [&](TDockableFormBase* w) { return w && !w->isHidden() && PanelOf(w) == panel; };
    QList<QPointer<TDockableFormBase>>& order = m_order[i];
    const bool before = !order.isEmpty();
    // Arrivals first, then departures: a window that takes the place of
    // another neither opens nor collapses the panel.
    for (const QPointer<TDockableFormBase>& w : m_watched) {
      if (!member(w) || order.contains(w)) continue;
      order << w;
      pnlBottomDockDrop(panel);
    }
    for (qsizetype k = order.size() - 1; k >= 0; --k) {
      if (member(order[k])) continue;
      pnlBottomUnDock(panel);  // the leaving window still counts
      order.removeAt(k);
    }
    if (before == !order.isEmpty()) MeasureExtent(panel);
  }
}

void TDockPanels::Watch(TDockableFormBase* w) {
  if (!w || m_watched.contains(w)) return;
  m_watched << w;
  if (!w->HomeParent()) w->SetHomeParent(m_main);
  w->installEventFilter(this);
  connect(w, &QDockWidget::topLevelChanged, this, &TDockPanels::Sync);
  connect(w, &QDockWidget::dockLocationChanged, this, &TDockPanels::Sync);
  connect(w, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TDockPanels::Sync); });
}

void TDockPanels::Adopt(TDockableFormBase* w) {
  if (!w) return;
  Watch(w);
  w->SetHomeParent(m_main);
  if (w->parentWidget() != m_main && !w->HostDockSite()) w->FloatAt(w->FloatBounds(), !w->isHidden());
}

void TDockPanels::ManualDock(TDockableFormBase* w, TDockPanel panel, TAlign align,
                             TDockableFormBase* dropOn) {
  if (!w) return;
  ++m_busy;
  Watch(w);
  w->SetHomeParent(m_main);
  const bool visible = w->LeaveSite(m_main);
  if (w->isWindow() && w->isVisible()) w->hide();  // no flash while it moves
  if (w->parentWidget() != m_main) w->setParent(m_main);

  const Qt::DockWidgetArea area = AreaOf(panel);
  const Qt::Orientation stacking = panel == TDockPanel::pnlBottom ? Qt::Horizontal : Qt::Vertical;
  m_main->addDockWidget(area, w, stacking);
  if (w->isFloating()) w->setFloating(false);

  const bool relative = dropOn && dropOn != w && !dropOn->isHidden() && PanelOf(dropOn) == panel;
  if (relative) {
    switch (align) {
      case TAlign::alClient: m_main->tabifyDockWidget(dropOn, w); break;
      case TAlign::alRight: m_main->splitDockWidget(dropOn, w, Qt::Horizontal); break;
      case TAlign::alBottom: m_main->splitDockWidget(dropOn, w, Qt::Vertical); break;
      case TAlign::alLeft:
        m_main->splitDockWidget(dropOn, w, Qt::Horizontal);
        m_main->splitDockWidget(w, dropOn, Qt::Horizontal);
        break;
      case TAlign::alTop:
        m_main->splitDockWidget(dropOn, w, Qt::Vertical);
        m_main->splitDockWidget(w, dropOn, Qt::Vertical);
        break;
      case TAlign::alNone: break;
    }
  }
  w->setVisible(visible);
  --m_busy;
  Sync();
}

void TDockPanels::LetGo(TDockableFormBase* w, QWidget*) {
  if (m_main->dockWidgetArea(w) != Qt::NoDockWidgetArea) m_main->removeDockWidget(w);
}

void TDockPanels::RaiseFloatingWindows() {
  // Windows shown while the main window was being shown reach the window
  // manager before it does, and would stay under it.
  for (const QPointer<TDockableFormBase>& w : m_watched)
    if (w && w->isWindow() && w->isVisible() && !w->HostDockSite()) w->raise();
  for (TConjoinDockHost* host : TConjoinDockHost::AllHosts())
    if (host->isVisible()) host->raise();
}

void TDockPanels::BeginDesktopLoad() { m_loading = true; }

void TDockPanels::EndDesktopLoad() {
  m_loading = false;
  ApplyRememberedSizes();
}

void TDockPanels::ApplyRememberedSizes() {
  Sync();
  for (int i = 0; i < 3; ++i) {
    if (m_order[i].isEmpty()) {
      m_shown[i] = false;
      m_pending[i] = false;
      m_extentKnown[i] = false;
    } else {
      SetDockPanelShown(TDockPanel(i), true);
    }
  }
}

bool TDockPanels::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_main) {
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) {
      // Children announce themselves before their own constructor has run;
      // look again once it has.
      QPointer<QObject> child = static_cast<QChildEvent*>(e)->child();
      QTimer::singleShot(0, this, [this, child] {
        if (auto* w = qobject_cast<TDockableFormBase*>(child.data())) Watch(w);
      });
    } else if (e->type() == QEvent::Show) {
      QTimer::singleShot(0, this, &TDockPanels::ApplyPending);
      QTimer::singleShot(0, this, &TDockPanels::RaiseFloatingWindows);
    }
    return false;
  }
  auto* w = qobject_cast<TDockableFormBase*>(watched);
  if (!w) return false;
  switch (e->type()) {
    case QEvent::Hide:
      // Only a window hidden itself leaves its panel; one hidden with the
      // main window (closing, minimising, being destroyed) stays.
      if (!m_busy && w->isHidden()) Sync();
      break;
    case QEvent::Show:
    case QEvent::ParentChange:
      if (!m_busy) Sync();
      break;
    case QEvent::Resize:
      if (std::optional<TDockPanel> p = PanelOf(w)) MeasureExtent(*p);
      break;
    default: break;
  }
  return false;
}
