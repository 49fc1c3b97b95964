#include "ConjoinHost.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {

QList<TConjoinDockHost*>& Hosts() {
  static QList<TConjoinDockHost*> hosts;
  return hosts;
}

const QString kHostName = QStringLiteral("ConjoinDockHost");

QSplitter* NewSplitter(Qt::Orientation o) {
  auto* s = new QSplitter(o);
  s->setChildrenCollapsible(false);
  s->setHandleWidth(4);
  return s;
}

}  // namespace

TConjoinDockHost::TConjoinDockHost(QWidget* owner) : QWidget(nullptr, Qt::Tool), m_owner(owner) {
  // A window of its own (so Qt treats the hosted dock widgets as plain
  // children), kept above its owner and freed with it.
  if (owner) connect(owner, &QObject::destroyed, this, [this] { delete this; });
  // A tool window of its owner's window, as the tool windows it holds: the
  // window manager keeps it above that window (the toolkit would otherwise
  // pick whichever window is active when it is first shown).
  if (QWidget* main = owner ? owner->window() : nullptr) {
    if (QWindow* parentWindow = main->windowHandle()) {
      winId();
      windowHandle()->setTransientParent(parentWindow);
    }
  }
  setObjectName(NewHostName());
  Hosts().append(this);
  setWindowTitle(kHostName);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_root = NewSplitter(Qt::Horizontal);
  m_root->setParent(this);
  layout->addWidget(m_root);
}

TConjoinDockHost::~TConjoinDockHost() {
  Hosts().removeAll(this);
  for (const QPointer<TDockableFormBase>& c : m_clients)
    if (c) c->SetHostDockSite(nullptr);
}

QList<TConjoinDockHost*> TConjoinDockHost::AllHosts() { return Hosts(); }

QString TConjoinDockHost::NewHostName() {
  auto used = [](const QString& name) {
    for (TConjoinDockHost* h : Hosts())
      if (h->objectName() == name) return true;
    return false;
  };
  if (!used(kHostName)) return kHostName;
  for (int n = 2;; ++n) {
    const QString name = kHostName + QString::number(n);
    if (!used(name)) return name;
  }
}

void TConjoinDockHost::Purge() {
  m_clients.removeIf([](const QPointer<TDockableFormBase>& c) { return c.isNull(); });
}

int TConjoinDockHost::DockClientCount() const {
  int n = 0;
  for (const QPointer<TDockableFormBase>& c : m_clients)
    if (c) ++n;
  return n;
}

QList<TDockableFormBase*> TConjoinDockHost::Clients() const {
  QList<TDockableFormBase*> list;
  for (const QPointer<TDockableFormBase>& c : m_clients)
    if (c) list << c.data();
  return list;
}

TDockableFormBase* TConjoinDockHost::DockClients(int i) const {
  const QList<TDockableFormBase*> list = Clients();
  return i >= 0 && i < list.size() ? list[i] : nullptr;
}

void TConjoinDockHost::RefreshCaption(TDockableFormBase* excluded) {
  QString caption;
  for (const QPointer<TDockableFormBase>& c : m_clients) {
    if (!c || c == excluded || c->isHidden()) continue;
    if (!caption.isEmpty()) caption += QStringLiteral(", ");
    caption += c->windowTitle();
  }
  setWindowTitle(caption);
}

bool TConjoinDockHost::FormDockOver(QWidget* dragged) const {
  return qobject_cast<TDockableFormBase*>(dragged) != nullptr;
}

bool TConjoinDockHost::FormGetSiteInfo(QWidget* dragged) const {
  return qobject_cast<TDockableFormBase*>(dragged) != nullptr;
}

void TConjoinDockHost::FormDockDrop() { RefreshCaption(nullptr); }

void TConjoinDockHost::FormUnDock(TDockableFormBase* client, QWidget* newTarget) {
  // The client still counts here; its dock-site flag comes back when it
  // leaves (SetHostDockSite(nullptr) in Remove).
  if (DockClientCount() == 2 && newTarget != this)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  RefreshCaption(client);
}

