#include "FunctionListDelegate.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

QFont BoldFont(const QFont& font) {
  QFont bold(font);
  bold.setBold(true);
  return bold;
}

}  // namespace

TFunctionListDelegate::TFunctionListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QVariant TFunctionListDelegate::DeclData(const TFunctionDecl* decl) { return QVariant::fromValue(decl); }

const TFunctionDecl* TFunctionListDelegate::DeclOf(const QModelIndex& index) {
  const QVariant data = index.data(Qt::UserRole);
  if (data.metaType() == QMetaType::fromType<const TFunctionDecl*>())
    return data.value<const TFunctionDecl*>();
  if (data.metaType() == QMetaType::fromType<TFunctionDecl*>()) return data.value<TFunctionDecl*>();
  return nullptr;
}

TFunctionListDelegate::Layout TFunctionListDelegate::ItemLayout(const QFont& font, const TFunctionDecl& decl,
                                                                int left) {
  Layout layout{};
  layout.TypeX = left + 2;
  layout.NameX = layout.TypeX + QFontMetrics(font).horizontalAdvance(QStringLiteral("resource "));
  layout.ParamsX =
      layout.NameX + QFontMetrics(BoldFont(font)).horizontalAdvance(decl.Name + QLatin1Char(' '));
  return layout;
}

void TFunctionListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QRect rect = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  // The keyboard focus stays in the editor while the list is shown, so the
  // selection is drawn in the active colours whatever has the focus.
  const QPalette& palette = option.palette;
  const QPalette::ColorGroup group =
      option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;

  painter->save();
  painter->setClipRect(rect);
  painter->fillRect(rect, palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

  if (const TFunctionDecl* decl = DeclOf(index)) {
    painter->setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const Layout layout = ItemLayout(option.font, *decl, rect.left());
    const auto draw = [&](int x, const QString& text) {
      painter->drawText(QRect(x, rect.top(), rect.right() - x + 1, rect.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    painter->setFont(option.font);
    draw(layout.TypeX, TypeToTypeWord(decl->ReturnType));
    painter->setFont(BoldFont(option.font));
    draw(layout.NameX, decl->Name);
    painter->setFont(option.font);
    draw(layout.ParamsX, decl->ParamsAsText());
  }
  painter->restore();
}

QSize TFunctionListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int width = 0;
  if (const TFunctionDecl* decl = DeclOf(index)) {
    const Layout layout = ItemLayout(option.font, *decl, 0);
    width = layout.ParamsX + QFontMetrics(option.font).horizontalAdvance(decl->ParamsAsText()) + 2;
  }
  return {width, ItemHeight};
}
