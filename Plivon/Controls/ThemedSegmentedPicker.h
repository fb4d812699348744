#pragma once
// A row of touching segments drawn in the theme's accent colour, one per option, of which those whose value equals
// the selection are selected. Releasing the left button after pressing a segment selects that segment's option (also
// when it already was, and also when the pointer has left it meanwhile); while pressed a segment is drawn lighter.
// The row's outer corners and all corners of a selected segment are rounded. In a window that is not active the
// selected segment is grey. No hover effect, no animation, no keyboard focus.
//
// ThemedSegmentedPickerView draws and handles presses over segment indexes; ThemedSegmentedPicker<Value> adds the
// option values and the selection. The drawing is a pure function of (labels, selected flags, size, theme, window
// activity, pressed segment): `layout` and `paint`.

#include <QWidget>

#include <concepts>
#include <functional>
#include <optional>
#include <vector>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ThemeControlSize.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class ThemedSegmentedPickerView : public QWidget {
    Q_OBJECT

public:
    /// One laid-out segment.
    struct PickerSegment {
        QString label;
        bool isSelected = false;
        /// The padded label, from the row's top-left corner.
        QRectF frame;
        /// Leading corners take the size's radius on the first and on a selected segment, trailing corners on the
        /// last and on a selected one; the others are square.
        CornerRadii radii;
        double baseline = 0;
    };

    /// The segments side by side, each as wide as its own label plus the paddings. `selected` holds one flag per
    /// label.
    static std::vector<PickerSegment> layout(const std::vector<QString>& labels, const std::vector<bool>& selected,
                                             ThemeControlSize controlSize);
    /// The size of the row the segments make.
    static QSizeF rowSize(const std::vector<PickerSegment>& segments);
    /// The segment under `point` (row coordinates); absent outside every segment.
    static std::optional<int> segmentAt(const std::vector<PickerSegment>& segments, QPointF point);
    /// Draws the row with its top-left corner at `origin`.
    static void paint(QPainter& painter, QPointF origin, const std::vector<PickerSegment>& segments,
                      ThemeControlSize controlSize, const Theme& theme, bool active, std::optional<int> pressedIndex);

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    ThemeControlSize controlSize() const { return controlSize_; }
    void setControlSize(ThemeControlSize controlSize);
    const std::vector<PickerSegment>& segments() const { return segments_; }

    /// The segment being pressed; absent at rest.
    std::optional<int> pressedIndex() const { return pressedIndex_; }
    bool isWindowActive() const;
    /// The row's top-left corner in the widget (the row is centred).
    QPointF rowOrigin() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ThemedSegmentedPickerView(Theme theme, ThemeControlSize controlSize, QWidget* parent);

    void setSegments(const std::vector<QString>& labels, const std::vector<bool>& selected);
    /// A press on segment `index` ended.
    virtual void segmentReleased(int index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Theme theme_;
    ThemeControlSize controlSize_;
    std::vector<QString> labels_;
    std::vector<bool> selected_;
    std::vector<PickerSegment> segments_;
    std::optional<int> pressedIndex_;
};

/// The picker over options of any equality-comparable value type. The selection is the caller's value: the picker
/// holds a copy (`setSelection` replaces it, without a callback) and, when a segment is released, stores that
/// option's value and calls `onSelectionWritten` with it, every time, also when it equals the old selection.
template <std::equality_comparable Value>
class ThemedSegmentedPicker final : public ThemedSegmentedPickerView {
public:
    struct Option {
        QString label;
        Value value;
    };

    ThemedSegmentedPicker(const Theme& theme, std::vector<Option> options, ThemeControlSize controlSize,
                          Value selection, QWidget* parent = nullptr)
        : ThemedSegmentedPickerView(theme, controlSize, parent), options_(std::move(options)),
          selection_(std::move(selection))
    {
        refresh();
    }

    const std::vector<Option>& options() const { return options_; }
    const Value& selection() const { return selection_; }
    void setSelection(Value selection)
    {
        selection_ = std::move(selection);
        refresh();
    }

    /// Called on every release of a segment, with the value the selection now holds.
    std::function<void(const Value&)> onSelectionWritten;

protected:
    void segmentReleased(int index) override
    {
        if (index < 0 || static_cast<size_t>(index) >= options_.size()) {
            return;
        }
        const Value value = options_[static_cast<size_t>(index)].value;
        setSelection(value);
        if (onSelectionWritten) {
            const auto callback = onSelectionWritten;
            callback(value);
        }
    }

private:
    void refresh()
    {
        std::vector<QString> labels;
        std::vector<bool> selected;
        for (const Option& option : options_) {
            labels.push_back(option.label);
            selected.push_back(option.value == selection_);
        }
        setSegments(labels, selected);
    }

    std::vector<Option> options_;
    Value selection_;
};

} // namespace Plivon
