#include "ColorSchemes.h"

#include <QApplication>
#include <QStyle>

namespace {

// The dark scheme's text area and its highlighting, after the dark themes
// PHP developers know from other editors.
const QColor kDarkText(212, 212, 212);
const QColor kDarkBack(30, 30, 30);

TStyleLook DarkStyleLook(int style) {
  auto look = [](QColor fore, bool bold = false, bool italic = false) {
    return TStyleLook{fore, kDarkBack, bold, italic};
  };
  switch (style) {
    case lsKeyword: return look(QColor(86, 156, 214), true);
    case lsString:
    case lsCharString: return look(QColor(206, 145, 120));
    case lsNumber: return look(QColor(181, 206, 168));
    case lsComment: return look(QColor(106, 153, 85), false, true);
    case lsHtmlText: return look(QColor(204, 204, 204));
    case lsPhpTag: return look(QColor(197, 134, 192), true);
    case lsVariable: return look(QColor(156, 220, 254));
    case lsHtmlTag: return look(QColor(86, 156, 214));
    case lsHtmlAttribute: return look(QColor(156, 220, 254));
    case lsHtmlValue: return look(QColor(206, 145, 120));
    case lsHtmlEntity: return look(QColor(215, 186, 125));
    case lsHtmlComment: return look(QColor(106, 153, 85), false, true);
    default: return look(kDarkText);
  }
}

}  // namespace

QString SchemeName(TColorScheme scheme) {
  return scheme == TColorScheme::Dark ? QStringLiteral("Dark") : QStringLiteral("Light");
}

TColorScheme SchemeOfName(const QString& name) {
  return name.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0 ? TColorScheme::Dark
                                                                       : TColorScheme::Light;
}

TEditorSettings WithScheme(TEditorSettings settings, TColorScheme scheme) {
  const TEditorSettings light = TEditorSettings::Defaults();
  settings.ColorScheme = SchemeName(scheme);
  if (scheme == TColorScheme::Light) {
    settings.SelectionFore = light.SelectionFore;
    settings.SelectionBack = light.SelectionBack;
    settings.GutterFore = light.GutterFore;
    settings.GutterBack = light.GutterBack;
    settings.RightMarginColor = light.RightMarginColor;
    settings.CaretColor = light.CaretColor;
    settings.Styles = light.Styles;
    return settings;
  }
  settings.SelectionFore = QColor(255, 255, 255);
  settings.SelectionBack = QColor(38, 79, 120);
  settings.GutterFore = QColor(133, 133, 133);
  settings.GutterBack = QColor(37, 37, 38);
  settings.RightMarginColor = QColor(64, 64, 64);
  settings.CaretColor = QColor(174, 175, 173);
  for (auto& [style, look] : settings.Styles) look = DarkStyleLook(style);
  return settings;
}

QPalette SchemePalette(TColorScheme scheme) {
  if (scheme == TColorScheme::Light) return QApplication::style()->standardPalette();
  QPalette p;
  const QColor window(45, 45, 48);
  const QColor base(30, 30, 30);
  const QColor text(212, 212, 212);
  const QColor disabled(120, 120, 120);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(37, 37, 38));
  p.setColor(QPalette::ToolTipBase, QColor(37, 37, 38));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 90, 90));
  p.setColor(QPalette::Light, QColor(70, 70, 74));
  p.setColor(QPalette::Midlight, QColor(60, 60, 64));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(20, 20, 20));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  p.setColor(QPalette::Highlight, QColor(38, 79, 120));
  p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  p.setColor(QPalette::Link, QColor(86, 156, 214));
  p.setColor(QPalette::LinkVisited, QColor(197, 134, 192));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}
