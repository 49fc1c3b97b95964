// The editor preferences dialog: the editor's options, the colours of its
// parts and of the highlighting styles, and the key bindings of its key map,
// edited on a copy of the editor's settings. OK and Apply hand the copy to
// OnApply (the main window applies it to the editor at once); Cancel drops
// what was not applied.
#pragma once

#include <QDialog>
#include <QKeySequence>

#include <functional>

#include "EditorSettings.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFontComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

class TEditorPrefsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TEditorPrefsDialog(const TEditorSettings& settings, QWidget* parent = nullptr);

  // The settings as the dialog's controls hold them now.
  TEditorSettings Settings() const;
  // Run by OK and Apply. An error it raises is shown in the error box and
  // the dialog stays open.
  std::function<void(const TEditorSettings&)> OnApply;
  // Hands Settings() to OnApply; false when that raised.
  bool Apply();

  // Colour elements: the editor's parts ("Selection", "Gutter", ...), then
  // the highlighting styles by their profile names ("Keyword", ...).
  int ElementCount() const;
  QString ElementName(int element) const;
  int FindElement(const QString& name) const;  // -1 when none
  bool ElementIsStyle(int element) const;
  bool ElementHasBackground(int element) const;
  // Foreground, or background; invalid for a part without a background.
  QColor ElementColor(int element, bool background) const;
  void SetElementColor(int element, bool background, const QColor& color);
  // Styles only.
  void SetElementFont(int element, bool bold, bool italic);

  // The key map being edited.
  const TKeyMap& Keys() const { return settings_.Keys; }
  // Adds a binding of one or two keys to a command. A clash with another
  // binding, or a bad sequence, is shown as an error and changes nothing.
  bool AssignKey(int command, const QKeySequence& keys);
  // Removes the binding of exactly this sequence.
  bool RemoveKey(const QKeySequence& keys);

  QTabWidget* pgcPages = nullptr;

  // Options page.
  QComboBox* cbxColorScheme = nullptr;
  QCheckBox* chkSystemFont = nullptr;
  QFontComboBox* cbxFontName = nullptr;
  QSpinBox* spnFontSize = nullptr;
  QCheckBox* chkSystemGutterFont = nullptr;
  QFontComboBox* cbxGutterFontName = nullptr;
  QSpinBox* spnGutterFontSize = nullptr;
  QSpinBox* spnGutterWidth = nullptr;
  QSpinBox* spnLeftMargin = nullptr;
  QSpinBox* spnRightMargin = nullptr;
  QSpinBox* spnTabWidth = nullptr;
  QSpinBox* spnIndentWidth = nullptr;
  QCheckBox* chkShowRightMargin = nullptr;
  QCheckBox* chkShowGutter = nullptr;
  QCheckBox* chkShowLineNumbers = nullptr;
  QCheckBox* chkUseTabs = nullptr;
  QCheckBox* chkAutoIndent = nullptr;
  QCheckBox* chkShowAllChars = nullptr;
  QCheckBox* chkWordWrap = nullptr;

  // Colours page.
  QListWidget* lstElements = nullptr;
  QPushButton* btnForeground = nullptr;
  QPushButton* btnBackground = nullptr;
  QCheckBox* chkBold = nullptr;
  QCheckBox* chkItalic = nullptr;
  QLabel* lblSample = nullptr;

  // Keys page.
  QTreeWidget* tvwCommands = nullptr;
  QListWidget* lstKeys = nullptr;
  QKeySequenceEdit* edtKey = nullptr;
  QPushButton* btnAssign = nullptr;
  QPushButton* btnRemove = nullptr;

  QDialogButtonBox* btnBox = nullptr;

 private:
  QWidget* CreateOptionsPage();
  QWidget* CreateColoursPage();
  QWidget* CreateKeysPage();
  void ShowElement();
  void PickColor(bool background);
  void FillCommands();
  void ShowCommandKeys();
  int SelectedCommand() const;

  TEditorSettings settings_;  // colours, styles and keys; options live in the controls
};
