// The editor's settings (options, colours, styles, key map) and the editor
// profile file that holds them.
//
// Profile format: UTF-8 text, one entry per line. Blank lines and lines whose
// first non-blank character is ';' or '#' are comments. The first entry must
// be the section "[Kestrin Editor Profile]" with "Version=1". Every other
// entry belongs to the section above it, as "[Section]" lines and
// "Name=Value" lines (spaces around the name and value are ignored; the value
// runs to the end of the line):
//
//   [Kestrin Editor Profile]
//   Version=1
//
//   [Options]                 integers in decimal, booleans 1 or 0
//   FontFamily=               empty: the system's fixed-width font
//   FontSize=13               pixels
//   GutterFontFamily=         empty: the system's UI font
//   GutterFontSize=11         pixels
//   GutterWidth=24            least width of the line-number gutter, pixels
//   LeftMargin=2              pixels between gutter and text
//   RightMargin=80            column of the right margin line
//   ShowRightMargin=1
//   ShowGutter=1
//   ShowLineNumbers=1
//   TabWidth=2
//   IndentWidth=1             block indent step
//   UseTabs=0
//   AutoIndent=1
//   ShowAllChars=0
//   WordWrap=0
//   ColorScheme=Light         the scheme the colours came from (ColorSchemes.h)
//
//   [Colors]                  #rrggbb, "fore,back" where two are given
//   Selection=#ffffff,#000080
//   Gutter=#000000,#d4d0c8
//   RightMargin=#c0c0c0
//   Caret=#000000
//   Breakpoint=#ffffff,#ff0000          gutter glyph of an enabled breakpoint
//   DisabledBreakpoint=#ffffff,#808080
//   ExecutionPoint=#000000,#00c000
//   Bookmark=#ffffff,#008080
//
//   [Styles]                  per highlighting style (names as StyleName()):
//   Keyword=#000080,#ffffff,b            fore, back, flags (b bold, i italic)
//
//   [Commands]                command number = description
//   48=Create a new file                 "\\" is a backslash, "\n" a line break
//
//   [Keys]                    command number = key sequence (Qt's portable
//   12=Ctrl+X                 text; two keys as "Ctrl+K, Ctrl+B"); a number
//   12=Shift+Del              may appear on several lines, and an empty value
//   57=                       means that the command has no key.
//
// Loading starts from the editor's current settings: every entry present
// replaces its value, absent ones keep theirs. For each command number named
// in [Keys], that command's bindings are replaced by the ones listed (the
// other commands keep theirs); [Commands] sets descriptions. Any syntax
// error, unknown section or name, bad value or key sequence, or a key
// sequence that clashes with another, throws std::runtime_error
// "Invalid editor profile, line N: <reason>" and nothing is changed.
// Saving writes every entry, so saving and loading gives the same settings.
#pragma once

#include "KeyMap.h"
#include "Lexers.h"

#include <QColor>
#include <QIODevice>
#include <QString>

#include <map>

struct TEditorSettings {
  // Options
  QString FontFamily;        // empty: the system's fixed-width font
  int FontSize = 13;         // pixels
  QString GutterFontFamily;  // empty: the system's UI font
  int GutterFontSize = 11;   // pixels
  int GutterWidth = 24;
  int LeftMargin = 2;
  int RightMargin = 80;
  bool ShowRightMargin = true;
  bool ShowGutter = true;
  bool ShowLineNumbers = true;
  int TabWidth = 2;
  int IndentWidth = 1;
  bool UseTabs = false;
  bool AutoIndent = true;
  bool ShowAllChars = false;
  bool WordWrap = false;
  // The colour scheme ("Light", "Dark") whose colours the ones below were
  // set from; the windows around the editor follow it.
  QString ColorScheme = QStringLiteral("Light");

  // Colours
  QColor SelectionFore{255, 255, 255};
  QColor SelectionBack{0, 0, 128};
  QColor GutterFore{0, 0, 0};
  QColor GutterBack{212, 208, 200};
  QColor RightMarginColor{192, 192, 192};
  QColor CaretColor{0, 0, 0};
  QColor BreakpointFore{255, 255, 255};
  QColor BreakpointBack{255, 0, 0};
  QColor DisabledBreakpointFore{255, 255, 255};
  QColor DisabledBreakpointBack{128, 128, 128};
  QColor ExecutionFore{0, 0, 0};
  QColor ExecutionBack{0, 192, 0};
  QColor BookmarkFore{255, 255, 255};
  QColor BookmarkBack{0, 128, 128};

  // Highlighting styles by style number (every style of TLexStyle but 0).
  std::map<int, TStyleLook> Styles;

  TKeyMap Keys;

  // Every value as listed above, the default styles and TKeyMap::Default().
  static TEditorSettings Defaults();

  void Save(QIODevice& device) const;
  // Throws std::runtime_error; see the format above.
  static TEditorSettings Load(QIODevice& device, const TEditorSettings& base);

  friend bool operator==(const TEditorSettings&, const TEditorSettings&) = default;
};
