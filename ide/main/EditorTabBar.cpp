#include "EditorTabBar.h"

#include "EditorTabBarAccessible.h"

#include <QEvent>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// The shortest caption a tab is elided to, as QTabBar shortens it.
QString ShortestCaption(const QString& text, Qt::TextElideMode mode) {
  if (text.size() <= 3) return text;
  const QString dots = QStringLiteral("...");
  switch (mode) {
    case Qt::ElideLeft: return dots + text.right(2);
    case Qt::ElideMiddle: return text.left(1) + dots + text.right(1);
    case Qt::ElideRight: return text.left(2) + dots;
    case Qt::ElideNone: break;
  }
  return text;
}

// Widths that fit `space` (at least the sum of the least widths, less than
// the sum of the preferred ones): every tab gives up the same share of the
// excess, as a box layout shares it, except that none goes below its least
// width; a tab that would keeps its least width and the others share its
// part. O(n log n).
std::vector<int> Shrink(const std::vector<int>& want, const std::vector<int>& least, int space) {
  const std::size_t n = want.size();
  std::vector<long long> slack(n);
  long long over = -space;
  for (std::size_t i = 0; i < n; ++i) {
    slack[i] = want[i] - least[i];
    over += want[i];
  }
  std::vector<long long> sorted = slack;
  std::sort(sorted.begin(), sorted.end());
  // The tabs with the least slack are held at their least width while their
  // slack is below the share of the tabs left.
  std::size_t held = 0;
  while (held < n && sorted[held] * static_cast<long long>(n - held) < over) over -= sorted[held++];
  std::vector<int> widths(n);
  if (held == n) {
    std::copy(least.begin(), least.end(), widths.begin());
    return widths;
  }
  const long long bar = sorted[held], free = static_cast<long long>(n - held);
  const long long share = over / free;
  long long extra = over % free;  // one pixel more for the first `extra` free tabs
  for (std::size_t i = 0; i < n; ++i) {
    if (slack[i] < bar) {
      widths[i] = least[i];
      continue;
    }
    long long cut = share;
    if (extra > 0) {
      ++cut;
      --extra;
    }
    widths[i] = want[i] - static_cast<int>(cut);
  }
  return widths;
}

// The caption of a tab: its text, and a mark while its file has unsaved
// changes, as other editors mark them.
QString CaptionOf(const QString& text, bool modified) { return modified ? text + QLatin1Char('*') : text; }

}  // namespace

