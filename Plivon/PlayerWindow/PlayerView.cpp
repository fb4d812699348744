#include "Plivon/PlayerWindow/PlayerView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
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

constexpr const char* cueSheetMimeType = "application/x-cue";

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

std::optional<PlayerView::DropTarget> PlayerView::dropTarget(const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = urls.front().toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return std::nullopt;
    }
    const std::string nativePath = QFile::encodeName(info.absoluteFilePath()).toStdString();
    if (info.isDir()) {
        return DropTarget{DropTarget::Kind::folder, PlivonKit::Url::fileURL(nativePath, true)};
    }
    if (!QMimeDatabase().mimeTypeForFile(info).inherits(QLatin1String(cueSheetMimeType))) {
        return std::nullopt;
    }
    return DropTarget{DropTarget::Kind::cueSheet, PlivonKit::Url::fileURL(nativePath, false)};
}

void PlayerView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only what opens is taken; anything else gets the refusing pointer.
    if (event->mimeData()->hasUrls() && dropTarget(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PlayerView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && dropTarget(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PlayerView::dropEvent(QDropEvent* event)
{
    const auto target = event->mimeData()->hasUrls() ? dropTarget(event->mimeData()->urls()) : std::nullopt;
    if (!target) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened after the drop has finished: an alert must not run inside the drag-and-drop exchange.
    QMetaObject::invokeMethod(
        this,
        [this, target = *target] {
            if (target.kind == DropTarget::Kind::folder) {
                actions_.openDroppedFolder(target.url);
            } else {
                actions_.openDroppedCueSheet(target.url);
            }
        },
        Qt::QueuedConnection);
}

} // namespace Plivon
