/*
 * Builds the Appearance settings pane. It has two groups: a dot-matrix font picker with a live
 * sample and its own Apply button, and a theme list beside an AppearancePreviewView with its own
 * Apply button. Each group keeps a selection apart from its stored preference string, and Apply
 * copies the selection into the SettingsStore. refresh() pushes this state back into every widget
 * with signals blocked: it marks the stored items with a "(Current)" marker, shows an Apply button
 * only where selection and stored value differ, and makes one of them the default. Return applies
 * the group changed most recently that still has a visible Apply. List rows and picker indices
 * follow the order of allCases.
 */
#include "Plivon/Settings/AppearanceSettingsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Display/DotMatrixMaskViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/AppearancePreview.h"
#include "Plivon/Settings/SettingsPaneStyle.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

const QString DotFontSampleView::sampleText = QStringLiteral("A quick brown fox jumps over the lazy dogcow.");
const QString DotFontSampleView::titleText = QStringLiteral("Clarus");

// Stands in for the stored theme when the store has none; it is compared with theme raw values.
const QString AppearanceSettingsView::defaultTheme = QStringLiteral("Zovoz Idarovev Ozu");
// Stands in for the stored font when the store has none; it is compared with family raw values.
const QString AppearanceSettingsView::defaultDotFont = QStringLiteral("PxPlus_IBM_VGA_8x14");
// Starts with a space because in the picker it is drawn right after the name; the theme marker
// sits at the trailing edge with markerSpacing before it.
const QString AppearanceSettingsView::fontCurrentMarker = QStringLiteral(" (Current)");
const QString AppearanceSettingsView::themeCurrentMarker = QStringLiteral("(Current)");

namespace {

/// The item's marker text ("(Current)"), empty on other items.
constexpr int markerRole = Qt::UserRole + 1;

/// Room between a name and its marker at the item's trailing edge.
constexpr int markerSpacing = 8;
/// The text's inset in a list item, on each side.
constexpr int itemTextInset = 6;

// Rounded up to whole points; an item without a marker reserves no room.
int markerWidth(const QString& marker)
{
    return marker.isEmpty()
               ? 0
               : static_cast<int>(std::ceil(QFontMetricsF(SettingsPaneStyle::captionFont()).horizontalAdvance(marker)));
}

/// The name as it fits beside its marker in `width`: cut with an ellipsis where it does not.
QString fittedName(int width, const QString& name, const QString& marker, const QFont& font, bool trailing)
{
    // Room for the marker, plus the spacing only when trailing: with a width of 150 and a 50-point
    // marker, a trailing name gets 92 points and one followed directly by its marker gets 100.
    const int markerRoom = markerWidth(marker) + (trailing && !marker.isEmpty() ? markerSpacing : 0);
    // Never given a negative width, even when the marker alone is wider than the item.
    return QFontMetrics(font).elidedText(name, Qt::ElideRight, std::max(0, width - markerRoom));
}

/// Draws an item's name and, where it has one, its marker in the caption font, italic, in the secondary colour:
/// right after the name (`trailing` false) or at the item's trailing edge.
void paintMarkedText(QPainter& painter, const QRect& rect, const QString& name, const QString& marker,
                     const QFont& font, const QColor& color, bool trailing)
{
    const QFont captionFont = SettingsPaneStyle::captionFont();
    const int markerAdvance = markerWidth(marker);
    const QFontMetrics metrics(font);
    const QString shown = fittedName(rect.width(), name, marker, font, trailing);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (!marker.isEmpty()) {
        // A trailing marker ends at the rect's exclusive right edge (right() + 1); otherwise it
        // starts exactly where the elided name ends.
        const int left = trailing ? rect.right() + 1 - markerAdvance : rect.left() + metrics.horizontalAdvance(shown);
        painter.setFont(captionFont);
        painter.setPen(Color::Platform::secondaryLabel.toQColor());
        painter.drawText(QRect(left, rect.top(), markerAdvance, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         marker);
    }
    painter.restore();
}

class MarkerDelegate final : public QStyledItemDelegate {
public:
    MarkerDelegate(bool trailing, QObject* parent) : QStyledItemDelegate(parent), trailing_(trailing) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        // The style draws the background, selection and focus with the text cleared, so the name
        // is drawn only once, by paintMarkedText.
        initStyleOption(&item, index);
        const QString name = item.text;
        item.text.clear();
        QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        // The 6-point inset on each side is the same one shownThemeName subtracts, so what it
        // reports is what is drawn here.
        const QRect textRect = option.rect.adjusted(itemTextInset, 0, -itemTextInset, 0);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // The name takes the highlighted text colour on a selected row; the marker keeps the
        // secondary colour either way.
        const QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        paintMarkedText(*painter, textRect, name, index.data(markerRole).toString(), option.font, color, trailing_);
    }

private:
    bool trailing_;
};

/// The font picker: the closed box shows the chosen family with its marker as the list does.
class MarkedComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The frame and arrow are drawn without text, and the name with its marker is then drawn
        // into the edit field 2 points in.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        paintMarkedText(painter, field.adjusted(2, 0, 0, 0), currentText(), currentData(markerRole).toString(), font(),
                        palette().color(QPalette::ButtonText), false);
    }
};

