#pragma once
// A stand-in for a view of the player window that is not built yet: it takes the place and size the view will have,
// and shows its name over a faint dark panel so the window's layout can be judged.

#include <QSize>
#include <QString>
#include <QWidget>

namespace Plivon {

class PlaceholderView final : public QWidget {
    Q_OBJECT

public:
    /// `size`: the size the view asks for; a dimension of -1 takes what the layout offers.
    PlaceholderView(QString name, QSize size, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    /// Changes the size the view asks for (a view whose height follows a setting).
    void setPreferredSize(QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QSize size_;
};

} // namespace Plivon
