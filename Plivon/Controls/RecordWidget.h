#pragma once
// A thin widget around a drawing record (LEDView, DividerLine, LevelIndicatorView, ProgressBarView): it holds the
// record, asks it for its size, and has it paint itself into the widget's rectangle. Setting an equal record does
// nothing; any other record repaints. The record needs `sizeHint()` (logical size, room for its glow included),
// `paint(QPainter&, const QRectF& bounds)` and `==`.
//
// A record is a picture, never a control: the widget takes no pointer events, so its glow's room, which reaches over
// its neighbours, never takes a click meant for a control beneath it.

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <utility>

namespace Plivon {

template <typename Record>
class RecordWidget : public QWidget {
public:
    explicit RecordWidget(Record record = {}, QWidget* parent = nullptr) : QWidget(parent), record_(std::move(record))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const Record& record() const { return record_; }

    void setRecord(Record record)
    {
        if (record == record_) {
            return;
        }
        const bool resized = record.sizeHint() != record_.sizeHint();
        record_ = std::move(record);
        if (resized) {
            updateGeometry();
        }
        update();
    }

    QSize sizeHint() const override
    {
        const QSizeF size = record_.sizeHint();
        return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        record_.paint(painter, QRectF(rect()));
    }

private:
    Record record_;
};

} // namespace Plivon
