// The glyphs of the main window's tool bar actions, drawn in code so the IDE
// looks the same with or without an icon theme.
#pragma once

#include <QIcon>
#include <QString>

// The glyph of the action named name (for example "atnSave"); a null icon
// for actions without one.
QIcon ActionGlyph(const QString& name);
