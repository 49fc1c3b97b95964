// The colour schemes shipped with the IDE: the light one the editor has
// always had and a dark one. A scheme gives the editor's colours (text and
// every highlighting style, selection, caret, gutter, right margin) and the
// palette of the windows around it (menus, tab row, tool windows, dialogs).
// The scheme chosen is an editor setting ([Options] ColorScheme of the
// editor profile); the colours it gives can still be changed one by one.
#pragma once

#include <QPalette>
#include <QString>

#include "EditorSettings.h"

enum class TColorScheme { Light, Dark };

// "Light", "Dark"; any other name is the light scheme.
QString SchemeName(TColorScheme scheme);
TColorScheme SchemeOfName(const QString& name);

// The settings with the scheme's colours and its name; options, fonts and
// keys stay as they are.
TEditorSettings WithScheme(TEditorSettings settings, TColorScheme scheme);

// The palette of the windows for a scheme: the style's own for the light
// one.
QPalette SchemePalette(TColorScheme scheme);
