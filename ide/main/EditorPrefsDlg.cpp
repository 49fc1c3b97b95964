#include "EditorPrefsDlg.h"

#include "ColorSchemes.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <set>

#include "IDEDialogs.h"
#include "Lexers.h"

namespace {

// The editor's coloured parts: a foreground (or the one colour) and, for
// some, a background.
struct TPartDef {
  const char* Name;
  QColor TEditorSettings::*Fore;
  QColor TEditorSettings::*Back;
};

const TPartDef kParts[] = {
    {"Selection", &TEditorSettings::SelectionFore, &TEditorSettings::SelectionBack},
    {"Gutter", &TEditorSettings::GutterFore, &TEditorSettings::GutterBack},
    {"Right margin", &TEditorSettings::RightMarginColor, nullptr},
    {"Caret", &TEditorSettings::CaretColor, nullptr},
    {"Breakpoint", &TEditorSettings::BreakpointFore, &TEditorSettings::BreakpointBack},
    {"Disabled breakpoint", &TEditorSettings::DisabledBreakpointFore,
     &TEditorSettings::DisabledBreakpointBack},
    {"Execution point", &TEditorSettings::ExecutionFore, &TEditorSettings::ExecutionBack},
    {"Bookmark", &TEditorSettings::BookmarkFore, &TEditorSettings::BookmarkBack},
};
constexpr int kPartCount = int(sizeof(kParts) / sizeof(kParts[0]));

// The styles shown after the parts, in style-number order.
QList<int> StyleNumbers() {
  QList<int> styles;
  for (int style = lsDefault + 1; style < lsStyleCount; ++style)
    if (!StyleName(style).isEmpty()) styles << style;
  return styles;
}

QIcon Swatch(const QColor& color) {
  QPixmap pixmap(24, 12);
  pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

QSpinBox* SpinBox(int min, int max, int value, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(min, max);
  box->setValue(value);
  return box;
}

QCheckBox* CheckBox(const QString& caption, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setChecked(checked);
  return box;
}

QString KeysText(const QList<QKeySequence>& keys) {
  QStringList texts;
  for (const QKeySequence& k : keys) texts << k.toString(QKeySequence::NativeText);
  return texts.join(QStringLiteral("; "));
}

}  // namespace

TEditorPrefsDialog::TEditorPrefsDialog(const TEditorSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("dlgEditorPrefs"));
  setWindowTitle(QStringLiteral("Editor preferences"));
  auto* column = new QVBoxLayout(this);
  pgcPages = new QTabWidget(this);
  pgcPages->setObjectName(QStringLiteral("pgcPages"));
  pgcPages->addTab(CreateOptionsPage(), QStringLiteral("Options"));
  pgcPages->addTab(CreateColoursPage(), QStringLiteral("Colours"));
  pgcPages->addTab(CreateKeysPage(), QStringLiteral("Keys"));
  column->addWidget(pgcPages);
  btnBox =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  column->addWidget(btnBox);
  connect(btnBox, &QDialogButtonBox::accepted, this, [this] {
    if (Apply()) accept();
  });
  connect(btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(btnBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
}

// ---- Options ---------------------------------------------------------------------

QWidget* TEditorPrefsDialog::CreateOptionsPage() {
  const TEditorSettings& s = settings_;
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);

  // The scheme sets the colours of every part and style at once; the
  // colours page then shows them, each still to be changed on its own.
  cbxColorScheme = new QComboBox(page);
  cbxColorScheme->setObjectName(QStringLiteral("cbxColorScheme"));
  for (const TColorScheme scheme : {TColorScheme::Light, TColorScheme::Dark})
    cbxColorScheme->addItem(SchemeName(scheme), int(scheme));
  cbxColorScheme->setCurrentIndex(int(SchemeOfName(s.ColorScheme)));
  connect(cbxColorScheme, &QComboBox::activated, this, [this](int index) {
    settings_ = WithScheme(settings_, TColorScheme(cbxColorScheme->itemData(index).toInt()));
    ShowElement();
  });
  form->addRow(QStringLiteral("Colour scheme:"), cbxColorScheme);

  chkSystemFont = CheckBox(QStringLiteral("System fixed-width font"), s.FontFamily.isEmpty(), page);
  cbxFontName = new QFontComboBox(page);
  cbxFontName->setFontFilters(QFontComboBox::MonospacedFonts);
  cbxFontName->setCurrentFont(s.FontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                     : QFont(s.FontFamily));
  cbxFontName->setEnabled(!s.FontFamily.isEmpty());
  connect(chkSystemFont, &QCheckBox::toggled, cbxFontName, &QWidget::setDisabled);
  spnFontSize = SpinBox(4, 96, s.FontSize, page);
  form->addRow(QStringLiteral("Font:"), chkSystemFont);
  form->addRow(QString(), cbxFontName);
  form->addRow(QStringLiteral("Font size (pixels):"), spnFontSize);

  chkSystemGutterFont = CheckBox(QStringLiteral("System font"), s.GutterFontFamily.isEmpty(), page);
  cbxGutterFontName = new QFontComboBox(page);
  cbxGutterFontName->setCurrentFont(s.GutterFontFamily.isEmpty()
                                        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                        : QFont(s.GutterFontFamily));
  cbxGutterFontName->setEnabled(!s.GutterFontFamily.isEmpty());
  connect(chkSystemGutterFont, &QCheckBox::toggled, cbxGutterFontName, &QWidget::setDisabled);
  spnGutterFontSize = SpinBox(4, 96, s.GutterFontSize, page);
  form->addRow(QStringLiteral("Gutter font:"), chkSystemGutterFont);
  form->addRow(QString(), cbxGutterFontName);
  form->addRow(QStringLiteral("Gutter font size (pixels):"), spnGutterFontSize);

  spnGutterWidth = SpinBox(0, 200, s.GutterWidth, page);
  spnLeftMargin = SpinBox(0, 100, s.LeftMargin, page);
  spnRightMargin = SpinBox(1, 1000, s.RightMargin, page);
  spnTabWidth = SpinBox(1, 32, s.TabWidth, page);
  spnIndentWidth = SpinBox(1, 32, s.IndentWidth, page);
  form->addRow(QStringLiteral("Gutter width:"), spnGutterWidth);
  form->addRow(QStringLiteral("Left margin:"), spnLeftMargin);
  form->addRow(QStringLiteral("Right margin column:"), spnRightMargin);
  form->addRow(QStringLiteral("Tab width:"), spnTabWidth);
  form->addRow(QStringLiteral("Block indent:"), spnIndentWidth);

  auto* flags = new QGridLayout();
  chkShowRightMargin = CheckBox(QStringLiteral("Show right margin"), s.ShowRightMargin, page);
  chkShowGutter = CheckBox(QStringLiteral("Show gutter"), s.ShowGutter, page);
  chkShowLineNumbers = CheckBox(QStringLiteral("Line numbers"), s.ShowLineNumbers, page);
  chkUseTabs = CheckBox(QStringLiteral("Use tab characters"), s.UseTabs, page);
  chkAutoIndent = CheckBox(QStringLiteral("Auto indent"), s.AutoIndent, page);
  chkShowAllChars = CheckBox(QStringLiteral("Show all characters"), s.ShowAllChars, page);
  chkWordWrap = CheckBox(QStringLiteral("Word wrap"), s.WordWrap, page);
  const QList<QCheckBox*> boxes = {chkShowRightMargin, chkShowGutter,   chkShowLineNumbers, chkUseTabs,
                                   chkAutoIndent,      chkShowAllChars, chkWordWrap};
  for (int i = 0; i < boxes.size(); ++i) flags->addWidget(boxes[i], i / 2, i % 2);
  form->addRow(flags);
  return page;
}

TEditorSettings TEditorPrefsDialog::Settings() const {
  TEditorSettings s = settings_;
  s.FontFamily = chkSystemFont->isChecked() ? QString() : cbxFontName->currentFont().family();
  s.FontSize = spnFontSize->value();
  s.GutterFontFamily =
      chkSystemGutterFont->isChecked() ? QString() : cbxGutterFontName->currentFont().family();
  s.GutterFontSize = spnGutterFontSize->value();
  s.GutterWidth = spnGutterWidth->value();
  s.LeftMargin = spnLeftMargin->value();
  s.RightMargin = spnRightMargin->value();
  s.TabWidth = spnTabWidth->value();
  s.IndentWidth = spnIndentWidth->value();
  s.ShowRightMargin = chkShowRightMargin->isChecked();
  s.ShowGutter = chkShowGutter->isChecked();
  s.ShowLineNumbers = chkShowLineNumbers->isChecked();
  s.UseTabs = chkUseTabs->isChecked();
  s.AutoIndent = chkAutoIndent->isChecked();
  s.ShowAllChars = chkShowAllChars->isChecked();
  s.WordWrap = chkWordWrap->isChecked();
  s.ColorScheme = SchemeName(TColorScheme(cbxColorScheme->currentData().toInt()));
  return s;
}

bool TEditorPrefsDialog::Apply() {
  const TEditorSettings settings = Settings();
  try {
    if (OnApply) OnApply(settings);
    return true;
  } catch (const std::exception& e) {
    IDEDialogs().Error(QString::fromUtf8(e.what()));
  }
  return false;
}

// ---- Colours ----------------------------------------------------------------------

QWidget* TEditorPrefsDialog::CreateColoursPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  lstElements = new QListWidget(page);
  lstElements->setObjectName(QStringLiteral("lstElements"));
  for (int i = 0; i < ElementCount(); ++i) lstElements->addItem(ElementName(i));
  row->addWidget(lstElements, 1);