/// The warning on screens of scale 1, in one amber colour with the button shadow.
class RetinaWarningView final : public QWidget {
public:
    static constexpr double symbolSize = 32;

    explicit RetinaWarningView(QWidget* parent) : QWidget(parent), symbol_("exclamationmark.triangle.fill")
    {
        // The 32-point symbol plus 8 points above and below gives 48, the height paneSize adds
        // when the warning shows.
        setFixedHeight(32 + 2 * 8);
    }

    static QString text()
    {
        return QStringLiteral("The Dot-Matrix effect is optimized for Retina displays\nand will not be visible on "
                              "your current screen.");
    }
    static Color color() { return Color::hsb(43.0 / 360.0, 0.6, 0.9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = systemFont(12, QFont::Normal, false, true);
        const QFontMetricsF metrics(font);
        // With flags 0 the size covers both lines of the text, split at the newline.
        const QSizeF textSize = metrics.size(0, text());
        const double spacing = 8;
        const QSizeF symbol = symbol_.sizeForPointSize(symbolSize);
        const double width = symbol.width() + spacing + textSize.width();
        // The symbol and text are centred horizontally as one block in a 32-point row, 8 points
        // from the top.
        const QRectF row((this->width() - width) / 2, 8, width, 32);
        EffectKey key("RetinaWarning");
        key.add(row.size());
        ButtonShadowViewModifier::paint(painter, row, key, [&](QPainter& p) {
            // The symbol is centred vertically in the 32-point row.
            symbol_.paint(p, QRectF(QPointF(0, (32 - symbol.height()) / 2), symbol), color());
            p.setFont(font);
            p.setPen(color().toQColor());
            p.drawText(QRectF(symbol.width() + spacing, 0, textSize.width() + 1, 32), Qt::AlignLeft | Qt::AlignVCenter,
                       text());
        });
    }

private:
    SymbolImage symbol_;
};

/// A row of `height` points padded by `padding` on all edges, holding a flexible space and `button` at its end.
QWidget* applyRow(QPushButton* button, int height, QMargins padding, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // The stretch pushes the button to the row's trailing end.
    layout->addStretch(1);
    layout->addWidget(button);
    // Fixes the height to the row height plus the top and bottom padding: 24 + 8 + 8 = 40 for the
    // font group.
    row->setFixedHeight(height + padding.top() + padding.bottom());
    button->setParent(row);
    return row;
}

} // namespace

// MARK: - Font sample

DotFontSampleView::DotFontSampleView(DotFont::Family family, double displayScale, QWidget* parent)
    : QWidget(parent), family_(family), displayScale_(displayScale)
{
    // The sample has a fixed height; its width follows the layout.
    setFixedHeight(static_cast<int>(height));
    (void)family_.face();
}

void DotFontSampleView::setFamily(DotFont::Family family)
{
    // The same family returns at once: its file is not read again and the view is not repainted.
    if (family == family_) {
        return;
    }
    family_ = family;
    // The file is read now, not while painting.
    (void)family_.face();
    update();
}

void DotFontSampleView::setDisplayScale(double scale)
{
    // An unchanged scale causes no repaint.
    if (scale == displayScale_) {
        return;
    }
    displayScale_ = scale;
    update();
}

