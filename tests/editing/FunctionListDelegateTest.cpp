// Drawing of the completion list's items: type word, bold name in one
// column, parameters; selection colours; items refer to declarations.
#include "FunctionDefs.h"
#include "FunctionListDelegate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>

namespace {

class FunctionListDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    strlen_ = list_.AddLine(QStringLiteral("int strlen(string str)"));
    fopen_ = list_.AddLine(QStringLiteral("resource fopen(string filename, string mode)"));
    phpinfo_ = list_.AddLine(QStringLiteral("void phpinfo"));
    for (int i = 0; i < list_.Count(); ++i) {
      auto* item = new QStandardItem;
      item->setData(TFunctionListDelegate::DeclData(list_.Items(i)), Qt::UserRole);
      model_.appendRow(item);
    }
    model_.appendRow(new QStandardItem);  // an item without a declaration
    font_ = QFont(QStringLiteral("DejaVu Sans"), 9);
  }

  // Paints item `row` into a 400 x 16 image and returns it.
  QImage Paint(int row, bool selected) {
    QImage image(400, TFunctionListDelegate::ItemHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // anything the delegate leaves unpainted shows
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.font = font_;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette.setColor(QPalette::Active, QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
    option.palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::yellow);
    // The list is not focused while the editor is: the inactive colours
    // must not be used for the selection.
    option.palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    option.palette.setCurrentColorGroup(QPalette::Inactive);
    QPainter painter(&image);
    delegate_.paint(&painter, option, model_.index(row, 0));
    return image;
  }

  // Columns [from, to) that contain a pixel other than the background.
  static int InkColumns(const QImage& image, int from, int to, QRgb background) {
    int columns = 0;
    for (int x = from; x < to; ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != background) {
          ++columns;
          break;
        }
      }
    }
    return columns;
  }

  TFunctionDeclList list_;
  TFunctionDecl* strlen_ = nullptr;
  TFunctionDecl* fopen_ = nullptr;
  TFunctionDecl* phpinfo_ = nullptr;
  QStandardItemModel model_;
  TFunctionListDelegate delegate_;
  QFont font_;
};

TEST_F(FunctionListDrawing, ItemsReferToTheirDeclarations) {
  EXPECT_EQ(TFunctionListDelegate::DeclOf(model_.index(0, 0)), strlen_);
  EXPECT_EQ(TFunctionListDelegate::DeclOf(model_.index(1, 0)), fopen_);
  EXPECT_EQ(TFunctionListDelegate::DeclOf(model_.index(3, 0)), nullptr);
  EXPECT_EQ(TFunctionListDelegate::DeclOf(QModelIndex()), nullptr);

  QListWidget widget;
  auto* item = new QListWidgetItem(&widget);
  item->setData(Qt::UserRole, TFunctionListDelegate::DeclData(phpinfo_));
  EXPECT_EQ(TFunctionListDelegate::DeclOf(widget.model()->index(0, 0)), phpinfo_);
  EXPECT_EQ(item->text(), "");
  item->setData(Qt::UserRole, QVariant::fromValue(fopen_));  // a non-const pointer
  EXPECT_EQ(TFunctionListDelegate::DeclOf(widget.model()->index(0, 0)), fopen_);
  item->setData(Qt::UserRole, QStringLiteral("strlen"));  // not a declaration
  EXPECT_EQ(TFunctionListDelegate::DeclOf(widget.model()->index(0, 0)), nullptr);
}