  auto* column = new QVBoxLayout();
  btnForeground = new QPushButton(QStringLiteral("&Foreground..."), page);
  btnBackground = new QPushButton(QStringLiteral("&Background..."), page);
  chkBold = new QCheckBox(QStringLiteral("B&old"), page);
  chkItalic = new QCheckBox(QStringLiteral("&Italic"), page);
  lblSample = new QLabel(QStringLiteral("Sample text"), page);
  lblSample->setObjectName(QStringLiteral("lblSample"));
  lblSample->setAutoFillBackground(true);
  lblSample->setFrameShape(QFrame::Box);
  lblSample->setAlignment(Qt::AlignCenter);
  lblSample->setMinimumHeight(40);
  for (QWidget* w :
       {static_cast<QWidget*>(btnForeground), static_cast<QWidget*>(btnBackground),
        static_cast<QWidget*>(chkBold), static_cast<QWidget*>(chkItalic), static_cast<QWidget*>(lblSample)})
    column->addWidget(w);
  column->addStretch(1);
  row->addLayout(column);

  connect(lstElements, &QListWidget::currentRowChanged, this, [this] { ShowElement(); });
  connect(btnForeground, &QPushButton::clicked, this, [this] { PickColor(false); });
  connect(btnBackground, &QPushButton::clicked, this, [this] { PickColor(true); });
  const auto fontChanged = [this] {
    const int element = lstElements->currentRow();
    if (ElementIsStyle(element)) SetElementFont(element, chkBold->isChecked(), chkItalic->isChecked());
  };
  connect(chkBold, &QCheckBox::clicked, this, fontChanged);
  connect(chkItalic, &QCheckBox::clicked, this, fontChanged);
  lstElements->setCurrentRow(0);
  ShowElement();
  return page;
}