// Static, so it draws from its arguments alone; dotted chooses between the masked raster and plain
// white glyphs.
void DotFontSampleView::paint(QPainter& painter, const QRectF& bounds, DotFont::Family family, bool dotted)
{
    const DotFont regular{family, DotFont::Size::regular};
    const DotFont title{family, DotFont::Size::title};
    const std::string sample = sampleText.toStdString();
    const std::string clarus = titleText.toStdString();
    // A line wider than the pane is cut with an ellipsis.
    const PsfTextLayout sampleDots = layoutText(sample, regular, bounds.width());
    const PsfTextLayout titleDots = layoutText(clarus, title, bounds.width());
    const double spacing = 8;
    // The sample line and the title are stacked 8 points apart, and the block is centred
    // vertically in the bounds.
    const double blockHeight = regular.lineHeight() + spacing + title.lineHeight();
    double y = bounds.top() + (bounds.height() - blockHeight) / 2;
    const auto drawLine = [&](const PsfTextLayout& dots, const DotFont& font, const std::string& text) {
        // Each dot column and row takes dotSize points, so the drawn size depends only on the
        // layout and the font.
        const QSizeF size(dots.columns() * font.dotSize(), dots.rows() * font.dotSize());
        const QRectF rect(bounds.left() + (bounds.width() - size.width()) / 2, y, size.width(), size.height());
        // y advances before the empty check, so an empty first line still keeps the title in its
        // place.
        y += font.lineHeight() + spacing;
        if (size.isEmpty()) {
            return;
        }
        const auto draw = [&](QPainter& p) { PsfTextPainter::draw(p, dots, QPointF(0, 0), font.dotSize(), Qt::white); };
        // Without the dot grid, the glyphs are drawn straight onto the painter at the line's
        // top-left.
        if (!dotted) {
            painter.save();
            painter.translate(rect.topLeft());
            draw(painter);
            painter.restore();
            return;
        }
        EffectKey key("DotFontSample");
        // The key carries the text, the family and the size, which fix both the layout and the dot
        // size.
        key.add(text).add(int(font.family)).add(int(font.size));
        // No reach: the mask stays inside the line's rectangle, applied to the rendered image over
        // its device-independent size.
        paintWithEffect(painter, rect, 0, key, draw, [](const QImage& content) {
            QImage dottedContent = content;
            DotMatrixMaskViewModifier mask;
            mask.apply(dottedContent, QRectF(QPointF(0, 0), content.deviceIndependentSize()));
            return dottedContent;
        });
    };
    drawLine(sampleDots, regular, sample);
    drawLine(titleDots, title, clarus);
}

void DotFontSampleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The dot grid is used only where SettingsPaneStyle counts the scale as Retina.
    paint(painter, QRectF(rect()), family_, SettingsPaneStyle::isRetina(displayScale_));
}

// MARK: - The pane

QSize AppearanceSettingsView::paneSize(double displayScale)
{
    // The pane is 48 points taller when the warning shows, exactly the warning view's fixed
    // height.
    return QSize(paneWidth, warnsOfMissingDots(displayScale) ? 720 : 672);
}

bool AppearanceSettingsView::warnsOfMissingDots(double displayScale)
{
    // Warns only below scale 2, and only when the mask modifier draws no dot grid at that scale.
    return displayScale < 2 && !DotMatrixMaskViewModifier::drawsDotGrid(displayScale);
}

