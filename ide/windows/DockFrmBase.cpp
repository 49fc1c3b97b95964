#include "DockFrmBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ConjoinHost.h"
#include "DockPanels.h"
#include "IniFile.h"
#include "ScreenFit.h"

namespace {

QList<TDockableFormBase*>& Registry() {
  static QList<TDockableFormBase*> all;
  return all;
}

// The preview drawn while a tool window is dragged over a drop target.
QRubberBand* DragPreview() {
  static QPointer<QRubberBand> band;
  if (!band) band = new QRubberBand(QRubberBand::Rectangle);
  return band;
}

void HideDragPreview() {
  if (QRubberBand* band = DragPreview()) band->hide();
}

QSize ScreenSize() {
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
  return QSize(1024, 768);
}

// Room the window manager's title bar and borders take around a floating
// window's own bounds.
constexpr int kFrameAllowance = 40;

// Floating bounds that fit on the screen under their top-left corner: no
// larger than the screen's free area (less the frame), moved so the whole
// window and its title bar buttons are on it.
QRect FitOnScreen(QRect bounds, const QWidget* near) {
  QScreen* screen = near ? near->screen() : nullptr;
  if (!screen) screen = QGuiApplication::screenAt(bounds.topLeft());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return bounds;
  const QRect free = screen->availableGeometry();
  const int width = std::min(bounds.width(), std::max(1, free.width() - kFrameAllowance));
  const int height = std::min(bounds.height(), std::max(1, free.height() - kFrameAllowance));
  const int left = std::clamp(bounds.x(), free.left(), std::max(free.left(), free.right() + 1 - width));
  const int top =
      std::clamp(bounds.y(), free.top(), std::max(free.top(), free.bottom() + 1 - kFrameAllowance - height));
  return QRect(left, top, width, height);
}

}  // namespace

TDockableFormBase::TDockableFormBase(QWidget* parent) : QDockWidget(parent), m_home(parent) {
  Registry().append(this);
  HookFloatButton();
  // A tool window is a window of its own from the start, never a child
  // embedded in its owner.
  setFloating(true);
  UpdateFeatures();
  m_undockSize = size();
  m_floatBounds = QRect(pos(), size());
  connect(this, &QDockWidget::topLevelChanged, this, [this] {
    UpdateFeatures();
    emit DockPlaceChanged();
  });
  connect(this, &QDockWidget::dockLocationChanged, this, &TDockableFormBase::DockPlaceChanged);
  connect(this, &QWidget::windowTitleChanged, this, [this] {
    if (m_host) m_host->RefreshCaption();
  });
}

TDockableFormBase::~TDockableFormBase() {
  Registry().removeAll(this);
  if (m_dragging || m_manualDrag) HideDragPreview();
}

QList<TDockableFormBase*> TDockableFormBase::AllToolWindows() { return Registry(); }

void TDockableFormBase::HookFloatButton() {
  // The float button and a double click on the title leave a conjoin host
  // through the host's own rules; elsewhere they keep Qt's behaviour.
  if (auto* button = findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"))) {
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    connect(button, &QAbstractButton::clicked, this, &TDockableFormBase::ToggleFloatingByUser);
  }
}

void TDockableFormBase::ToggleFloatingByUser() {
  if (m_host) {
    m_host->UndockClient(this);
    return;
  }
  if (isFloating()) {
    auto* main = qobject_cast<QMainWindow*>(parentWidget());
    if (main && main->dockWidgetArea(this) != Qt::NoDockWidgetArea)
      setFloating(false);
    else if (TDockPanels* panels = TDockPanels::Of(main))
      panels->ManualDock(this, TDockPanel::pnlLeft);
  } else if (m_hasPlace) {
    FloatAt(FloatBounds());
  } else {
    // Over the middle of the main window, at the size it has docked.
    FloatAt(CentredOnHome(size()));
  }
}

void TDockableFormBase::SetDockable(bool value) {
  m_dockable = value;
  UpdateFeatures();
  UpdateDockableMenuEntry();
}

bool TDockableFormBase::IsDockSite() const { return m_dockable && !m_host; }