int TEditorPrefsDialog::ElementCount() const { return kPartCount + int(StyleNumbers().size()); }

QString TEditorPrefsDialog::ElementName(int element) const {
  if (element < 0 || element >= ElementCount()) return {};
  if (element < kPartCount) return QString::fromLatin1(kParts[element].Name);
  return StyleName(StyleNumbers().at(element - kPartCount));
}

int TEditorPrefsDialog::FindElement(const QString& name) const {
  for (int i = 0; i < ElementCount(); ++i)
    if (ElementName(i) == name) return i;
  return -1;
}

bool TEditorPrefsDialog::ElementIsStyle(int element) const {
  return element >= kPartCount && element < ElementCount();
}

bool TEditorPrefsDialog::ElementHasBackground(int element) const {
  if (ElementIsStyle(element)) return true;
  return element >= 0 && element < kPartCount && kParts[element].Back != nullptr;
}

QColor TEditorPrefsDialog::ElementColor(int element, bool background) const {
  if (ElementIsStyle(element)) {
    const int style = StyleNumbers().at(element - kPartCount);
    const auto it = settings_.Styles.find(style);
    const TStyleLook look = it != settings_.Styles.end() ? it->second : DefaultStyleLook(style);
    return background ? look.Back : look.Fore;
  }
  if (element < 0 || element >= kPartCount) return {};
  const TPartDef& part = kParts[element];
  if (background) return part.Back ? settings_.*(part.Back) : QColor();
  return settings_.*(part.Fore);
}