// Stored values that are absent fall back to the defaults, so the preference strings are never
// empty because of a missing entry.
AppearanceSettingsView::AppearanceSettingsView(const UserSettings& uiSettings, SettingsStore& settings,
                                               double displayScale, QWidget* parent)
    : QWidget(parent), uiSettings_(uiSettings), settings_(settings), displayScale_(displayScale),
      userPreferenceTheme_(settings.theme().value_or(defaultTheme)),
      userPreferenceDotFont_(settings.dotFont().value_or(defaultDotFont))
{
    // The choices start from the stored values; one that names nothing keeps the initial choice.
    for (const DotFont::Family family : DotFont::Family::allCases) {
        // Raw values are compared as strings; the first family that matches is chosen.
        if (QString::fromUtf8(family.rawValue().data(), qsizetype(family.rawValue().size())) ==
            userPreferenceDotFont_) {
            selectedFont_ = family;
            break;
        }
    }
    // A stored theme name that matches no built-in theme leaves selectedTheme_ at its initial
    // value.
    if (auto theme = BuiltInTheme::fromRawValue(userPreferenceTheme_.toStdString())) {
        selectedTheme_ = *theme;
    }

    // Sized again in setDisplayScale below; it is set here as well, before the layout is built.
    setFixedSize(paneSize(displayScale_));
    auto* layout = new QVBoxLayout(this);
    const int padding = SettingsPaneStyle::panePadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    // Dot-matrix display font.
    auto* fontGroup = new SettingsGroupBox(QStringLiteral("Dot-Matrix Display Font"), this);
    QVBoxLayout* font = fontGroup->content();
    font->setContentsMargins(0, 0, 0, 0);
    // Whether the warning shows is decided in setDisplayScale, not here.
    warning_ = new RetinaWarningView(fontGroup->box());
    font->addWidget(warning_);

    auto* pickerRow = new QHBoxLayout();
    pickerRow->setContentsMargins(8, 8, 8, 8);
    auto* pickerLabel = new QLabel(QStringLiteral("Select Font"), fontGroup->box());
    fontPicker_ = new MarkedComboBox(fontGroup->box());
    // The picker's marker follows the name directly (trailing false).
    fontPicker_->setItemDelegate(new MarkerDelegate(false, fontPicker_));
    // Every family fits in the open list without scrolling.
    fontPicker_->setMaxVisibleItems(static_cast<int>(DotFont::Family::allCases.size()));
    for (const DotFont::Family family : DotFont::Family::allCases) {
        // Items are added in allCases order, so an item's index is its index in allCases, as the
        // change handler and refresh() assume.
        fontPicker_->addItem(QString::fromUtf8(family.displayName().data(), qsizetype(family.displayName().size())));
    }
    // Wide enough for the longest name with its marker: the closed box never cuts a name.
    int widest = 0;
    for (int i = 0; i < fontPicker_->count(); ++i) {
        widest = std::max(widest, fontPicker_->fontMetrics().horizontalAdvance(fontPicker_->itemText(i)));
    }
    // The closed box is as wide as the widest name, plus the font marker, plus 48 points.
    fontPicker_->setMinimumWidth(widest + QFontMetrics(SettingsPaneStyle::captionFont()).horizontalAdvance(
                                              fontCurrentMarker) + 48);
    pickerLabel->setBuddy(fontPicker_);
    pickerRow->addStretch(1);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(fontPicker_);
    pickerRow->addStretch(1);
    font->addLayout(pickerRow);

    sample_ = new DotFontSampleView(selectedFont_, displayScale_, fontGroup->box());
    auto* sampleRow = new QHBoxLayout();
    sampleRow->setContentsMargins(8, 0, 8, 0);
    sampleRow->addWidget(sample_);
    font->addLayout(sampleRow);

    // Created without a parent; applyRow places it in its row.
    fontApply_ = new QPushButton(QStringLiteral("Apply"));
    font->addWidget(applyRow(fontApply_, 24, QMargins(8, 8, 8, 8), fontGroup->box()));
    layout->addWidget(fontGroup);
    layout->addSpacing(32);

    // Theme.
    auto* themeGroup = new SettingsGroupBox(QStringLiteral("Theme"), this);
    QVBoxLayout* theme = themeGroup->content();
    theme->setContentsMargins(8, 8, 8, 0);
    auto* themeRow = new QHBoxLayout();
    themeRow->setSpacing(16);
    themeList_ = new QListWidget(themeGroup->box());
    // The theme list's marker is drawn at each row's trailing edge (trailing true).
    themeList_->setItemDelegate(new MarkerDelegate(true, themeList_));
    themeList_->setSelectionMode(QAbstractItemView::SingleSelection);
    themeList_->setAlternatingRowColors(true);
    themeList_->setUniformItemSizes(true);
    // Each theme by its display name, as the View menu names it.
    for (const BuiltInTheme builtIn : BuiltInTheme::allCases) {
        const std::string_view name = builtIn.displayName();
        // Rows follow allCases, so a row number is an index into allCases.
        themeList_->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    auto* listColumn = new QVBoxLayout();
    listColumn->setContentsMargins(0, 0, 0, 16);
    listColumn->addWidget(themeList_);
    auto* listHolder = new QWidget(themeGroup->box());
    listHolder->setLayout(listColumn);
    // 192 points, or as wide as the longest name with the current marker beside it and the list's scroll bar: no
    // name is cut where the pane has room for it.
    const QFontMetricsF nameMetrics(themeList_->font());
    double widestName = 0;
    for (int row = 0; row < themeList_->count(); ++row) {
        widestName = std::max(widestName, nameMetrics.horizontalAdvance(themeList_->item(row)->text()));
    }
    const int scrollBar = themeList_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, themeList_);
    // At least 192 points. Otherwise the list is as wide as the widest name, the 8-point spacing,
    // the marker, the 6-point inset on each side, both frame edges and the scroll bar.
    listHolder->setFixedWidth(std::max(192, static_cast<int>(std::ceil(widestName)) + markerSpacing +
                                                markerWidth(themeCurrentMarker) + 2 * itemTextInset +
                                                2 * themeList_->frameWidth() + scrollBar));
    themeRow->addWidget(listHolder);
    // The preview shows the selected theme but the applied family from uiSettings_, not the pane's
    // selected font.
    preview_ = new AppearancePreviewView(selectedTheme_.theme(), uiSettings_.dotFontFamily(), themeGroup->box());
    themeRow->addWidget(preview_, 1);
    auto* rowHolder = new QWidget(themeGroup->box());
    rowHolder->setLayout(themeRow);
    themeRow->setContentsMargins(0, 0, 0, 0);
    // 298 is the preview's size hint height.
    rowHolder->setFixedHeight(298);
    theme->addWidget(rowHolder);
    themeApply_ = new QPushButton(QStringLiteral("Apply"));
    theme->addWidget(applyRow(themeApply_, 32, QMargins(0, 0, 0, 16), themeGroup->box()));
    layout->addWidget(themeGroup);
    layout->addStretch(1);

    // An index of -1 or one past allCases is ignored.
    connect(fontPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && static_cast<size_t>(index) < DotFont::Family::allCases.size()) {
            selectDotMatrixFont(DotFont::Family::allCases[static_cast<size_t>(index)]);
        }
    });
    connect(themeList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<size_t>(row) < BuiltInTheme::allCases.size()) {
            selectTheme(BuiltInTheme::allCases[static_cast<size_t>(row)]);
        }
    });
    connect(fontApply_, &QPushButton::clicked, this, &AppearanceSettingsView::applyFont);
    connect(themeApply_, &QPushButton::clicked, this, &AppearanceSettingsView::applyTheme);
    // Return and the keypad's Enter both trigger the same action.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &AppearanceSettingsView::pressReturn);
    }
    // The preview shows the applied family.
    connect(&uiSettings_, &UserSettings::dotFontFamilyChanged, this,
            [this] { preview_->setDotFontFamily(uiSettings_.dotFontFamily()); });

    // Sets the warning's visibility and the pane's final size before refresh() fills in the
    // widgets.
    setDisplayScale(displayScale_);
    refresh();
}