TEditorTabBar::TEditorTabBar(QWidget* parent) : QWidget(parent) {
  // Before anything that tells assistive technology of the bar: its
  // interface is made at the first notice and kept.
  TEditorTabBarAccessible::Install();
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Open files"));
  leftButton_ = new QToolButton(this);
  rightButton_ = new QToolButton(this);
  for (QToolButton* button : {leftButton_, rightButton_}) {
    const bool left = button == leftButton_;
    button->setObjectName(left ? QStringLiteral("ScrollLeftButton") : QStringLiteral("ScrollRightButton"));
    button->setAccessibleName(left ? QStringLiteral("Scroll Left") : QStringLiteral("Scroll Right"));
    button->setArrowType(left ? Qt::LeftArrow : Qt::RightArrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    connect(button, &QToolButton::clicked, this, [this, left] { ScrollStep(left); });
  }
  rowHeight_ = CaptionSize(QString()).height();
}

// ---- Tabs -----------------------------------------------------------------------------

int TEditorTabBar::addTab(const QString& text) {
  Tab tab;
  tab.id = ++lastId_;
  tab.text = text;
  Measure(tab);
  tabs_.push_back(std::move(tab));
  Invalidate();
  const int index = count() - 1;
  TEditorTabBarAccessible::TabAdded(this, index);
  if (index == 0) setCurrentIndex(0);
  return index;
}

void TEditorTabBar::removeTab(int index) {
  if (!Valid(index)) return;
  TEditorTabBarAccessible::TabRemoving(this, index);
  tabs_.erase(tabs_.begin() + index);
  hover_ = -1;
  if (pressed_ == index)
    pressed_ = -1;
  else if (pressed_ > index)
    --pressed_;
  Invalidate();
  if (index == current_) {
    current_ = -1;
    if (tabs_.empty())
      emit currentChanged(-1);
    else
      setCurrentIndex(std::min(index, count() - 1));
  } else if (index < current_) {
    setCurrentIndex(current_ - 1);
  }
}

QString TEditorTabBar::tabText(int index) const { return Valid(index) ? tabs_[index].text : QString(); }

void TEditorTabBar::setTabText(int index, const QString& text) {
  if (!Valid(index) || tabs_[index].text == text) return;
  tabs_[index].text = text;
  Measure(tabs_[index]);
  Invalidate();
  TEditorTabBarAccessible::TabNameChanged(this, index);
}

bool TEditorTabBar::isTabModified(int index) const { return Valid(index) && tabs_[index].modified; }

void TEditorTabBar::setTabModified(int index, bool modified) {
  if (!Valid(index) || tabs_[index].modified == modified) return;
  tabs_[index].modified = modified;
  Measure(tabs_[index]);
  Invalidate();
  TEditorTabBarAccessible::TabNameChanged(this, index);
}

QString TEditorTabBar::tabCaption(int index) const {
  return Valid(index) ? CaptionOf(tabs_[index].text, tabs_[index].modified) : QString();
}

quint64 TEditorTabBar::tabId(int index) const { return Valid(index) ? tabs_[index].id : 0; }

int TEditorTabBar::indexOfTabId(quint64 id, int hint) const {
  if (Valid(hint) && tabs_[hint].id == id) return hint;
  // Ids grow with the index: a binary search finds it.
  const auto it = std::lower_bound(tabs_.begin(), tabs_.end(), id,
                                   [](const Tab& tab, quint64 wanted) { return tab.id < wanted; });
  return it != tabs_.end() && it->id == id ? static_cast<int>(it - tabs_.begin()) : -1;
}

QVariant TEditorTabBar::tabData(int index) const { return Valid(index) ? tabs_[index].data : QVariant(); }

void TEditorTabBar::setTabData(int index, const QVariant& value) {
  if (Valid(index)) tabs_[index].data = value;
}

QString TEditorTabBar::tabToolTip(int index) const { return Valid(index) ? tabs_[index].toolTip : QString(); }

void TEditorTabBar::setTabToolTip(int index, const QString& tip) {
  if (!Valid(index) || tabs_[index].toolTip == tip) return;
  tabs_[index].toolTip = tip;
  TEditorTabBarAccessible::TabDescriptionChanged(this, index);
}

void TEditorTabBar::setCurrentIndex(int index) {
  if (index == current_ || !Valid(index)) return;
  const int previous = current_;
  current_ = index;
  scrollToCurrent_ = true;
  update();
  TEditorTabBarAccessible::CurrentChanged(this, previous);
  emit currentChanged(index);
}

void TEditorTabBar::setUsesScrollButtons(bool use) {
  if (use == scrollButtons_) return;
  scrollButtons_ = use;
  scrollToCurrent_ = true;
  Invalidate();
}

void TEditorTabBar::setElideMode(Qt::TextElideMode mode) {
  if (mode == elideMode_) return;
  elideMode_ = mode;
  MeasureAll();
}

// ---- Measure and layout ---------------------------------------------------------------

QSize TEditorTabBar::CaptionSize(const QString& caption) const {
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.documentMode = true;
  option.position = QStyleOptionTab::Middle;
  option.text = caption;
  const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
  const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
  const QFontMetrics fm = fontMetrics();
  const QSize contents(fm.size(Qt::TextShowMnemonic, caption).width() + hframe, fm.height() + vframe);
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

void TEditorTabBar::Measure(Tab& tab) {
  const QString caption = CaptionOf(tab.text, tab.modified);
  const QSize size = CaptionSize(caption);
  tab.width = size.width();
  const QString shortest = ShortestCaption(caption, elideMode_);
  tab.minWidth = shortest == caption ? tab.width : std::min(tab.width, CaptionSize(shortest).width());
  if (size.height() > rowHeight_) {
    rowHeight_ = size.height();
    updateGeometry();
  }
}

void TEditorTabBar::MeasureAll() {
  const int oldHeight = rowHeight_;
  rowHeight_ = CaptionSize(QString()).height();
  for (Tab& tab : tabs_) Measure(tab);
  if (rowHeight_ != oldHeight) updateGeometry();
  Invalidate();
}

void TEditorTabBar::Invalidate() {
  dirty_ = true;
  update();
}

void TEditorTabBar::EnsureLayout() const {
  auto* self = const_cast<TEditorTabBar*>(this);
  if (dirty_) self->LayOut();
  if (scrollToCurrent_) {
    self->scrollToCurrent_ = false;
    self->ScrollTo(current_);
  }
}

void TEditorTabBar::LayOut() {
  dirty_ = false;
  const std::size_t n = tabs_.size();
  std::vector<int> widths(n);
  long long want = 0, least = 0;
  for (std::size_t i = 0; i < n; ++i) {
    widths[i] = tabs_[i].width;
    want += tabs_[i].width;
    least += tabs_[i].minWidth;
  }
  if (want > width() && least < want) {
    std::vector<int> minWidths(n);
    for (std::size_t i = 0; i < n; ++i) minWidths[i] = tabs_[i].minWidth;
    widths = Shrink(widths, minWidths, static_cast<int>(std::max<long long>(width(), least)));
  }
  left_.assign(n + 1, 0);
  std::partial_sum(widths.begin(), widths.end(), left_.begin() + 1);

  area_ = width();
  if (scrollButtons_ && n > 0 && left_.back() > width()) {
    QStyleOption option;
    option.initFrom(this);
    QRect leftRect = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
    QRect rightRect = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
    const int buttonWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, &option, this);
    // A style may make the buttons' places wider than the buttons: the
    // rest is a margin towards the tabs.
    leftRect.setWidth(buttonWidth);
    rightRect.setLeft(rightRect.right() + 1 - buttonWidth);
    leftButton_->setGeometry(leftRect);
    rightButton_->setGeometry(rightRect);
    area_ = std::max(0, std::min(leftRect.left(), rightRect.left()));
    leftButton_->show();
    rightButton_->show();
  } else {
    leftButton_->hide();
    rightButton_->hide();
  }
  ScrollBy(0);
}

void TEditorTabBar::ScrollBy(int pixels) {
  const int most = leftButton_->isHidden() ? 0 : std::max(0, left_.back() - area_);
  const int offset = std::clamp(offset_ + pixels, 0, most);
  if (offset != offset_) {
    offset_ = offset;
    update();
  }
  UpdateScrollButtons();
}

void TEditorTabBar::ScrollTo(int index) {
  if (!Valid(index) || leftButton_->isHidden()) {
    ScrollBy(0);
    return;
  }
  const int start = left_[index], end = left_[index + 1];
  if (start < offset_)
    ScrollBy(start - offset_);
  else if (end > offset_ + area_)
    ScrollBy(end - area_ - offset_);
  else
    ScrollBy(0);  // a row that got shorter gives back its free space
}

void TEditorTabBar::UpdateScrollButtons() {
  leftButton_->setEnabled(offset_ > 0);
  rightButton_->setEnabled(!left_.empty() && left_.back() - offset_ > area_);
}

int TEditorTabBar::TabEndingAfter(int x) const {
  // left_[i + 1] is the right end of tab i.
  const auto it = std::upper_bound(left_.begin() + 1, left_.end(), x);
  return static_cast<int>(it - (left_.begin() + 1));
}

void TEditorTabBar::ScrollStep(bool left) {
  EnsureLayout();
  // Left: the last tab that begins before the visible part; right: the
  // first that ends after it.
  if (left) {
    const auto it = std::lower_bound(left_.begin(), left_.end() - 1, offset_);
    if (it != left_.begin()) ScrollTo(static_cast<int>(it - left_.begin()) - 1);
  } else {
    const int index = TabEndingAfter(offset_ + area_);
    if (Valid(index)) ScrollTo(index);
  }
}

int TEditorTabBar::tabAt(const QPoint& pos) const {
  EnsureLayout();
  if (pos.y() < 0 || pos.y() >= rowHeight_ || pos.x() < 0 || pos.x() >= area_) return -1;
  const int index = TabEndingAfter(pos.x() + offset_);
  return Valid(index) ? index : -1;
}

QRect TEditorTabBar::tabRect(int index) const {
  if (!Valid(index)) return QRect();
  EnsureLayout();
  return QRect(left_[index] - offset_, 0, left_[index + 1] - left_[index], rowHeight_);
}

QSize TEditorTabBar::sizeHint() const { return QSize(0, rowHeight_); }

QSize TEditorTabBar::minimumSizeHint() const { return QSize(0, rowHeight_); }

// ---- Painting -------------------------------------------------------------------------

void TEditorTabBar::InitTabOption(QStyleOptionTab& option, int index) const {
  option.initFrom(this);
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  option.rect = tabRect(index);
  option.row = 0;
  if (index == pressed_) option.state |= QStyle::State_Sunken;
  if (index == current_) option.state |= QStyle::State_Selected;
  if (isActiveWindow()) option.state |= QStyle::State_Active;
  if (index == hover_) option.state |= QStyle::State_MouseOver;
  if (index == current_ && hasFocus()) option.state |= QStyle::State_HasFocus;
  option.shape = QTabBar::RoundedNorth;
  option.documentMode = true;
  option.tabIndex = index;
  if (index > 0 && index - 1 == current_)
    option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
  else if (index + 1 == current_)
    option.selectedPosition = QStyleOptionTab::NextIsSelected;
  else
    option.selectedPosition = QStyleOptionTab::NotAdjacent;
  const bool first = index == 0, last = index == count() - 1;
  option.position = first && last ? QStyleOptionTab::OnlyOneTab
                    : first       ? QStyleOptionTab::Beginning
                    : last        ? QStyleOptionTab::End
                                  : QStyleOptionTab::Middle;
  option.text = tabCaption(index);
  const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
  option.text = fontMetrics().elidedText(option.text, elideMode_, textRect.width(), Qt::TextShowMnemonic);
}

void TEditorTabBar::paintEvent(QPaintEvent* event) {
  EnsureLayout();
  QStylePainter painter(this);

  QStyleOptionTabBarBase base;
  base.initFrom(this);
  base.shape = QTabBar::RoundedNorth;
  base.documentMode = true;
  QStyleOptionTab overlapOption;
  overlapOption.shape = QTabBar::RoundedNorth;
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &overlapOption, this);
  if (parentWidget() && overlap > 0) base.rect = QRect(0, height() - overlap, width(), overlap);
  if (!tabs_.empty()) base.tabBarRect = QRect(-offset_, 0, left_.back(), rowHeight_);
  base.selectedTabRect = tabRect(current_);
  painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
  if (tabs_.empty()) return;

  // Only the tabs under the damaged part, and one more each side for a
  // selected tab that the style draws wider than its place. As in QTabBar
  // the scroll buttons cover the tabs that run under them.
  const QRect damaged = event->rect() & rect();
  if (damaged.isEmpty()) return;
  const int first = std::max(0, TabEndingAfter(damaged.left() + offset_) - 1);
  const int last = std::min(count() - 1, TabEndingAfter(damaged.right() + offset_) + 1);
  QStyleOptionTab option;
  for (int i = first; i <= last; ++i) {
    if (i == current_) continue;
    InitTabOption(option, i);
    painter.drawControl(QStyle::CE_TabBarTab, option);
  }
  // The selected tab last, on top of its neighbours.
  if (current_ >= first && current_ <= last) {
    InitTabOption(option, current_);
    painter.drawControl(QStyle::CE_TabBarTab, option);
  }
  // A scrolled row shows where it is cut: at the left the last tab that
  // begins before the view, at the right the last tab.
  if (leftButton_->isHidden()) return;
  const int cutLeft =
      static_cast<int>(std::lower_bound(left_.begin(), left_.end() - 1, offset_) - left_.begin()) - 1;
  if (cutLeft >= 0) {
    InitTabOption(option, cutLeft);
    option.rect = rect();
    option.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, option);
  }
  if (left_.back() > area_ + offset_ && left_[count() - 1] >= offset_) {
    InitTabOption(option, count() - 1);
    option.rect = rect();
    option.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorTabTearRight, option);
  }
}