TEST_F(FunctionListDrawing, NamesStartInOneColumnAfterTheWidestTypeWord) {
  const QFontMetrics plain(font_);
  QFont boldFont(font_);
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  for (int left : {0, 30}) {
    for (const TFunctionDecl* decl : {strlen_, fopen_, phpinfo_}) {
      const auto layout = TFunctionListDelegate::ItemLayout(font_, *decl, left);
      EXPECT_EQ(layout.TypeX, left + 2);
      EXPECT_EQ(layout.NameX, left + 2 + plain.horizontalAdvance(QStringLiteral("resource ")));
      EXPECT_EQ(layout.ParamsX, layout.NameX + bold.horizontalAdvance(decl->Name + QLatin1Char(' ')));
    }
  }
  EXPECT_GT(bold.horizontalAdvance(QStringLiteral("strlen ")),
            plain.horizontalAdvance(QStringLiteral("strlen ")) - 1);
}

TEST_F(FunctionListDrawing, PaintsTypeNameAndParametersInTheirColumns) {
  const auto layout = TFunctionListDelegate::ItemLayout(font_, *strlen_, 0);
  const QImage image = Paint(0, false);
  const QRgb white = QColor(Qt::white).rgb();
  // Every pixel is painted: filled first.
  EXPECT_EQ(InkColumns(image, 0, image.width(), QColor(Qt::magenta).rgb()), image.width());
  EXPECT_EQ(InkColumns(image, 0, 2, white), 0);  // margin before the type word
  EXPECT_GT(InkColumns(image, 2, 2 + QFontMetrics(font_).horizontalAdvance("int"), white), 3);
  // The gap between "int" and the name column is empty: names line up.
  EXPECT_EQ(InkColumns(image, 2 + QFontMetrics(font_).horizontalAdvance("int "), layout.NameX, white), 0);
  EXPECT_GT(InkColumns(image, layout.NameX, layout.ParamsX, white), 10);   // strlen
  EXPECT_GT(InkColumns(image, layout.ParamsX, image.width(), white), 10);  // (string str)
  const int paramsEnd = layout.ParamsX + QFontMetrics(font_).horizontalAdvance("(string str)") + 2;
  EXPECT_EQ(InkColumns(image, paramsEnd, image.width(), white), 0);

  // Text is drawn in the text colour.
  bool black = false;
  for (int x = layout.NameX; x < layout.ParamsX && !black; ++x)
    for (int y = 0; y < image.height() && !black; ++y) black = image.pixel(x, y) == QColor(Qt::black).rgb();
  EXPECT_TRUE(black);
}

TEST_F(FunctionListDrawing, SelectedItemsUseTheActiveSelectionColours) {
  const QImage image = Paint(2, true);  // void phpinfo: parameters "(void)"
  const QRgb highlight = QColor(Qt::darkBlue).rgb();
  EXPECT_EQ(image.pixel(image.width() - 1, 0), highlight);
  EXPECT_EQ(image.pixel(0, image.height() - 1), highlight);
  const auto layout = TFunctionListDelegate::ItemLayout(font_, *phpinfo_, 0);
  EXPECT_GT(InkColumns(image, layout.ParamsX, image.width(), highlight), 5);  // "(void)" drawn
  bool yellow = false;
  for (int x = 0; x < image.width() && !yellow; ++x)
    for (int y = 0; y < image.height() && !yellow; ++y)
      yellow = image.pixel(x, y) == QColor(Qt::yellow).rgb();
  EXPECT_TRUE(yellow);
}

TEST_F(FunctionListDrawing, AnItemWithoutDeclarationIsOnlyFilled) {
  const QImage image = Paint(3, false);
  EXPECT_EQ(InkColumns(image, 0, image.width(), QColor(Qt::white).rgb()), 0);
}

TEST_F(FunctionListDrawing, ItemsAreSixteenPixelsHigh) {
  QStyleOptionViewItem option;
  option.font = font_;
  EXPECT_EQ(delegate_.sizeHint(option, model_.index(0, 0)).height(), 16);
  EXPECT_EQ(delegate_.sizeHint(option, model_.index(3, 0)).height(), 16);
  const auto layout = TFunctionListDelegate::ItemLayout(font_, *strlen_, 0);
  EXPECT_GT(delegate_.sizeHint(option, model_.index(0, 0)).width(), layout.ParamsX);
}

}  // namespace