void TDockableFormBase::UpdateFeatures() {
  setAllowedAreas(m_dockable ? (Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea)
                             : Qt::NoDockWidgetArea);
  DockWidgetFeatures f = DockWidgetClosable;
  if (m_dockable)
    f |= DockWidgetMovable | DockWidgetFloatable;
  else if (isWindow())
    f |= DockWidgetMovable;  // a floating window can still be moved about
  setFeatures(f);
}

QAction* TDockableFormBase::AddDockableMenuEntry(QMenu* menu) {
  m_mniDockable = menu->addAction(tr("Dockable"));
  m_mniDockable->setObjectName(QStringLiteral("mniDockable"));
  m_mniDockable->setCheckable(true);
  m_mniDockable->setChecked(m_dockable);
  connect(m_mniDockable, &QAction::triggered, this, [this](bool checked) { SetDockable(checked); });
  return m_mniDockable;
}

void TDockableFormBase::UpdateDockableMenuEntry() {
  if (m_mniDockable) m_mniDockable->setChecked(m_dockable);
}

// ---------------------------------------------------------------------------
// Dock zones

TDockZone TDockableFormBase::DockZoneAt(int w, int h, QPoint p) {
  const int a = w / 5;
  const int b = h / 5;
  const int x = p.x();
  const int y = p.y();
  auto in = [&](int x0, int x1, int y0, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
  auto rect = [](int l, int t, int r, int btm) { return QRect(l, t, r - l, btm - t); };
  TDockZone z;
  if (in(0, a, 0, h)) {
    z.Align = TAlign::alLeft;
    z.Rect = rect(0, 0, w / 2, h);
  } else if (in(a, 4 * a, 0, b)) {
    z.Align = TAlign::alTop;
    z.Rect = rect(0, 0, w, h / 2);
  } else if (in(4 * a, w, 0, h)) {
    z.Align = TAlign::alRight;
    z.Rect = rect(w / 2, 0, w, h);
  } else if (in(a, 4 * a, 4 * b, h)) {
    z.Align = TAlign::alBottom;
    z.Rect = rect(0, h / 2, w, h);
  } else if (in(a, 4 * a, b, 4 * b)) {
    z.Align = TAlign::alClient;
    z.Rect = rect(a, b, 4 * a, 4 * b);
  }
  return z;
}

QRect TDockableFormBase::ClientRect() const {
  if (QWidget* content = widget()) return content->geometry();
  return rect();
}

TDockZone TDockableFormBase::ComputeDockRect(QPoint clientPoint) const {
  const QRect client = ClientRect();
  TDockZone z = DockZoneAt(client.width(), client.height(), clientPoint);
  if (z.Align != TAlign::alNone)
    z.Rect = QRect(mapToGlobal(client.topLeft() + z.Rect.topLeft()), z.Rect.size());
  return z;
}

bool TDockableFormBase::DoDockOver(QWidget* dragged, QPoint clientPoint, QRect& dockRect) const {
  auto* form = qobject_cast<TDockableFormBase*>(dragged);
  const bool accept = form && form->Dockable();
  if (accept) {
    const TDockZone z = ComputeDockRect(clientPoint);
    if (z.Align != TAlign::alNone) dockRect = z.Rect;
  }
  return accept;
}

TDockableFormBase::TDropResult TDockableFormBase::DockClientDrop(QWidget* dragged, QPoint clientPoint) {
  auto* form = qobject_cast<TDockableFormBase*>(dragged);
  if (!form || form == this) return TDropResult::Ignored;
  const TAlign align = ComputeDockRect(clientPoint).Align;

  if (Place() == TDockPlace::Panel) {
    TDockPanels* panels = TDockPanels::Of(parentWidget());
    panels->ManualDock(form, *panels->PanelOf(this), align, this);
    return TDropResult::DockedInPanel;
  }

  QRect bounds = Place() == TDockPlace::Floating ? FloatBounds() : QRect(mapToGlobal(QPoint(0, 0)), size());
  // Side by side the host is as wide as both windows, one above the other
  // as high as both: each keeps its own size.
  const QSize own = form->UndockSize();
  if (align == TAlign::alLeft || align == TAlign::alRight) bounds.setWidth(bounds.width() + own.width());
  if (align == TAlign::alTop || align == TAlign::alBottom) bounds.setHeight(bounds.height() + own.height());
  auto* host = new TConjoinDockHost(m_home);
  host->setGeometry(FitOnScreen(bounds, this));
  host->ManualDock(this, TAlign::alNone);
  host->ManualDock(form, align, this);
  host->show();
  return TDropResult::Conjoined;
}

// ---------------------------------------------------------------------------
// Place, parents, floating

TConjoinDockHost* TDockableFormBase::HostDockSite() const { return m_host.data(); }

TDockPlace TDockableFormBase::Place() const {
  if (m_host) return TDockPlace::Host;
  if (isWindow()) return TDockPlace::Floating;
  if (TDockPanels* panels = TDockPanels::Of(parentWidget()))
    if (panels->PanelOf(this)) return TDockPlace::Panel;
  return TDockPlace::Other;
}

QString TDockableFormBase::DockParents() const {
  switch (Place()) {
    case TDockPlace::Floating: return QString();
    case TDockPlace::Host: return m_host->objectName();
    case TDockPlace::Panel: {
      TDockPanels* panels = TDockPanels::Of(parentWidget());
      return panels->PanelParentChain(*panels->PanelOf(this)).join(QLatin1Char('@'));
    }
    case TDockPlace::Other: break;
  }
  QStringList names;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) names << p->objectName();
  return names.join(QLatin1Char('@'));
}

