/*
 * Runs the settings window: a QMainWindow subclass with a toolbar of exclusive, checkable actions,
 * one per offered pane, and a QScrollArea that holds the pane being shown. A click on an item goes
 * through toolbarItemSelected, which turns the identifier back into a PreferencePane and calls
 * showPane. showPane builds a new view, deletes the old one, sizes the new one with paneSize and
 * calls fitToPane. fitToPane sizes the scroll area within contentRoom and moves the window back
 * into screenArea when needed. laidOutScale_ caches the scale in use; displayScaleChanged lays the
 * panes out again only when displayScale differs from it.
 */
#include "Plivon/Settings/PreferencesWindowController.h"

#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Platform/WindowCloseKeys.h"
#include "Plivon/Platform/WindowFit.h"
#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/Settings/BufferingSettingsView.h"
#include "Plivon/Settings/PermissionsSettingsView.h"
#include "Plivon/Settings/PlaybackSettingsView.h"
#include "Plivon/Settings/SettingsPaneStyle.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

// Indexed by PreferencePane::Value, so these arrays must keep the enum's order and count.
constexpr std::array<std::string_view, 4> rawValues{"Permissions", "Playback", "Buffering", "Appearance"};
// Symbol names, in the same order as rawValues.
constexpr std::array<const char*, 4> icons{"shield.lefthalf.filled", "play.circle", "memorychip", "paintbrush"};

} // namespace

/// The window: it follows the scale of its screen and the frame the window manager gives it, and closing it only
/// hides it.
class PreferencesWindowController::SettingsWindow final : public QMainWindow {
public:
    explicit SettingsWindow(PreferencesWindowController& controller) : controller_(controller) {}

    /// The frame the window was last fitted with.
    QMargins fittedFrame;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        // windowHandle is null until the native window exists, so the screen connection is made on
        // the first show that has one; screenWatched_ stops it from being made twice.
        if (windowHandle() != nullptr && !screenWatched_) {
            screenWatched_ = true;
            connect(windowHandle(), &QWindow::screenChanged, this, [this] {
                controller_.displayScaleChanged();
                controller_.fitToPane();
            });
        }
        // Every show reads the scale again and refits, since the screen or its available area may
        // have changed while the window was hidden.
        controller_.displayScaleChanged();
        controller_.fitToPane();
    }

    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
        // The window manager has framed the window: it is fitted again with the frame it really has.
        if (isVisible() && WindowFit::frameMargins(*this) != fittedFrame) {
            // fitToPane records the frame in fittedFrame, so a move that keeps the same frame,
            // including a move fitToPane makes itself, does not refit again.
            controller_.fitToPane();
        }
    }

private:
    PreferencesWindowController& controller_;
    bool screenWatched_ = false;
};

std::optional<PreferencesWindowController::PreferencePane>
PreferencesWindowController::PreferencePane::fromRawValue(std::string_view rawValue)
{
    // The comparison is exact, so for example "playback" gives nullopt.
    for (const Value pane : allCases) {
        if (rawValues[pane] == rawValue) {
            return PreferencePane(pane);
        }
    }
    return std::nullopt;
}

std::string_view PreferencesWindowController::PreferencePane::rawValue() const
{
    return rawValues[value_];
}

const char* PreferencesWindowController::PreferencePane::icon() const
{
    return icons[value_];
}

std::vector<PreferencesWindowController::PreferencePane> PreferencesWindowController::availablePanes(bool sandboxed)
{
    std::vector<PreferencePane> panes;
    for (const PreferencePane::Value pane : PreferencePane::allCases) {
        // Only the Permissions pane depends on the sandbox; the order follows allCases.
        if (pane != PreferencePane::permissions || sandboxed) {
            panes.push_back(pane);
        }
    }
    return panes;
}

PreferencesWindowController::PreferencePane PreferencesWindowController::firstPane(bool sandboxed)
{
    return sandboxed ? PreferencePane::permissions : PreferencePane::appearance;
}

