// Draws the items of the completion list: type word, bold name, parameters.
// Each item carries its declaration as a pointer in Qt::UserRole (the list
// refers to the declarations; the function list owns them).
#pragma once

#include "FunctionDefs.h"

#include <QFont>
#include <QStyledItemDelegate>
#include <QVariant>

class TFunctionListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Fixed height of every item.
  static constexpr int ItemHeight = 16;

  explicit TFunctionListDelegate(QObject* parent = nullptr);

  // The item data that refers to decl, and the declaration of an item (a
  // const or non-const TFunctionDecl pointer in Qt::UserRole; anything else
  // gives nullptr, and the item is drawn empty).
  static QVariant DeclData(const TFunctionDecl* decl);
  static const TFunctionDecl* DeclOf(const QModelIndex& index);

  // Horizontal positions of the three parts within an item whose left edge
  // is at left: type word at left + 2, name one "resource " further (so all
  // names start in one column), parameters after the bold name and a blank.
  struct Layout {
    int TypeX;
    int NameX;
    int ParamsX;
  };
  static Layout ItemLayout(const QFont& font, const TFunctionDecl& decl, int left);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