QSize TDockableFormBase::UndockSize() const {
  if (isWindow() && !m_host) return size();
  return m_undockSize;
}

void TDockableFormBase::RememberFloatingBounds() {
  if (!isWindow()) return;
  m_undockSize = size();
  m_floatBounds = QRect(pos(), size());
}

QRect TDockableFormBase::FloatBounds() const {
  if (isWindow()) return QRect(pos(), size());
  return m_floatBounds;
}

void TDockableFormBase::FloatAt(const QRect& bounds) {
  bool visible = !isHidden();
  if (m_host) {
    visible = visible && !m_host->isHidden();
    m_host->UndockClient(this);
  }
  FloatAt(bounds, visible);
}

void TDockableFormBase::FloatAt(const QRect& wanted, bool visible) {
  const QRect bounds = FitOnScreen(wanted, m_home ? m_home.data() : this);
  if (parentWidget() != m_home.data()) setParent(m_home);
  setFloating(true);
  move(bounds.topLeft());
  resize(bounds.size());
  m_floatBounds = QRect(bounds.topLeft(), size());
  m_undockSize = size();
  m_hasPlace = true;
  SetShown(visible);
}

void TDockableFormBase::SetShown(bool visible) {
  QWidget* main = m_home ? m_home->window() : nullptr;
  QWindow* home = visible && isWindow() && main ? main->windowHandle() : nullptr;
  if (home && main->isVisible() && !home->isExposed()) {
    if (!m_showWithHome) home->installEventFilter(this);
    m_showWithHome = true;
    return;
  }
  m_showWithHome = false;
  setVisible(visible);
}

bool TDockableFormBase::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Expose && m_showWithHome) {
    auto* home = qobject_cast<QWindow*>(watched);
    if (home && home->isExposed()) {
      home->removeEventFilter(this);
      m_showWithHome = false;
      if (isWindow()) show();
    }
  }
  return QDockWidget::eventFilter(watched, e);
}

QRect TDockableFormBase::CentredOnHome(QSize size) const {
  const QWidget* main = m_home ? m_home->window() : nullptr;
  QRect bounds(QPoint(), size);
  if (main && main->isVisible()) {
    bounds.moveCenter(main->frameGeometry().center());
  } else if (const QScreen* screen = this->screen()) {
    bounds.moveCenter(screen->availableGeometry().center());
  }
  return FitOnScreen(bounds, main ? main : this);
}