QSize PreferencesWindowController::paneSize(PreferencePane pane, double displayScale)
{
    switch (pane) {
    case PreferencePane::permissions: return PermissionsSettingsView::paneSize;
    case PreferencePane::playback: return PlaybackSettingsView::paneSize;
    case PreferencePane::buffering: return BufferingSettingsView::paneSize;
    // Only the Appearance pane's size depends on the scale.
    case PreferencePane::appearance: return AppearanceSettingsView::paneSize(displayScale);
    }
    // Reached only for a value outside the enum.
    return {};
}

PreferencesWindowController::PreferencesWindowController(PlayerViewModel& playerVM, const UserSettings& uiSettings,
                                                         SettingsStore& settings,
                                                         SandboxBookmarkManager& bookmarkManager,
                                                         DesktopServices& desktop, bool sandboxed)
    : playerVM_(playerVM), uiSettings_(uiSettings), settings_(settings), bookmarkManager_(bookmarkManager),
      desktop_(desktop), sandboxed_(sandboxed)
{
    // The window has no Qt parent; the controller deletes it in its destructor.
    window_ = new SettingsWindow(*this);
    window_->setWindowTitle(QStringLiteral("Settings"));
    window_->setObjectName(QStringLiteral("Settings"));
    // No menu to hide the toolbar: the panes are the window's only content.
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    // A pane taller than the screen's room scrolls, at its own size.
    content_ = new QScrollArea(window_);
    content_->setFrameShape(QFrame::NoFrame);
    content_->setAlignment(Qt::AlignCenter);
    content_->setBackgroundRole(QPalette::Window);
    content_->viewport()->setBackgroundRole(QPalette::Window);
    window_->setCentralWidget(content_);
    // The window is as large as its content and cannot be resized.
    window_->layout()->setSizeConstraint(QLayout::SetFixedSize);

    addWindowCloseKeys(*window_);

    setupToolbar();
    // The scale must be set before showPane, which builds and sizes the first pane with it.
    // setupToolbar must also run first, because showPane checks a toolbar item and fitToPane reads
    // the toolbar's height.
    laidOutScale_ = displayScale();
    showPane(firstPane(sandboxed_));

    // The window gets its fitted size before it is centred, so the centring uses the real size.
    window_->adjustSize();
    const QMargins frame = WindowFit::frameMargins(*window_);
    const QRect place = WindowFit::centred(window_->size(), frame, screenArea());
    // centred gives the content rectangle; subtracting the left and top frame margins turns its
    // corner into the position that move takes.
    window_->move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

PreferencesWindowController::~PreferencesWindowController()
{
    // QPointer gives null if the window is already gone, and deleting null does nothing.
    delete window_.data();
}

void PreferencesWindowController::setupToolbar()
{
    toolbar_ = new QToolBar(QStringLiteral("Settings"), window_);
    toolbar_->setObjectName(QStringLiteral("SettingsToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Exclusive checking keeps at most one item checked, the one showPane marks.
    items_ = new QActionGroup(toolbar_);
    items_->setExclusive(true);
    for (const PreferencePane pane : availablePanes(sandboxed_)) {
        // The raw value serves as the item's label, its object name and the key that
        // toolbarItemSelected and showPane look up.
        const QString identifier = QString::fromLatin1(pane.rawValue().data(), qsizetype(pane.rawValue().size()));
        QAction* item = toolbar_->addAction(
            SettingsPaneStyle::symbolIcon(pane.icon(), QSizeF(24, 24), Color::Platform::primary), identifier);
        item->setObjectName(identifier);
        item->setCheckable(true);
        items_->addAction(item);
        // triggered fires on each click, including on the item already checked, which rebuilds
        // that pane.
        connect(item, &QAction::triggered, this, [this, identifier] { toolbarItemSelected(identifier); });
    }
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);
}

double PreferencesWindowController::displayScale() const
{
    if (displayScaleOverride_) {
        return *displayScaleOverride_;
    }
    // Without a window the scale falls back to 1.0.
    return window_ ? SettingsPaneStyle::screenScale(*window_) : 1.0;
}

void PreferencesWindowController::setDisplayScaleOverride(std::optional<double> scale)
{
    displayScaleOverride_ = scale;
    displayScaleChanged();
}

QRect PreferencesWindowController::screenArea() const
{
    return screenAreaOverride_ ? *screenAreaOverride_ : WindowFit::availableArea(*window_);
}

void PreferencesWindowController::setScreenAreaOverride(std::optional<QRect> area)
{
    screenAreaOverride_ = area;
    // Applies the new area at once by refitting.
    fitToPane();
}

void PreferencesWindowController::displayScaleChanged()
{
    const double scale = displayScale();
    // An unchanged scale returns early, so a show or a move to a screen of the same scale costs no
    // new layout.
    if (scale == laidOutScale_) {
        return;
    }
    laidOutScale_ = scale;
    // Only the Appearance view lays out for the scale; every pane gets the fixed size for it.
    if (auto* appearance = qobject_cast<AppearanceSettingsView*>(paneView_)) {
        appearance->setDisplayScale(scale);
    }
    paneView_->setFixedSize(paneSize(currentPane_, scale));
    fitToPane();
}

QSize PreferencesWindowController::contentRoom() const
{
    const QMargins frame = WindowFit::frameMargins(*window_);
    const QSize room = WindowFit::room(screenArea(), frame);
    // Until the window is shown the toolbar has no laid-out height, so its size hint is used. For
    // example, a room 800 high with a 52-point toolbar leaves 748.
    const int toolbar = toolbar_->isVisible() ? toolbar_->height() : toolbar_->sizeHint().height();
    return {room.width(), room.height() - toolbar};
}

void PreferencesWindowController::fitToPane()
{
    const QMargins frame = WindowFit::frameMargins(*window_);
    // Recorded before fitting, so moveEvent can tell a real frame change from the moves this
    // method makes.
    static_cast<SettingsWindow*>(window_.data())->fittedFrame = frame;
    // A true result means the scroll area's size changed; only then are the layout and the window
    // resized.
    if (WindowFit::fitScrollArea(*content_, paneSize(currentPane_, laidOutScale_), contentRoom())) {
        // A resize keeps the window's top-left corner in place.
        window_->layout()->activate();
        window_->adjustSize();
    }
    // The title bar stays on the screen and the foot above its panels.
    const QPoint corner(frame.left(), frame.top());
    const QRect place(window_->pos() + corner, window_->size());
    // fitted moves the content rectangle, if needed, so the window with its frame lies within
    // screenArea; the window moves only when the corner differs.
    const QRect fitted = WindowFit::fitted(place, frame, screenArea());
    if (fitted.topLeft() != place.topLeft()) {
        window_->move(fitted.topLeft() - corner);
    }
}

void PreferencesWindowController::showWindow()
{
    // A minimized window is brought back as it was (raising and activating leave it minimized).
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::showPane(PreferencePane pane)
{
    // Set first, because paneSize and fitToPane read it.
    currentPane_ = pane;
    QWidget* view = nullptr;
    switch (pane) {
    case PreferencePane::permissions: view = new PermissionsSettingsView(bookmarkManager_, desktop_); break;
    case PreferencePane::playback: view = new PlaybackSettingsView(settings_, desktop_); break;
    case PreferencePane::buffering:
        view = new BufferingSettingsView(playerVM_, uiSettings_, settings_, desktop_);
        break;
    // Appearance is built for laidOutScale_, the scale the rest of the window uses.
    case PreferencePane::appearance: view = new AppearanceSettingsView(uiSettings_, settings_, laidOutScale_); break;
    }
    // The pane before goes with everything it held.
    delete content_->takeWidget();
    // Updated right after the old view is deleted, so it does not point to a deleted pane when
    // displayScaleChanged next runs.
    paneView_ = view;
    view->setFixedSize(paneSize(pane, laidOutScale_));
    content_->setWidget(view);
    fitToPane();
    const QString identifier = QString::fromLatin1(pane.rawValue().data(), qsizetype(pane.rawValue().size()));
    // Marks the item even when showPane is called directly rather than from a click; the exclusive
    // group unchecks the others.
    for (QAction* item : items_->actions()) {
        if (item->objectName() == identifier) {
            item->setChecked(true);
        }
    }
}

void PreferencesWindowController::toolbarItemSelected(const QString& identifier)
{
    // The identifiers are ASCII raw values, so their UTF-8 form matches fromRawValue exactly.
    if (auto pane = PreferencePane::fromRawValue(identifier.toStdString())) {
        showPane(*pane);
    }
}

} // namespace Plivon