// ---- Events ---------------------------------------------------------------------------

bool TEditorTabBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
      const int index = tabAt(static_cast<QHoverEvent*>(event)->position().toPoint());
      if (index != hover_) {
        update(tabRect(hover_));
        hover_ = index;
        update(tabRect(hover_));
      }
      return true;
    }
    case QEvent::HoverLeave:
      update(tabRect(hover_));
      hover_ = -1;
      return true;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const int index = tabAt(help->pos());
      if (Valid(index) && !tabs_[index].toolTip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tabs_[index].toolTip, this, tabRect(index));
        return true;
      }
      break;
    }
    default: break;
  }
  return QWidget::event(event);
}

void TEditorTabBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) MeasureAll();
  QWidget::changeEvent(event);
}

void TEditorTabBar::resizeEvent(QResizeEvent* event) {
  scrollToCurrent_ = true;
  Invalidate();
  QWidget::resizeEvent(event);
}

bool TEditorTabBar::SelectOnRelease() const {
  QStyleOptionTabBarBase option;
  option.initFrom(this);
  option.documentMode = true;
  return style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this) == QEvent::MouseButtonRelease;
}

void TEditorTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = tabAt(event->position().toPoint());
  if (!Valid(pressed_)) return;
  if (SelectOnRelease())
    update(tabRect(pressed_));
  else
    setCurrentIndex(pressed_);
}

void TEditorTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const int pressed = pressed_;
  pressed_ = -1;
  update(tabRect(pressed));
  if (Valid(pressed) && tabAt(event->position().toPoint()) == pressed && SelectOnRelease())
    setCurrentIndex(pressed);
}

void TEditorTabBar::wheelEvent(QWheelEvent* event) {
  if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
    QWidget::wheelEvent(event);
    return;
  }
  if (event->device() && event->device()->capabilities().testFlag(QInputDevice::Capability::PixelScroll)) {
    // A touch pad: a horizontal swipe scrolls a row with scroll buttons.
    const QPoint delta = event->pixelDelta();
    EnsureLayout();
    const int offset = offset_;
    if (std::abs(delta.x()) > std::abs(delta.y())) ScrollBy(-delta.x());
    if (offset != offset_)
      event->accept();
    else
      QWidget::wheelEvent(event);
    return;
  }
  // A wheel: one notch moves the current tab by one (back when turned away).
  wheelAngle_ += event->angleDelta();
  const int xSteps = wheelAngle_.x() / QWheelEvent::DefaultDeltasPerStep;
  const int ySteps = wheelAngle_.y() / QWheelEvent::DefaultDeltasPerStep;
  int step = 0;
  if (xSteps > 0 || ySteps > 0)
    step = -1;
  else if (xSteps < 0 || ySteps < 0)
    step = 1;
  if (step != 0) wheelAngle_ = QPoint();
  const int old = current_;
  if (step != 0 && Valid(current_ + step)) setCurrentIndex(current_ + step);
  if (current_ != old)
    event->accept();
  else
    QWidget::wheelEvent(event);
}

void TEditorTabBar::keyPressEvent(QKeyEvent* event) {
  int index = -1;
  switch (event->key()) {
    case Qt::Key_Left: index = current_ - 1; break;
    case Qt::Key_Right: index = current_ + 1; break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = count() - 1; break;
    default: QWidget::keyPressEvent(event); return;
  }
  if (Valid(index)) setCurrentIndex(index);
  event->accept();
}

void TEditorTabBar::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update(tabRect(current_));
  TEditorTabBarAccessible::FocusEntered(this);
}

void TEditorTabBar::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update(tabRect(current_));
}
