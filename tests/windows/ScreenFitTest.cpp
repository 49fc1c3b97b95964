// Stored sizes brought to the screens: one screen, screens side by side and
// stacked, none.
#include "ScreenFit.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ScreenFitTest, NoStoredExtentGoesBeyondTheScreensTogether) {
  const QRect one(0, 0, 1920, 1080);
  const QRect left(-1280, 0, 1280, 1024);
  const QRect below(0, 1080, 1920, 1200);
  const struct {
    const char* what;
    QList<QRect> screens;
    QSize stored, fitted;
  } cases[] = {
      {"within one screen", {one}, {800, 600}, {800, 600}},
      {"the largest integers", {one}, {INT_MAX, INT_MAX}, {1920, 1080}},
      {"negative", {one}, {INT_MIN, -5}, {0, 0}},
      {"spanning two screens side by side", {left, one}, {3000, 900}, {3000, 900}},
      {"wider than both", {left, one}, {INT_MAX, INT_MAX}, {3200, 1080}},
      {"stacked screens", {one, below}, {INT_MAX, 2000}, {1920, 2000}},
      {"no screen", {}, {INT_MAX, INT_MAX}, {1024, 768}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screenfit::FitSize(c.stored, c.screens), c.fitted);
    EXPECT_EQ(screenfit::FitWidth(c.stored.width(), c.screens), c.fitted.width());
    EXPECT_EQ(screenfit::FitHeight(c.stored.height(), c.screens), c.fitted.height());
  }
}

// A main window's frame is put wholly on the screen it belongs on: smaller
// when it is larger (a maximised window stored as a plain one, a size stored
// at another scale), moved the least when it stands partly off it.
TEST(ScreenFitTest, FramesAreFittedToTheScreenTheyBelongOn) {
  const QRect screen(0, 0, 1280, 1024);
  const QRect right(1280, 0, 1920, 1080);
  const QRect half(0, 0, 640, 512);  // the same screen at a scale factor of 2
  const struct {
    const char* what;
    QList<QRect> areas;
    QRect frame, fitted;
  } cases[] = {
      {"on the screen", {screen}, {300, 200, 802, 525}, {300, 200, 802, 525}},
      {"at the top-left corner", {screen}, {0, 0, 802, 525}, {0, 0, 802, 525}},
      {"a maximised size with its frame", {screen}, {0, 0, 1282, 1030}, {0, 0, 1280, 1024}},
      {"above the screen", {screen}, {40, -10, 802, 525}, {40, 0, 802, 525}},
      {"off the right and the bottom", {screen}, {900, 900, 802, 525}, {478, 499, 802, 525}},
      {"far away", {screen}, {-90000, 90000, 802, 525}, {0, 499, 802, 525}},
      {"stored at scale 1, shown at 2", {half}, {19, 0, 1002, 725}, {0, 0, 640, 512}},
      {"mostly on the second screen", {screen, right}, {1200, 100, 800, 600}, {1280, 100, 800, 600}},
      {"between two screens, nearer the first", {screen, right}, {100, 2000, 800, 600}, {100, 424, 800, 600}},
      {"no screen", {}, {5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screenfit::FitFrame(c.frame, screenfit::AreaFor(c.frame, c.areas)), c.fitted);
  }
}

TEST(ScreenFitTest, TheApplicationsScreensAreKnown) {
  const QList<QRect> areas = screenfit::AvailableAreas();
  ASSERT_FALSE(areas.isEmpty());
  EXPECT_EQ(screenfit::ScreensBox(areas), areas.first());
}

}  // namespace