AppearanceSettingsView::~AppearanceSettingsView() = default;

void AppearanceSettingsView::setDisplayScale(double scale)
{
    displayScale_ = scale;
    // Shown only when warnsOfMissingDots holds for the new scale.
    warning_->setVisible(warnsOfMissingDots(scale));
    sample_->setDisplayScale(scale);
    // The pane's height follows the warning's visibility, so a scale change can grow or shrink it
    // by 48 points.
    setFixedSize(paneSize(scale));
}

QString AppearanceSettingsView::shownThemeName(int row) const
{
    const QListWidgetItem* item = themeList_->item(row);
    if (item == nullptr) {
        return {};
    }
    // The item width minus the same insets the delegate uses, so this matches what is drawn.
    const int width = themeList_->visualItemRect(item).width() - 2 * itemTextInset;
    return fittedName(width, item->text(), item->data(markerRole).toString(), themeList_->font(), true);
}

bool AppearanceSettingsView::showsRetinaWarning() const
{
    // isHidden reflects only an explicit hide, so the answer holds even while the pane itself is
    // not shown.
    return !warning_->isHidden();
}

void AppearanceSettingsView::selectTheme(BuiltInTheme theme)
{
    // Only a real change moves the group to the end of the change order; refresh() runs either
    // way.
    const bool change = theme != selectedTheme_;
    selectedTheme_ = theme;
    if (change) {
        changed(Group::theme);
    }
    refresh();
}

void AppearanceSettingsView::selectDotMatrixFont(DotFont::Family family)
{
    const bool change = family != selectedFont_;
    selectedFont_ = family;
    if (change) {
        changed(Group::font);
    }
    refresh();
}