void TConjoinDockHost::Insert(TDockableFormBase* w, TAlign align, TDockableFormBase* dropOn) {
  const QSize own = w->size();
  // Out of any window state first, so Qt's floating resizer lets go; the
  // caller puts the visibility back.
  w->hide();
  w->setParent(m_root);
  w->setFloating(false);

  auto* s = dropOn ? qobject_cast<QSplitter*>(dropOn->parentWidget()) : nullptr;
  if (!s || !m_clients.contains(dropOn) || align == TAlign::alNone || align == TAlign::alClient) {
    m_root->addWidget(w);
    return;
  }
  const Qt::Orientation o =
      (align == TAlign::alLeft || align == TAlign::alRight) ? Qt::Horizontal : Qt::Vertical;
  const bool before = align == TAlign::alLeft || align == TAlign::alTop;
  const int i = s->indexOf(dropOn);
  if (s->count() == 1) s->setOrientation(o);
  QList<int> sizes = s->sizes();
  if (s->orientation() == o) {
    // Each window keeps its own extent; the splitter shares out what the
    // host has in that proportion.
    auto extent = [o](QSize size) { return o == Qt::Horizontal ? size.width() : size.height(); };
    for (int k = 0; k < sizes.size(); ++k)
      if (sizes[k] <= 0) sizes[k] = extent(s->widget(k)->size());
    s->insertWidget(before ? i : i + 1, w);
    sizes.insert(before ? i : i + 1, std::max(1, extent(own)));
    s->setSizes(sizes);
    return;
  }
  // Split dropOn's place the other way.
  const bool dropOnHidden = dropOn->isHidden();
  QSplitter* inner = NewSplitter(o);
  s->insertWidget(i, inner);
  inner->addWidget(before ? static_cast<QWidget*>(w) : dropOn);
  inner->addWidget(before ? static_cast<QWidget*>(dropOn) : w);
  dropOn->setVisible(!dropOnHidden);
  inner->setSizes({1000, 1000});
  if (sizes.size() == s->count()) s->setSizes(sizes);
}

void TConjoinDockHost::Remove(TDockableFormBase* w) {
  auto* s = qobject_cast<QSplitter*>(w->parentWidget());
  w->setParent(w->HomeParent());
  m_clients.removeAll(w);
  Purge();
  w->SetHostDockSite(nullptr);
  // A nested splitter left with one window gives its place back to it.
  while (s && s != m_root && s->count() <= 1) {
    auto* outer = qobject_cast<QSplitter*>(s->parentWidget());
    if (!outer) break;
    if (s->count() == 1) {
      QWidget* only = s->widget(0);
      const bool hidden = only->isHidden();
      outer->insertWidget(outer->indexOf(s), only);
      only->setVisible(!hidden);
    }
    s->setParent(nullptr);
    s->deleteLater();
    s = outer;
  }
}

void TConjoinDockHost::ManualDock(TDockableFormBase* w, TAlign align, TDockableFormBase* dropOn) {
  if (!w) return;
  if (w->HostDockSite() == this) {
    MoveClient(w, align, dropOn);
    return;
  }
  const bool visible = w->LeaveSite(this);
  Insert(w, align, dropOn);
  m_clients.append(w);
  w->SetHostDockSite(this);
  w->setVisible(visible);
  FormDockDrop();
}

void TConjoinDockHost::MoveClient(TDockableFormBase* w, TAlign align, TDockableFormBase* dropOn) {
  if (!w || w->HostDockSite() != this || w == dropOn) return;
  const bool visible = !w->isHidden();
  LetGo(w, this);
  Insert(w, align, dropOn);
  m_clients.append(w);
  w->SetHostDockSite(this);
  w->setVisible(visible);
  FormDockDrop();
}

void TConjoinDockHost::LetGo(TDockableFormBase* w, QWidget* newTarget) {
  FormUnDock(w, newTarget);
  Remove(w);
}

void TConjoinDockHost::DockDrop(TDockableFormBase* w, QPoint clientPoint) {
  if (!FormDockOver(w)) return;
  for (TDockableFormBase* c : Clients()) {
    if (c == w || c->isHidden()) continue;
    const QRect g(c->mapTo(this, QPoint(0, 0)), c->size());
    if (!g.contains(clientPoint)) continue;
    const QPoint inClient = c->mapFrom(this, clientPoint) - c->ClientRect().topLeft();
    ManualDock(w, c->ComputeDockRect(inClient).Align, c);
    return;
  }
  ManualDock(w, TAlign::alNone);
}

void TConjoinDockHost::FloatClient(TDockableFormBase* w) {
  if (!w) return;
  const QSize undock = w->UndockSize().isValid() ? w->UndockSize() : w->size();
  const QRect r(w->mapToGlobal(QPoint(0, 0)), undock);
  const bool visible = !w->isHidden();
  if (w->HostDockSite() == this) LetGo(w, nullptr);
  w->FloatAt(r, visible);
}

void TConjoinDockHost::UndockClient(TDockableFormBase* w) {
  if (!w || w->HostDockSite() != this) return;
  FloatClient(w);
}

void TConjoinDockHost::showEvent(QShowEvent* e) {
  if (m_owner && windowHandle() && m_owner->window()->windowHandle())
    windowHandle()->setTransientParent(m_owner->window()->windowHandle());
  QWidget::showEvent(e);
}

void TConjoinDockHost::closeEvent(QCloseEvent* e) {
  Purge();
  const int count = DockClientCount();
  if (count <= 1) {
    if (count == 1) FloatClient(DockClients(0));
    deleteLater();
  }
  e->accept();
}
