/*
 * Fills a combo box with a fixed table of colours and paints both its drop-down rows and its
 * closed field through paintRow(), so that the two look alike. Each row carries its name as
 * display text and its colour as an integer in the user data, which the delegate and
 * selectedColor() turn back into a TColor. A style of the picker's own decides how the drop-down
 * opens.
 */
#include "platform/widgets/TColourPicker.h"

#include "platform/widgets/Accessible.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace platform {

namespace {

struct NamedColour {
    const char* name;
    TColor colour;
};

// The order here is the order of the rows in the drop-down.
constexpr NamedColour kColours[] = {
    {"Black", rgbColor(0, 0, 0)},        {"Maroon", rgbColor(128, 0, 0)},
    {"Green", rgbColor(0, 128, 0)},      {"Olive", rgbColor(128, 128, 0)},
    {"Navy", rgbColor(0, 0, 128)},       {"Purple", rgbColor(128, 0, 128)},
    {"Teal", rgbColor(0, 128, 128)},     {"Gray", rgbColor(128, 128, 128)},
    {"Silver", rgbColor(192, 192, 192)}, {"Red", rgbColor(255, 0, 0)},
    {"Lime", rgbColor(0, 255, 0)},       {"Yellow", rgbColor(255, 255, 0)},
    {"Blue", rgbColor(0, 0, 255)},       {"Fuchsia", rgbColor(255, 0, 255)},
    {"Aqua", rgbColor(0, 255, 255)},     {"White", rgbColor(255, 255, 255)},
};

constexpr int kSwatchWidth = 28;
constexpr int kGap = 4;

// A swatch sunk into the face by a two-pixel 3-D frame, then the colour's name.
void paintRow(QPainter& painter, const QRect& row, TColor colour, const QString& name,
              const QColor& textColour) {
    // In a row 18 pixels high the swatch is 28 by 14; the two one-pixel rings leave 24 by 10 for
    // the colour.
    const QRect swatch(row.left() + kGap, row.top() + 2, kSwatchWidth, row.height() - 4);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(swatch.topLeft(), swatch.topRight());
    painter.drawLine(swatch.topLeft(), swatch.bottomLeft());
    // Drawn after the grey edges, so white takes the bottom-left and top-right corners; the inner
    // ring is ordered the same way.
    painter.setPen(Qt::white);
    painter.drawLine(swatch.bottomLeft(), swatch.bottomRight());
    painter.drawLine(swatch.topRight(), swatch.bottomRight());
    const QRect inner = swatch.adjusted(1, 1, -1, -1);
    painter.setPen(Qt::black);
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(QColor(192, 192, 192));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
    painter.fillRect(inner.adjusted(1, 1, -1, -1), toQColor(colour));

    painter.setPen(textColour);
    // The name starts 4 + 28 + 4 = 36 pixels from the row's left edge.
    const QRect text = row.adjusted(kGap + kSwatchWidth + kGap, 0, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
}

class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses one painter for its rows, so the font and pen set here must not carry over
        // to the next.
        painter->save();
        painter->fillRect(option.rect,
                          option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setFont(option.font);
        paintRow(*painter, option.rect, TColor{index.data(Qt::UserRole).toInt()},
                 index.data(Qt::DisplayRole).toString(),
                 option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The base size covers the name alone; this adds the 36 pixels that paintRow() puts before
        // it. The least height of 18 keeps room for the swatch and its frame when the font is
        // small.
        size.rwidth() += kSwatchWidth + 2 * kGap;
        size.setHeight(std::max(size.height(), 18));
        return size;
    }
};

// Some styles open a drop-down as a menu showing every row; the picker shows a scrolling list of
// its set number of rows instead.
class ListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Zero makes QComboBox open a list limited by maxVisibleItems; other hints go to the base
        // style.
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TColourPicker::TColourPicker(QWidget* parent)
    : QComboBox(parent) {
    installAccessibleInterfaces();
    auto* popupStyle = new ListPopupStyle;
    // setStyle() does not take ownership, so the picker is made the parent and the style is
    // deleted with it.
    popupStyle->setParent(this);
    setStyle(popupStyle);
    setItemDelegate(new SwatchDelegate(this));
    for (const NamedColour& c : kColours)
        addItem(QString::fromLatin1(c.name), c.colour.value);
    // Adding the first item to an empty combo box makes it current, so the choice is cleared after
    // the rows are in.
    setCurrentIndex(-1);
    // Unlike currentIndexChanged, activated is not emitted when code sets the index.
    connect(this, &QComboBox::activated, this, &TColourPicker::picked);
}

TColor TColourPicker::selectedColor() const {
    // With no row chosen currentData() is an invalid variant, whose toInt() gives 0.
    return TColor{currentData().toInt()};
}

void TColourPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame and arrow; swatch and name are painted over them below, or nothing
    // when no row is chosen.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    // The style's edit field leaves out the arrow, so the row's contents are laid out beside it.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    paintRow(painter, field, selectedColor(), currentText(), palette().color(QPalette::ButtonText));
}

} // namespace platform
