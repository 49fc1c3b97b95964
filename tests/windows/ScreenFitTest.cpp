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

TEST(ScreenFitTest, TheApplicationsScreensAreKnown) {
  const QList<QRect> areas = screenfit::AvailableAreas();
  ASSERT_FALSE(areas.isEmpty());
  EXPECT_EQ(screenfit::ScreensBox(areas), areas.first());
}

}  // namespace