bool AppearanceSettingsView::fontApplyVisible() const
{
    // Compares the stored string with the selection's raw value; a stored value that names no
    // family keeps this true until Apply.
    return userPreferenceDotFont_.toStdString() != selectedFont_.rawValue();
}

bool AppearanceSettingsView::themeApplyVisible() const
{
    return userPreferenceTheme_.toStdString() != selectedTheme_.rawValue();
}

void AppearanceSettingsView::applyFont()
{
    const std::string_view raw = selectedFont_.rawValue();
    // The raw value is what is stored, and what refresh() and the Apply checks compare against.
    userPreferenceDotFont_ = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    settings_.setDotFont(userPreferenceDotFont_);
    refresh();
}

void AppearanceSettingsView::applyTheme()
{
    // The raw value, not the name the list shows.
    userPreferenceTheme_ = QString::fromStdString(selectedTheme_.rawValue());
    // Once stored, the selection equals the preference, so refresh() hides this Apply and moves
    // the Return target elsewhere.
    settings_.setTheme(userPreferenceTheme_);
    refresh();
}

std::optional<AppearanceSettingsView::Group> AppearanceSettingsView::returnTarget() const
{
    const auto visible = [this](Group group) {
        return group == Group::font ? fontApplyVisible() : themeApplyVisible();
    };
    // Looks at the most recently changed group first, then older ones.
    for (auto it = changeOrder_.rbegin(); it != changeOrder_.rend(); ++it) {
        if (visible(*it)) {
            return *it;
        }
    }
    // Falls back to the font, then the theme, for an Apply that is visible without any change
    // being recorded, for example when a stored value names nothing.
    for (const Group group : {Group::font, Group::theme}) {
        if (visible(group)) {
            return group;
        }
    }
    return std::nullopt;
}

void AppearanceSettingsView::pressReturn()
{
    const auto target = returnTarget();
    // With no target, Return does nothing.
    if (target == Group::font) {
        applyFont();
    } else if (target == Group::theme) {
        applyTheme();
    }
}

void AppearanceSettingsView::changed(Group group)
{
    // Erasing before appending moves the group to the end, so each group appears at most once.
    std::erase(changeOrder_, group);
    changeOrder_.push_back(group);
}

void AppearanceSettingsView::refresh()
{
    // The lists show the choices and mark the stored values; showing them chooses nothing.
    {
        // Blocking signals stops setCurrentIndex from calling selectDotMatrixFont, which would
        // record a change and call refresh() again.
        const QSignalBlocker blocker(fontPicker_);
        for (size_t i = 0; i < DotFont::Family::allCases.size(); ++i) {
            const DotFont::Family family = DotFont::Family::allCases[i];
            const bool current = userPreferenceDotFont_.toStdString() == family.rawValue();
            // Only the item whose raw value equals the stored string gets the marker; all the
            // others are cleared.
            fontPicker_->setItemData(static_cast<int>(i), current ? fontCurrentMarker : QString(), markerRole);
            if (family == selectedFont_) {
                fontPicker_->setCurrentIndex(static_cast<int>(i));
            }
        }
    }
    {
        // Blocked for the same reason: setCurrentRow would otherwise call selectTheme.
        const QSignalBlocker blocker(themeList_);
        for (size_t i = 0; i < BuiltInTheme::allCases.size(); ++i) {
            const BuiltInTheme theme = BuiltInTheme::allCases[i];
            const bool current = userPreferenceTheme_.toStdString() == theme.rawValue();
            themeList_->item(static_cast<int>(i))->setData(markerRole, current ? themeCurrentMarker : QString());
            if (theme == selectedTheme_) {
                themeList_->setCurrentRow(static_cast<int>(i));
            }
        }
    }
    // Both setters return early on an unchanged value, so a refresh repaints only what changed.
    sample_->setFamily(selectedFont_);
    preview_->setTheme(selectedTheme_.theme());
    fontApply_->setVisible(fontApplyVisible());
    themeApply_->setVisible(themeApplyVisible());
    // The Apply that Return presses is drawn as the default button.
    const auto target = returnTarget();
    // At most one button is the default, and none is when no Apply is visible.
    fontApply_->setDefault(target == Group::font);
    themeApply_->setDefault(target == Group::theme);
    // The closed box paints the marker from its current item's data, so it is repainted after the
    // markers are reset.
    fontPicker_->update();
}

} // namespace Plivon
