// The colour schemes: names, what a scheme changes and keeps, and the
// profile that remembers the choice.
#include <gtest/gtest.h>

#include <QBuffer>

#include "ColorSchemes.h"

namespace {

TEST(ColorSchemes, NamesAndUnknownNames) {
  EXPECT_EQ(SchemeName(TColorScheme::Light), "Light");
  EXPECT_EQ(SchemeName(TColorScheme::Dark), "Dark");
  EXPECT_EQ(SchemeOfName("Dark"), TColorScheme::Dark);
  EXPECT_EQ(SchemeOfName("dark"), TColorScheme::Dark);
  for (const char* other : {"Light", "", "Solarized", "Dark "})
    EXPECT_EQ(SchemeOfName(other), TColorScheme::Light);
}

TEST(ColorSchemes, ASchemeSetsColoursAndKeepsTheRest) {
  TEditorSettings mine = TEditorSettings::Defaults();
  mine.FontSize = 17;
  mine.TabWidth = 4;
  mine.BreakpointBack = QColor(1, 2, 3);
  const TEditorSettings dark = WithScheme(mine, TColorScheme::Dark);
  EXPECT_EQ(dark.ColorScheme, "Dark");
  EXPECT_EQ(dark.FontSize, 17);
  EXPECT_EQ(dark.TabWidth, 4);
  EXPECT_EQ(dark.BreakpointBack, QColor(1, 2, 3));
  EXPECT_EQ(dark.Keys, mine.Keys);
  // Every style on a dark ground with light text; the gutter and the
  // selection dark too.
  ASSERT_EQ(dark.Styles.size(), mine.Styles.size());
  for (const auto& [style, look] : dark.Styles) {
    EXPECT_LT(look.Back.lightness(), 64) << style;
    EXPECT_GT(look.Fore.lightness(), look.Back.lightness() + 60) << style;
  }
  EXPECT_LT(dark.GutterBack.lightness(), 64);
  EXPECT_GT(dark.CaretColor.lightness(), 128);
  // Back to light: the shipped colours.
  const TEditorSettings light = WithScheme(dark, TColorScheme::Light);
  EXPECT_EQ(light.Styles, TEditorSettings::Defaults().Styles);
  EXPECT_EQ(light.GutterBack, TEditorSettings::Defaults().GutterBack);
  EXPECT_EQ(light.ColorScheme, "Light");
}

TEST(ColorSchemes, TheProfileKeepsTheScheme) {
  const TEditorSettings dark = WithScheme(TEditorSettings::Defaults(), TColorScheme::Dark);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  dark.Save(buffer);
  EXPECT_TRUE(buffer.data().contains("ColorScheme=Dark\n"));
  buffer.seek(0);
  EXPECT_EQ(TEditorSettings::Load(buffer, TEditorSettings::Defaults()), dark);
}

TEST(ColorSchemes, TheDarkPaletteIsDarkAndReadable) {
  const QPalette p = SchemePalette(TColorScheme::Dark);
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    EXPECT_LT(p.color(role).lightness(), 64) << int(role);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    EXPECT_GT(p.color(role).lightness(), 160) << int(role);
}

}  // namespace