void TEditorPrefsDialog::SetElementColor(int element, bool background, const QColor& color) {
  if (!color.isValid()) return;
  if (ElementIsStyle(element)) {
    const int style = StyleNumbers().at(element - kPartCount);
    auto it = settings_.Styles.find(style);
    if (it == settings_.Styles.end()) it = settings_.Styles.emplace(style, DefaultStyleLook(style)).first;
    (background ? it->second.Back : it->second.Fore) = color;
  } else if (element >= 0 && element < kPartCount) {
    const TPartDef& part = kParts[element];
    if (background && !part.Back) return;
    settings_.*(background ? part.Back : part.Fore) = color;
  }
  if (element == lstElements->currentRow()) ShowElement();
}

void TEditorPrefsDialog::SetElementFont(int element, bool bold, bool italic) {
  if (!ElementIsStyle(element)) return;
  const int style = StyleNumbers().at(element - kPartCount);
  auto it = settings_.Styles.find(style);
  if (it == settings_.Styles.end()) it = settings_.Styles.emplace(style, DefaultStyleLook(style)).first;
  it->second.Bold = bold;
  it->second.Italic = italic;
  if (element == lstElements->currentRow()) ShowElement();
}

void TEditorPrefsDialog::ShowElement() {
  const int element = lstElements->currentRow();
  const bool style = ElementIsStyle(element);
  const QColor fore = ElementColor(element, false);
  const QColor back = ElementHasBackground(element) ? ElementColor(element, true) : QColor(Qt::white);
  btnForeground->setIcon(Swatch(fore));
  btnBackground->setIcon(Swatch(ElementColor(element, true)));
  btnBackground->setEnabled(ElementHasBackground(element));
  chkBold->setEnabled(style);
  chkItalic->setEnabled(style);
  QFont font = lblSample->font();
  if (style) {
    const int number = StyleNumbers().at(element - kPartCount);
    const auto it = settings_.Styles.find(number);
    const TStyleLook look = it != settings_.Styles.end() ? it->second : DefaultStyleLook(number);
    chkBold->setChecked(look.Bold);
    chkItalic->setChecked(look.Italic);
    font.setBold(look.Bold);
    font.setItalic(look.Italic);
  } else {
    chkBold->setChecked(false);
    chkItalic->setChecked(false);
    font.setBold(false);
    font.setItalic(false);
  }
  lblSample->setFont(font);
  QPalette palette = lblSample->palette();
  palette.setColor(QPalette::Window, back);
  palette.setColor(QPalette::WindowText, fore.isValid() ? fore : QColor(Qt::black));
  lblSample->setPalette(palette);
}

void TEditorPrefsDialog::PickColor(bool background) {
  const int element = lstElements->currentRow();
  if (background && !ElementHasBackground(element)) return;
  const QColor color = QColorDialog::getColor(ElementColor(element, background), this, ElementName(element));
  SetElementColor(element, background, color);
}

// ---- Keys ---------------------------------------------------------------------------

