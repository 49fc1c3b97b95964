// TEditorTabBar: the row of tabs above the editor, one per open file, drawn
// by the style as a document-mode tab bar with its base line.
//
// Contract:
// - Cost: a tab's width (and its least width, see below) is measured once,
//   when its text is set; all tabs are measured again only when the style,
//   the font or the elide mode changes. The tabs' places are laid out
//   lazily, once after any change, when the bar paints or answers tabAt,
//   tabRect or a mouse event. Appending n tabs costs O(n) in all; removing
//   a tab moves the ones after it.
// - Current tab, as in QTabBar: the first tab added becomes current;
//   removing the current tab makes the tab to its right current (the new
//   last one when it was last; -1 when none is left); removing a tab before
//   the current one moves the index down by one. currentChanged(index) is
//   emitted whenever the index changes: by setCurrentIndex, a click, the
//   wheel, or one of those removals (unless signals are blocked).
//   setCurrentIndex with an invalid index does nothing.
// - With scroll buttons, tabs keep their width; when the row is wider than
//   the bar, two arrow buttons at its right end scroll it, and the current
//   tab is scrolled into view whenever it changes or the bar is resized.
//   Without them, the captions are elided (setElideMode) so that all tabs
//   fit, each down to its least width (with ElideMiddle: first character,
//   "...", last character); past that the row runs off the right edge.
// - The mouse wheel moves the current tab by one, as QTabBar does; a touch
//   pad's horizontal swipe scrolls the row instead.
// - Size hint: one tab row high, with no width of its own (the bar takes
//   its column's width). It does not depend on the tabs, so tabs added
//   while the bar is hidden need no new layout of the window.
// - A tab whose file has unsaved changes (setTabModified) shows a "*" after
//   its text; tabText stays the text given.
// - Keys, while the bar has the focus (it takes none by itself: assistive
//   technology gives it, see EditorTabBarAccessible.h): Left and Right move
//   the current tab by one, Home and End to the first and the last.
// - Accessibility: the bar tells its accessible interface of added and
//   removed tabs, new texts and marks, the current tab (selection, and focus
//   while it has the focus).
// - Left to right only.
#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QStyleOptionTab;
class QToolButton;

class TEditorTabBar : public QWidget {
  Q_OBJECT

 public:
  explicit TEditorTabBar(QWidget* parent = nullptr);

  // Appends a tab; returns its index.
  int addTab(const QString& text);
  void removeTab(int index);
  int count() const { return static_cast<int>(tabs_.size()); }

  QString tabText(int index) const;
  void setTabText(int index, const QString& text);
  QVariant tabData(int index) const;
  void setTabData(int index, const QVariant& value);
  QString tabToolTip(int index) const;
  void setTabToolTip(int index, const QString& tip);
  bool isTabModified(int index) const;
  void setTabModified(int index, bool modified);
  // What the tab shows: its text and its mark.
  QString tabCaption(int index) const;
  // A number naming a tab for its whole life, while its index moves as tabs
  // before it go (0 for an invalid index); the index of the tab so named,
  // or -1 (hint: where it was last seen).
  quint64 tabId(int index) const;
  int indexOfTabId(quint64 id, int hint = -1) const;

  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);

  bool usesScrollButtons() const { return scrollButtons_; }
  void setUsesScrollButtons(bool use);
  void setElideMode(Qt::TextElideMode mode);

  // The tab under a point of the bar, or -1; the place of a tab in the bar
  // (scrolled; empty for an invalid index).
  int tabAt(const QPoint& pos) const;
  QRect tabRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void currentChanged(int index);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Tab {
    quint64 id = 0;
    QString text;
    QVariant data;
    QString toolTip;
    bool modified = false;
    int width = 0;     // the style's width for the whole caption
    int minWidth = 0;  // the width for the shortest elided caption
  };

  bool Valid(int index) const { return index >= 0 && index < count(); }
  QSize CaptionSize(const QString& caption) const;
  void Measure(Tab& tab);
  void MeasureAll();
  // Marks the places stale and asks for a paint.
  void Invalidate();
  void EnsureLayout() const;
  void LayOut();
  void ScrollTo(int index);
  void ScrollStep(bool left);
  void ScrollBy(int pixels);
  void UpdateScrollButtons();
  bool SelectOnRelease() const;
  // The first tab whose right end lies past x (x in row coordinates), or count().
  int TabEndingAfter(int x) const;
  void InitTabOption(QStyleOptionTab& option, int index) const;

  std::vector<Tab> tabs_;
  quint64 lastId_ = 0;
  int current_ = -1;
  int hover_ = -1;
  int pressed_ = -1;
  bool scrollButtons_ = true;
  Qt::TextElideMode elideMode_ = Qt::ElideNone;
  int rowHeight_ = 0;
  QPoint wheelAngle_;  // the wheel's turn not yet spent on a step
  QToolButton* leftButton_;
  QToolButton* rightButton_;

  // The layout: left edges of the tabs in the row, and past the last the
  // row's width (left_.size() == count() + 1); the width the tabs may use
  // (the bar less the scroll buttons); the row's scroll offset.
  bool dirty_ = true;
  bool scrollToCurrent_ = false;
  std::vector<int> left_;
  int area_ = 0;
  int offset_ = 0;
};
