#include "Plivon/PlayerWindow/PlayerView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "Plivon/Display/DisplayView.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/PlayerWindow/BrushedAluminium.h"
#include "Plivon/PlayerWindow/PlayerBottomBarView.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

namespace {

/// The thin rule between the display, the middle bar and the details.
class DividerRule final : public QWidget {
public:
    explicit DividerRule(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::Platform::separator.toQColor());
    }
};

} // namespace

PlayerView::PlayerView(UserSettings& uiSettings, PlayerViewModel& playerVM, DiscOpenActions& actions,
                       DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), uiSettings_(uiSettings), playerVM_(playerVM), actions_(actions), desktop_(desktop)
{
    setObjectName("PlayerView");
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);

    stack_ = new QWidget(this);
    stack_->setObjectName("PlayerStack");
    stack_->setMinimumWidth(minimumStackWidth);
    auto* stackLayout = new QVBoxLayout(stack_);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    displayArea_ = makeDisplayArea();
    middleBar_ = makeMiddleBar();
    detailsArea_ = makeDetailsArea();
    bottomBar_ = makeBottomBar();
    stackLayout->addWidget(displayArea_);
    stackLayout->addWidget(new DividerRule(stack_));
    stackLayout->addWidget(middleBar_);
    stackLayout->addWidget(new DividerRule(stack_));
    stackLayout->addWidget(detailsArea_, 1);
    stackLayout->addWidget(bottomBar_);

    toolbarArea_ = makeToolbarArea();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbarArea_);
    layout->addWidget(stack_, 1);

    // The views below follow the theme; the background does not depend on it.
    connect(&uiSettings_, &UserSettings::themeChanged, this, qOverload<>(&QWidget::update));
}

QWidget* PlayerView::makeToolbarArea()
{
    // At the top of the content: the window has no title bar to hold it.
    return new PlayerToolbar(uiSettings_, playerVM_, actions_, this);
}

QWidget* PlayerView::makeDisplayArea()
{
    // The display keeps its natural height and takes the whole width; it follows the theme.
    auto* display = new DisplayView(uiSettings_.theme(), uiSettings_, playerVM_, &actions_, stack_);
    connect(&uiSettings_, &UserSettings::themeChanged, display,
            [this, display] { display->setTheme(uiSettings_.theme()); });
    return display;
}

QWidget* PlayerView::makeMiddleBar()
{
    // Its height follows the parts it shows (the rate control, the volume dial).
    return new PlayerMiddleBarView(uiSettings_, playerVM_, stack_);
}

QWidget* PlayerView::makeDetailsArea()
{
    return new PlayerDetailsView(uiSettings_, playerVM_, desktop_, stack_);
}

QWidget* PlayerView::makeBottomBar()
{
    return new PlayerBottomBarView(playerVM_, stack_);
}

QSize PlayerView::sizeHint() const
{
    return QSize(preferredStackSize.width(), toolbarHeight + preferredStackSize.height()).expandedTo(minimumSizeHint());
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBrushedAluminiumBackground(painter, rect());
}

std::optional<PlivonKit::Url> PlayerView::droppedItem(const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = urls.front().toLocalFile();
    if (!QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    // Whether it is a folder is for the lookup to tell, off the GUI thread.
    return PlivonKit::Url::fileURL(QFile::encodeName(path).toStdString(), false);
}

void PlayerView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only what may open is taken; anything else gets the refusing pointer.
    if (event->mimeData()->hasUrls() && droppedItem(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PlayerView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && droppedItem(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PlayerView::dropEvent(QDropEvent* event)
{
    const auto item = event->mimeData()->hasUrls() ? droppedItem(event->mimeData()->urls()) : std::nullopt;
    if (!item) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened after the drop has finished: an alert must not run inside the drag-and-drop exchange.
    QMetaObject::invokeMethod(this, [this, item = *item] { actions_.openDroppedItem(item); }, Qt::QueuedConnection);
}

} // namespace Plivon
