#include "EditorTabBarAccessible.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "EditorTabBar.h"

namespace {

// One tab of the row.
class TEditorTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TEditorTabAccessible(TEditorTabBar* bar, quint64 id, int index) : bar_(bar), id_(id), hint_(index) {}

  // The tab's index now, or -1 once it is gone.
  int Index() const {
    if (!bar_) return -1;
    hint_ = bar_->indexOfTabId(id_, hint_);
    return hint_;
  }

  bool isValid() const override { return Index() >= 0; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    const int index = Index();
    if (index < 0) return QString();
    switch (t) {
      case QAccessible::Name:
        return bar_->isTabModified(index) ? bar_->tabText(index) + QStringLiteral(", modified")
                                          : bar_->tabText(index);
      case QAccessible::Description: return bar_->tabToolTip(index);
      default: return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const int index = Index();
    if (index < 0) return QRect();
    const QRect r = bar_->tabRect(index);
    return QRect(bar_->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::Role role() const override { return QAccessible::PageTab; }

  QAccessible::State state() const override {
    QAccessible::State s;
    const int index = Index();
    if (index < 0) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = index == bar_->currentIndex();
    s.focused = s.selected && bar_->hasFocus();
    s.disabled = !bar_->isEnabled();
    s.invisible = !bar_->isVisible();
    s.offscreen = !bar_->rect().intersects(bar_->tabRect(index));
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    const int index = Index();
    if (index < 0 || !bar_->isEnabled()) return;
    if (name == pressAction()) {
      bar_->setCurrentIndex(index);
    } else if (name == setFocusAction()) {
      bar_->setCurrentIndex(index);
      bar_->setFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<TEditorTabBar> bar_;
  quint64 id_;
  mutable int hint_;
};

QAccessibleInterface* TabBarFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TEditorTabBar") && object && object->isWidgetType())
    return new TEditorTabBarAccessible(static_cast<TEditorTabBar*>(object));
  return nullptr;
}

// The bar's own interface, when assistive technology listens.
TEditorTabBarAccessible* InterfaceOf(TEditorTabBar* bar) {
  if (!QAccessible::isActive()) return nullptr;
  return dynamic_cast<TEditorTabBarAccessible*>(QAccessible::queryAccessibleInterface(bar));
}

}  // namespace

TEditorTabBarAccessible::TEditorTabBarAccessible(TEditorTabBar* bar)
    : QAccessibleWidget(bar, QAccessible::PageTabList) {}

TEditorTabBarAccessible::~TEditorTabBarAccessible() {
  for (const QAccessible::Id id : std::as_const(tabs_)) QAccessible::deleteAccessibleInterface(id);
}

void TEditorTabBarAccessible::Install() {
  static const bool installed = [] {
    QAccessible::installFactory(TabBarFactory);
    return true;
  }();
  (void)installed;
}

TEditorTabBar* TEditorTabBarAccessible::Bar() const { return static_cast<TEditorTabBar*>(widget()); }

QAccessibleInterface* TEditorTabBarAccessible::Tab(int index) const {
  const quint64 tab = Bar()->tabId(index);
  if (tab == 0) return nullptr;
  const auto it = tabs_.constFind(tab);
  if (it != tabs_.constEnd()) return QAccessible::accessibleInterface(*it);
  auto* iface = new TEditorTabAccessible(Bar(), tab, index);
  tabs_.insert(tab, QAccessible::registerAccessibleInterface(iface));
  return iface;
}

void TEditorTabBarAccessible::Forget(int index) {
  const auto it = tabs_.find(Bar()->tabId(index));
  if (it == tabs_.end()) return;
  QAccessible::deleteAccessibleInterface(*it);
  tabs_.erase(it);
}

int TEditorTabBarAccessible::childCount() const { return Bar()->count() + QAccessibleWidget::childCount(); }

QAccessibleInterface* TEditorTabBarAccessible::child(int index) const {
  const int tabs = Bar()->count();
  if (index < tabs) return Tab(index);
  return QAccessibleWidget::child(index - tabs);
}

int TEditorTabBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (const auto* tab = dynamic_cast<const TEditorTabAccessible*>(child))
    return tab->parent() == this ? tab->Index() : -1;
  const int other = QAccessibleWidget::indexOfChild(child);
  return other < 0 ? -1 : Bar()->count() + other;
}

QAccessibleInterface* TEditorTabBarAccessible::childAt(int x, int y) const {
  // The scroll buttons lie over the tabs that run under them.
  if (QAccessibleInterface* button = QAccessibleWidget::childAt(x, y)) return button;
  return Tab(Bar()->tabAt(Bar()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface* TEditorTabBarAccessible::focusChild() const {
  return Bar()->hasFocus() ? Tab(Bar()->currentIndex()) : nullptr;
}

// ---- Notifications ----------------------------------------------------------------

void TEditorTabBarAccessible::Notify(TEditorTabBar* bar, QAccessible::Event type, int index) {
  if (index < 0 || index >= bar->count() || !InterfaceOf(bar)) return;
  QAccessibleEvent event(bar, type);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void TEditorTabBarAccessible::TabAdded(TEditorTabBar* bar, int index) {
  Notify(bar, QAccessible::ObjectCreated, index);
}

void TEditorTabBarAccessible::TabRemoving(TEditorTabBar* bar, int index) {
  Notify(bar, QAccessible::ObjectDestroyed, index);
  // An interface made while assistive technology listened goes with its
  // tab, whether or not one listens now.
  if (auto* iface = dynamic_cast<TEditorTabBarAccessible*>(QAccessible::queryAccessibleInterface(bar)))
    iface->Forget(index);
}

void TEditorTabBarAccessible::TabNameChanged(TEditorTabBar* bar, int index) {
  Notify(bar, QAccessible::NameChanged, index);
}

void TEditorTabBarAccessible::TabDescriptionChanged(TEditorTabBar* bar, int index) {
  Notify(bar, QAccessible::DescriptionChanged, index);
}

void TEditorTabBarAccessible::CurrentChanged(TEditorTabBar* bar, int previous) {
  if (!InterfaceOf(bar)) return;
  const int current = bar->currentIndex();
  // The old tab is no longer selected, the new one is.
  Notify(bar, QAccessible::Selection, previous);
  Notify(bar, QAccessible::Selection, current);
  if (bar->hasFocus()) Notify(bar, QAccessible::Focus, current);
}

void TEditorTabBarAccessible::FocusEntered(TEditorTabBar* bar) {
  if (!InterfaceOf(bar)) return;
  // The toolkit reports the bar itself as focused once its focus-in event
  // is over; the current tab is reported after it.
  QTimer::singleShot(0, bar, [bar] {
    if (bar->hasFocus()) Notify(bar, QAccessible::Focus, bar->currentIndex());
  });
}