void TDockableFormBase::CentreOnHome() {
  const QRect bounds = CentredOnHome(size());
  move(bounds.topLeft());
  resize(bounds.size());
  m_floatBounds = QRect(pos(), size());
  m_hasPlace = true;
}

namespace {

// Floating: nothing holds the window. One that sits in the dock area of a
// main window without panels is taken out of it.
class TFloatingSite : public TDockSite {
 public:
  void LetGo(TDockableFormBase* w, QWidget*) override {
    if (auto* main = qobject_cast<QMainWindow*>(w->parentWidget()))
      if (main->dockWidgetArea(w) != Qt::NoDockWidgetArea) main->removeDockWidget(w);
  }
  bool IsSiteShown() const override { return true; }
};

}  // namespace

TDockSite& TDockableFormBase::Site() const {
  static TFloatingSite floating;
  if (m_host) return *m_host;
  auto* main = qobject_cast<QMainWindow*>(parentWidget());
  if (main && !isWindow() &&
      main->dockWidgetArea(const_cast<TDockableFormBase*>(this)) != Qt::NoDockWidgetArea)
    if (TDockPanels* panels = TDockPanels::Of(main)) return *panels;
  return floating;
}

bool TDockableFormBase::LeaveSite(QWidget* newTarget) {
  TDockSite& site = Site();
  const bool visible = Shown() && site.IsSiteShown();
  m_showWithHome = false;
  RememberFloatingBounds();
  site.LetGo(this, newTarget);
  return visible;
}

void TDockableFormBase::RestoreDockPlace(const QString& dockParents, TDockPanels* panels) {
  const std::optional<TDockPanel> panel =
      panels ? TDockPanels::PanelByName(dockParents.section(QLatin1Char('@'), 0, 0)) : std::nullopt;
  if (panel) {
    if (panels->PanelOf(this) != panel) panels->ManualDock(this, *panel);
    return;
  }
  if (Place() != TDockPlace::Floating) FloatAt(FloatBounds());
}

void TDockableFormBase::SetHostDockSite(TConjoinDockHost* host) {
  m_host = host;
  UpdateFeatures();
}

// ---------------------------------------------------------------------------
// Layout record

QRect TDockableFormBase::ClampToScreen(QRect bounds, QSize screen) {
  // 64-bit sums: stored values may be anything an integer holds.
  qint64 left = bounds.x();
  qint64 top = bounds.y();
  // The extent of a rectangle made from stored values may have wrapped:
  // taken modulo 2^32, as QRect itself keeps it, without overflowing.
  const qint64 width = qint32(quint32(bounds.right()) - quint32(bounds.left()) + 1u);
  const qint64 height = qint32(quint32(bounds.bottom()) - quint32(bounds.top()) + 1u);
  if (screen.width() < left) left = screen.width() - width;
  if (left + width < 0) left = 0;
  if (screen.height() < top) top = screen.height() - height;
  if (top < 0) top = 0;
  return QRect(int(left), int(top), int(width), int(height));
}

void TDockableFormBase::LoadLayout(TIniFile& ini) {
  const QString s = objectName();
  const QRect current = FloatBounds();
  // Far beyond any screen, yet small enough that a rectangle of it holds.
  constexpr int kFarAway = 1 << 24;
  const int left = std::clamp(ini.ReadInteger(s, QStringLiteral("Left"), current.x()), -kFarAway, kFarAway);
  const int top = std::clamp(ini.ReadInteger(s, QStringLiteral("Top"), current.y()), -kFarAway, kFarAway);
  // Sizes no larger than the screens: a window costs its size in memory.
  const QList<QRect> screens = screenfit::AvailableAreas();
  const int height =
      screenfit::FitHeight(ini.ReadInteger(s, QStringLiteral("Height"), current.height()), screens);
  const int width =
      screenfit::FitWidth(ini.ReadInteger(s, QStringLiteral("Width"), current.width()), screens);
  m_lrDockWidth =
      screenfit::FitWidth(ini.ReadInteger(s, QStringLiteral("LRDockWidth"), m_lrDockWidth), screens);
  m_tbDockHeight =
      screenfit::FitHeight(ini.ReadInteger(s, QStringLiteral("TBDockHeight"), m_tbDockHeight), screens);
  SetDockable(ini.ReadBool(s, QStringLiteral("Dockable"), m_dockable));
  const bool visible = ini.ReadBool(s, QStringLiteral("Visible"), false);
  // Bounds stored for a docked window are where it would float; only a
  // window stored floating was seen there.
  m_hasPlace = ini.ReadString(s, QStringLiteral("DockParents"), QString()).isEmpty() &&
               (ini.ValueExists(s, QStringLiteral("Left")) || ini.ValueExists(s, QStringLiteral("Top")));

  const QRect bounds = ClampToScreen(QRect(left, top, width, height), ScreenSize());
  if (isWindow()) {
    move(bounds.topLeft());
    resize(bounds.size());
    m_floatBounds = QRect(bounds.topLeft(), size());
    m_undockSize = size();
  } else {
    m_floatBounds = bounds;
  }
  SetShown(visible);
}