QWidget* TEditorPrefsDialog::CreateKeysPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  tvwCommands = new QTreeWidget(page);
  tvwCommands->setObjectName(QStringLiteral("tvwCommands"));
  tvwCommands->setColumnCount(3);
  tvwCommands->setHeaderLabels({QStringLiteral("Number"), QStringLiteral("Command"), QStringLiteral("Keys")});
  tvwCommands->setRootIsDecorated(false);
  tvwCommands->setUniformRowHeights(true);
  tvwCommands->header()->setStretchLastSection(true);
  tvwCommands->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tvwCommands->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  column->addWidget(tvwCommands, 1);

  auto* row = new QHBoxLayout();
  lstKeys = new QListWidget(page);
  lstKeys->setObjectName(QStringLiteral("lstKeys"));
  lstKeys->setMaximumHeight(80);
  row->addWidget(lstKeys, 1);
  auto* edits = new QVBoxLayout();
  edtKey = new QKeySequenceEdit(page);
  edtKey->setObjectName(QStringLiteral("edtKey"));
  btnAssign = new QPushButton(QStringLiteral("&Assign"), page);
  btnRemove = new QPushButton(QStringLiteral("&Remove"), page);
  edits->addWidget(new QLabel(QStringLiteral("New key:"), page));
  edits->addWidget(edtKey);
  edits->addWidget(btnAssign);
  edits->addWidget(btnRemove);
  row->addLayout(edits);
  column->addLayout(row);

  connect(tvwCommands, &QTreeWidget::currentItemChanged, this, [this] { ShowCommandKeys(); });
  connect(btnAssign, &QPushButton::clicked, this, [this] {
    const int command = SelectedCommand();
    if (command < 0 || edtKey->keySequence().isEmpty()) return;
    if (AssignKey(command, edtKey->keySequence())) edtKey->clear();
  });
  connect(btnRemove, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = lstKeys->currentItem();
    if (!item) return;
    RemoveKey(QKeySequence(item->data(Qt::UserRole).toString(), QKeySequence::PortableText));
  });
  FillCommands();
  return page;
}

void TEditorPrefsDialog::FillCommands() {
  const int selected = SelectedCommand();
  std::set<int> commands;
  for (const auto& [command, description] : settings_.Keys.Descriptions()) commands.insert(command);
  for (const TKeyMap::TBinding& b : settings_.Keys.Bindings()) commands.insert(b.Command);
  tvwCommands->clear();
  QTreeWidgetItem* current = nullptr;
  for (int command : commands) {
    auto* item = new QTreeWidgetItem(tvwCommands);
    item->setText(0, QString::number(command));
    item->setData(0, Qt::UserRole, command);
    item->setText(1, settings_.Keys.Description(command));
    item->setText(2, KeysText(settings_.Keys.AllKeysFor(command)));
    if (command == selected) current = item;
  }
  if (!current && tvwCommands->topLevelItemCount() > 0) current = tvwCommands->topLevelItem(0);
  if (current) tvwCommands->setCurrentItem(current);
  ShowCommandKeys();
}

int TEditorPrefsDialog::SelectedCommand() const {
  if (!tvwCommands) return -1;
  const QTreeWidgetItem* item = tvwCommands->currentItem();
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TEditorPrefsDialog::ShowCommandKeys() {
  lstKeys->clear();
  const int command = SelectedCommand();
  if (command < 0) return;
  for (const QKeySequence& keys : settings_.Keys.AllKeysFor(command)) {
    auto* item = new QListWidgetItem(keys.toString(QKeySequence::NativeText), lstKeys);
    item->setData(Qt::UserRole, keys.toString(QKeySequence::PortableText));
  }
  btnRemove->setEnabled(lstKeys->count() > 0);
}

bool TEditorPrefsDialog::AssignKey(int command, const QKeySequence& keys) {
  TKeyMap map = settings_.Keys;
  try {
    map.Bind(keys, command);
  } catch (const std::exception& e) {
    IDEDialogs().Error(QString::fromUtf8(e.what()));
    return false;
  }
  settings_.Keys = map;
  FillCommands();
  return true;
}

bool TEditorPrefsDialog::RemoveKey(const QKeySequence& keys) {
  if (!settings_.Keys.Unbind(keys)) return false;
  FillCommands();
  return true;
}