void TDockableFormBase::SaveLayout(TIniFile& ini) {
  const QString s = objectName();
  QRect b;
  switch (Place()) {
    case TDockPlace::Floating: b = QRect(pos(), size()); break;
    case TDockPlace::Host:
      // Restored floating: where it was seen on screen.
      b = QRect(mapToGlobal(QPoint(0, 0)), size());
      break;
    default:
      // Restored docked; these are the bounds it floats to when undocked.
      b = m_floatBounds;
      break;
  }
  const bool visible = Shown() && !(m_host && m_host->isHidden());
  ini.WriteInteger(s, QStringLiteral("Left"), b.x());
  ini.WriteInteger(s, QStringLiteral("Top"), b.y());
  ini.WriteInteger(s, QStringLiteral("Height"), b.height());
  ini.WriteInteger(s, QStringLiteral("Width"), b.width());
  ini.WriteInteger(s, QStringLiteral("LRDockWidth"), m_lrDockWidth);
  ini.WriteInteger(s, QStringLiteral("TBDockHeight"), m_tbDockHeight);
  ini.WriteBool(s, QStringLiteral("Dockable"), m_dockable);
  ini.WriteBool(s, QStringLiteral("Visible"), visible);
  ini.WriteString(s, QStringLiteral("DockParents"), DockParents());
}

// ---------------------------------------------------------------------------
// Events

void TDockableFormBase::showEvent(QShowEvent* e) {
  if (m_host) m_host->RefreshCaption();
  if (isWindow() && !m_host && !m_hasPlace) CentreOnHome();
  QDockWidget::showEvent(e);
}

void TDockableFormBase::hideEvent(QHideEvent* e) {
  QDockWidget::hideEvent(e);
  if (m_host && isHidden()) m_host->RefreshCaption();
}

void TDockableFormBase::resizeEvent(QResizeEvent* e) {
  QDockWidget::resizeEvent(e);
  if (isWindow() && !m_host) {
    m_undockSize = size();
    m_floatBounds = QRect(pos(), size());
  }
}

void TDockableFormBase::moveEvent(QMoveEvent* e) {
  QDockWidget::moveEvent(e);
  if (isWindow() && !m_host) {
    m_floatBounds = QRect(pos(), size());
    if (isVisible()) m_hasPlace = true;  // moved on the screen
  }
}

bool TDockableFormBase::InTitleArea(QPoint p) const {
  const int titleBottom = widget() ? widget()->geometry().top() : 0;
  return p.y() >= 0 && p.y() < titleBottom;
}

bool TDockableFormBase::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonDblClick: {
      // As the float button: in and out of a panel or a host.
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton && InTitleArea(me->position().toPoint())) {
        if (features() & DockWidgetFloatable) ToggleFloatingByUser();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton && InTitleArea(me->position().toPoint())) {
        m_pressed = true;
        m_dragging = false;
        m_pressPos = me->position().toPoint();
        // Qt drags a window only when its parent is a main window; inside a
        // host, or without an owner, the drag is ours.
        if (!qobject_cast<QMainWindow*>(parentWidget())) return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (!m_pressed || !(me->buttons() & Qt::LeftButton)) break;
      const QPoint global = me->globalPosition().toPoint();
      const bool farEnough =
          (me->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance();
      if (!qobject_cast<QMainWindow*>(parentWidget()) && !m_manualDrag && farEnough) {
        if (m_host) {
          if (!(features() & DockWidgetFloatable)) return true;
          m_host->UndockClient(this);
        }
        show();
        raise();
        grabMouse();
        m_manualDrag = true;
      }
      if (m_manualDrag) {
        move(global - m_pressPos);
        UpdateDragPreview(global);
        return true;
      }
      if (isWindow() && farEnough) m_dragging = true;
      if (m_dragging) {
        const bool handled = QDockWidget::event(e);
        if (isWindow()) UpdateDragPreview(global);
        return handled;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) break;
      const QPoint global = me->globalPosition().toPoint();
      const bool manual = m_manualDrag;
      const bool dragged = m_dragging;
      m_pressed = m_dragging = m_manualDrag = false;
      HideDragPreview();
      bool handled = true;
      if (manual)
        releaseMouse();
      else
        handled = QDockWidget::event(e);
      if (manual || dragged) {
        QPointer<TDockableFormBase> self(this);
        QTimer::singleShot(0, this, [self, global] {
          if (self) self->DropAtCursor(global);
        });
      }
      return handled;
    }
    default: break;
  }
  return QDockWidget::event(e);
}

namespace {

// A drop target under a screen point for a dragged tool window: a conjoin
// host or a tool window that is a dock site. Floating windows lie above the
// main window, so they are looked at first.
struct TDropTarget {
  TConjoinDockHost* Host = nullptr;
  TDockableFormBase* Window = nullptr;
};

TDropTarget FindDropTarget(TDockableFormBase* dragged, QPoint global, bool includeDocked) {
  TDropTarget t;
  for (TConjoinDockHost* host : TConjoinDockHost::AllHosts()) {
    if (host->isVisible() && host->frameGeometry().contains(global) && host->FormGetSiteInfo(dragged)) {
      t.Host = host;
      return t;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (TDockableFormBase* w : TDockableFormBase::AllToolWindows()) {
      if (w == dragged || !w->isVisible() || !w->IsDockSite()) continue;
      const bool floating = w->Place() == TDockPlace::Floating;
      if (pass == 0 ? !floating : (floating || !includeDocked || w->Place() != TDockPlace::Panel)) continue;
      if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global)) {
        t.Window = w;
        return t;
      }
    }
  }
  return t;
}

QPoint ToClient(const TDockableFormBase* w, QPoint global) {
  return w->mapFromGlobal(global) - w->ClientRect().topLeft();
}

}  // namespace

void TDockableFormBase::UpdateDragPreview(QPoint global) {
  const TDropTarget t = FindDropTarget(this, global, m_manualDrag);
  QRect preview;
  if (t.Host) {
    preview = t.Host->frameGeometry();
  } else if (t.Window) {
    QRect r = QRect(t.Window->mapToGlobal(QPoint(0, 0)), t.Window->size());
    if (t.Window->DoDockOver(this, ToClient(t.Window, global), r)) preview = r;
  }
  QRubberBand* band = DragPreview();
  if (preview.isValid()) {
    band->setGeometry(preview);
    band->show();
    band->raise();
  } else {
    band->hide();
  }
}

void TDockableFormBase::DropAtCursor(QPoint global) {
  if (!isWindow() || !m_dockable) return;
  const TDropTarget t = FindDropTarget(this, global, true);
  if (t.Host) {
    t.Host->DockDrop(this, t.Host->mapFromGlobal(global));
  } else if (t.Window) {
    QRect r;
    if (t.Window->DoDockOver(this, ToClient(t.Window, global), r))
      t.Window->DockClientDrop(this, ToClient(t.Window, global));
  }
}

void ShowToolWindow(TDockableFormBase* window) {
  if (!window) return;
  if (TConjoinDockHost* host = window->HostDockSite()) {
    host->show();
    host->raise();
  }
  window->show();
  window->raise();
  if (window->isWindow()) window->activateWindow();
}
