/*
 * Builds one pane of a file-transfer page and turns clicks on its tools into calls on the pane's
 * directory controller. The constructor creates the badge, the navigation row, the tools and the
 * list, then subscribes to the selection, the search text, the location mode and the brightness,
 * so that later changes reach the widgets that depend on them. The search text is shared with the
 * location bar and the list, the mode with the location bar alone. Slow work runs in spawned
 * coroutines; where one goes on to use the pane or its controller after a wait, it first checks
 * that the view or the session still exists.
 */
#include "ui/desktop/pages/file_manager_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/file_list_view.h"
#include "ui/desktop/pages/file_location_bar.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::file_manager_view";
constexpr int kToolIconSize = 20;
constexpr int kBadgeSize = 24;
// Opacity of the transfer button while nothing is selected; with a selection it is drawn at 1.0.
constexpr double kDimmedOpacity = 0.4;

}  // namespace

FileManagerView::FileManagerView(UiInstance& instance, std::shared_ptr<model::FFI> ffi,
                                 model::FileController& controller, QWidget* parent)
    : QWidget(parent),
      m_context(common::ShellWindow::of(instance).context()),
      m_ffi(std::move(ffi)),
      m_controller(controller) {
    // The name has to be set before applyTheme() runs, because the style sheet there selects the
    // pane by objectName().
    setObjectName(m_controller.isLocal ? QStringLiteral("localFilePane") : QStringLiteral("remoteFilePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addWidget(buildBadge());
    column->addWidget(buildNavigation());
    column->addWidget(buildTools());
    // The list gets the same search text object as the location bar, so what is typed there can
    // filter here without this class passing it on.
    m_list = new FileListView(m_context, m_ffi, m_controller, m_searchText, this);
    column->addWidget(m_list, 1);

    // Both subscriptions are kept in members because their callbacks hold a bare this; they must
    // not outlive the pane.
    m_selectionSubscription =
        m_controller.selectedItems.items.subscribe([this](const QList<model::Entry>&) { updateSelectionTools(); });
    // An emptied search leaves nothing selected that the filter hid.
    m_searchSubscription = m_searchText.subscribe([this](const QString& search) {
        if (search.isEmpty()) m_controller.selectedItems.clear();
    });
    m_mode.bind(this, [this](LocationStatus) { updateSearchButton(); });
    m_context.brightness.bind(this, [this](theme::Brightness) { applyTheme(); });
    // The first painting has to wait until all the buttons exist: applyTheme() and
    // updateSelectionTools() use the button members without a null check.
    applyTheme();
    updateSelectionTools();
    readPlatform();
}

FileManagerView::~FileManagerView() = default;

void FileManagerView::setMouseFocus(utils::Observable<MouseFocusScope>* focus) { m_list->setMouseFocus(focus); }

QWidget* FileManagerView::buildBadge() {
    auto* badge = new QWidget;
    badge->setObjectName(QStringLiteral("sideBadge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_platformBox = new QWidget;
    m_platformBox->setObjectName(QStringLiteral("platformBox"));
    m_platformBox->setFixedSize(kBadgeSize, kBadgeSize);
    auto* box = new QHBoxLayout(m_platformBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("platformProgress"));
    // A range of 0 to 0 makes Qt show a busy indicator without a percentage. It stays until
    // readPlatform() has a platform to show.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(kBadgeSize, 4);
    m_platformProgress = progress;
    box->addWidget(progress, 0, Qt::AlignCenter);
    auto* label = new QLabel(m_context.translate(m_controller.isLocal ? QStringLiteral("Local Computer")
                                                                      : QStringLiteral("Remote Computer")));
    label->setObjectName(QStringLiteral("sideLabel"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    row->addWidget(m_platformBox);
    row->addWidget(label);
    row->addStretch(1);
    return badge;
}

// Asks the session for the platform of this pane's side and swaps the busy indicator in the badge
// for the matching image. A failed call or an empty answer leaves the indicator as it is.
void FileManagerView::readPlatform() {
    std::weak_ptr<int> alive = m_alive;
    QPointer<FileManagerView> self(this);
    std::shared_ptr<model::FFI> ffi = m_ffi;
    const bool isRemote = !m_controller.isLocal;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda object, which is gone
    // once this statement ends and the coroutine may still be waiting.
    utils::spawn(
        [](std::shared_ptr<model::FFI> session, bool remote, QPointer<FileManagerView> view,
           std::weak_ptr<int> token) -> QCoro::Task<> {
            QString platform;
            try {
                auto answer = session->bridge().sessionGetPlatform(session->sessionId, remote);
                // The call has been made, so this coroutine gives up its share of the session
                // before it waits; a slow answer then does not keep a closed session alive through
                // this pointer.
                session.reset();
                platform = co_await answer;
            } catch (const std::exception& e) {
                // The badge keeps its progress indicator.
                VORN_INFO(kTarget, "sessionGetPlatform failed: {}", e.what());
                co_return;
            }
            // The pane may have been destroyed during the wait, so nothing of it may be touched
            // before this check.
            if (!view || token.expired() || platform.isEmpty()) co_return;
            view->m_platformProgress->hide();
            QWidget* image = widgets::getPlatformImage(QStringLiteral(":"), platform, kBadgeSize);
            view->m_platformBox->layout()->addWidget(image);
        }(std::move(ffi), isRemote, self, alive),
        "file pane platform");
}

// The object name is more than a label: applyTheme() finds most of these buttons by it to give
// them their icons, so a renamed button also needs its entry there changed. An empty tooltip sets
// none, which the search button uses because its tooltip depends on the mode.
QToolButton* FileManagerView::toolButton(const QString& name, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    if (!tooltip.isEmpty()) button->setToolTip(m_context.translate(tooltip));
    return button;
}

QWidget* FileManagerView::buildNavigation() {
    auto* navigation = new QWidget;
    navigation->setObjectName(QStringLiteral("paneNavigation"));
    auto* row = new QHBoxLayout(navigation);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QToolButton* back = toolButton(QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [this] {
        // Cleared before the controller moves, so entries picked in the folder being left do not
        // stay selected in the one that opens. The parent button does the same; a refresh stays in
        // place and keeps the selection.
        m_controller.selectedItems.clear();
        utils::spawn(m_controller.goBack(), "file pane back");
    });
    QToolButton* parent = toolButton(QStringLiteral("parentButton"), QStringLiteral("Parent directory"));
    connect(parent, &QToolButton::clicked, this, [this] {
        m_controller.selectedItems.clear();
        utils::spawn(m_controller.goToParentDirectory(), "file pane parent");
    });
    m_locationBar = new FileLocationBar(m_context, m_ffi, m_controller, m_mode, m_searchText);
    m_searchButton = toolButton(QStringLiteral("searchButton"), {});
    connect(m_searchButton, &QToolButton::clicked, this, [this] { onSearchButton(); });
    QToolButton* refresh = toolButton(QStringLiteral("refreshButton"), QStringLiteral("Refresh File"));
    connect(refresh, &QToolButton::clicked, this,
            [this] { utils::spawn(m_controller.refresh(), "file pane refresh"); });
    row->addWidget(back);
    row->addWidget(parent);
    row->addWidget(m_locationBar, 1);
    row->addWidget(m_searchButton);
    row->addWidget(refresh);
    return navigation;
}

QWidget* FileManagerView::buildTools() {
    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("paneTools"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QToolButton* home = toolButton(QStringLiteral("homeButton"), QStringLiteral("Home"));
    connect(home, &QToolButton::clicked, this,
            [this] { utils::spawn(m_controller.goToHomeDirectory(), "file pane home"); });
    QToolButton* createFolder = toolButton(QStringLiteral("createFolderButton"), QStringLiteral("Create Folder"));
    connect(createFolder, &QToolButton::clicked, this,
            [this] { utils::spawn(m_controller.createFolderAction(), "file pane create folder"); });
    m_deleteButton = toolButton(QStringLiteral("deleteButton"), QStringLiteral("Delete"));
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });
    m_moreButton = toolButton(QStringLiteral("moreButton"), QStringLiteral("More"));
    // The filter records where the button was pressed, since clicked() carries no position and
    // openMoreMenu() wants to open at the pointer.
    m_moreButton->installEventFilter(this);
    connect(m_moreButton, &QToolButton::clicked, this, [this] { openMoreMenu(); });
    const bool local = m_controller.isLocal;
    m_transferButton = toolButton(local ? QStringLiteral("sendButton") : QStringLiteral("receiveButton"),
                                  local ? QStringLiteral("Send") : QStringLiteral("Receive"));
    m_transferButton->setText(m_context.translate(local ? QStringLiteral("Send") : QStringLiteral("Receive")));
    m_transferButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow points to the other pane: after "Send", before "Receive".
    if (local) m_transferButton->setLayoutDirection(Qt::RightToLeft);
    // updateSelectionTools() casts the graphics effect of this button to QGraphicsOpacityEffect
    // without a check, so the effect must be set here and must keep this type. The button owns it.
    m_transferButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_transferButton));
    connect(m_transferButton, &QToolButton::clicked, this, [this] { sendSelection(); });
    // The local pane puts these four at the left and "Send" at the far right; the remote pane
    // mirrors that, with "Receive" at the far left.
    const QList<QWidget*> four{home, createFolder, m_deleteButton, m_moreButton};
    if (local) {
        for (QWidget* tool : four) row->addWidget(tool);
        row->addStretch(1);
        row->addWidget(m_transferButton);
    } else {
        row->addWidget(m_transferButton);
        row->addStretch(1);
        for (QWidget* tool : four) row->addWidget(tool);
    }
    return tools;
}

bool FileManagerView::eventFilter(QObject* watched, QEvent* event) {
    // The position is stored in screen coordinates. The press comes before the click it leads to,
    // so the value is there when the menu opens. The event is passed on rather than consumed,
    // otherwise the button would never report a click.
    if (watched == m_moreButton && event->type() == QEvent::MouseButtonPress)
        m_morePressedAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    return QWidget::eventFilter(watched, event);
}

// Gives the search button the look that fits the mode. The breadcrumb shows a magnifier, and the
// search field a cross that clears it. While a path is being edited, the cross is drawn in the
// hint color, without a tooltip, and the button is disabled.
void FileManagerView::updateSearchButton() {
    const theme::ThemeData& theme = m_context.themeData();
    const LocationStatus mode = m_mode.value();
    QColor color = theme::toColor(theme.textColor);
    widgets::Icon icon = widgets::Icon::search;
    QString tooltip = QStringLiteral("Search");
    if (mode == LocationStatus::pathLocation) {
        icon = widgets::Icon::close;
        color = theme::toColor(theme.hintColor);
        tooltip.clear();
    } else if (mode == LocationStatus::fileSearchBar) {
        icon = widgets::Icon::close;
        tooltip = QStringLiteral("Clear");
    }
    m_searchButton->setEnabled(mode != LocationStatus::pathLocation);
    m_searchButton->setToolTip(tooltip.isEmpty() ? QString() : m_context.translate(tooltip));
    // The icon is a pixmap drawn in a fixed color and for the current pixel ratio, so it has to be
    // made anew whenever the mode or the theme changes.
    m_searchButton->setIcon(QIcon(widgets::iconPixmap(icon, kToolIconSize, color, devicePixelRatioF())));
}

void FileManagerView::onSearchButton() {
    switch (m_mode.value()) {
        case LocationStatus::bread:
            // The mode changes first, so that the focus is requested for the search field and not
            // for the breadcrumb it replaces.
            m_mode.set(LocationStatus::fileSearchBar);
            m_locationBar->focusFieldSoon();
            break;
        case LocationStatus::fileSearchBar:
            // Setting the text to empty also triggers the subscription from the constructor, which
            // drops the selection made under the filter.
            m_searchText.set(QString());
            m_mode.set(LocationStatus::bread);
            break;
        case LocationStatus::pathLocation:
            break;
    }
}

// Two separate tests apply here. valid() decides whether Delete and the transfer button can be
// clicked, while the dimming depends only on whether anything is selected: no entries give opacity
// 0.4, one or more give 1.0, even if the selection is not valid.
void FileManagerView::updateSelectionTools() {
    const model::SelectedItems& selection = m_controller.selectedItems;
    const bool valid = selection.valid();
    m_deleteButton->setEnabled(valid);
    m_transferButton->setEnabled(valid);
    const bool empty = selection.items.value().isEmpty();
    m_transferButton->setProperty("dimmed", empty);
    static_cast<QGraphicsOpacityEffect*>(m_transferButton->graphicsEffect())->setOpacity(empty ? kDimmedOpacity : 1.0);
}

// Hands the selection to the controller and clears it once the removal has returned. If
// removeAction() throws, the clearing is skipped and the selection stays.
void FileManagerView::deleteSelection() {
    if (!m_controller.selectedItems.valid()) return;
    QPointer<FileManagerView> self(this);
    std::weak_ptr<model::FFI> owner = m_ffi;
    model::FileController* controller = &m_controller;
    utils::spawn(
        [](model::FileController* pane, std::weak_ptr<model::FFI> session) -> QCoro::Task<> {
            co_await pane->removeAction(pane->selectedItems);
            // The controller is reached through a plain pointer and belongs to the session, which
            // the weak pointer does not keep alive. If the session went away during the wait, the
            // pane's selection must not be touched any more.
            if (!session.expired()) pane->selectedItems.clear();
        }(controller, owner),
        "file pane delete");
}

void FileManagerView::sendSelection() {
    if (!m_controller.selectedItems.valid()) return;
    // The other pane's data names the target of the transfer. The selection is cleared only after
    // sendFiles() has returned, as it is the very object passed in.
    m_controller.sendFiles(m_controller.selectedItems, m_controller.otherPaneData());
    m_controller.selectedItems.clear();
}

// Builds the menu of the More button anew on each click, so the switch starts from the current
// option. Without an overlay to draw on, no menu opens.
void FileManagerView::openMoreMenu() {
    QWidget* overlay = m_context.navigatorOverlay;
    if (overlay == nullptr) return;
    // The menu callbacks capture the controller and not the view, because the menu can run them
    // without needing any widget of this pane.
    model::FileController* controller = &m_controller;
    auto showHidden = std::make_shared<utils::Observable<bool>>(m_controller.options.value().showHidden);
    // The switch works on its own copy of the value. Its callback ignores the new state it is
    // given and asks the controller to toggle the real option.
    auto hidden = std::make_shared<MenuEntrySwitchSync>(
        m_context.translate(QStringLiteral("Show Hidden Files")), showHidden,
        [controller](bool) -> QCoro::Task<> { co_await controller->toggleShowHidden(); });
    hidden->dismissOnClicked = true;
    auto button = [this](const QString& key, const QString& name, std::function<void()> proc) {
        auto entry = std::make_shared<MenuEntryButton>();
        entry->childBuilder = [label = m_context.translate(key), name](const TextStyle&) -> QWidget* {
            auto* text = new QLabel(label);
            text->setObjectName(name);
            return text;
        };
        entry->proc = std::move(proc);
        entry->dismissOnClicked = true;
        return entry;
    };
    auto selectAll = button(QStringLiteral("Select All"), QStringLiteral("menuSelectAll"), [controller] {
        // The entries are read when the item is clicked, not when the menu is built, so a listing
        // that changed in between is selected as it is now.
        controller->selectedItems.selectAll(controller->directory.value().entries);
    });
    auto unselectAll = button(QStringLiteral("Unselect All"), QStringLiteral("menuUnselectAll"),
                              [controller] { controller->selectedItems.clear(); });
    auto route = std::make_shared<MenuRoute>();
    const QList<QWidget*> items = buildMenuItems(m_context, {hidden, selectAll, unselectAll}, MenuConfig{}, route);
    // Until a mouse press has been recorded, for example when the button is first triggered from
    // the keyboard, the menu opens at the button's lower left corner.
    const QPoint pressed = m_morePressedAt.value_or(m_moreButton->mapToGlobal(m_moreButton->rect().bottomLeft()));
    // The menu keeps its route alive until it closes.
    (void)anchored_popup_menu::showMenu(m_context, route, items, QRectF(overlay->mapFromGlobal(pressed), QSizeF(0, 0)));
}

void FileManagerView::applyTheme() {
    const theme::ThemeData& theme = m_context.themeData();
    const QColor color = theme::toColor(theme.textColor);
    const auto iconOf = [&](widgets::Icon icon) {
        return QIcon(widgets::iconPixmap(icon, kToolIconSize, color, devicePixelRatioF()));
    };
    // Qt does not paint a style sheet background for a plain QWidget subclass unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    // %1 is the pane's object name, so for the local pane the first rule reads "#localFilePane {
    // background: ... }" and does not reach the other pane.
    setStyleSheet(QStringLiteral("#%1 { background: %2; } #sideBadge QLabel, #%1 QToolButton { color: %3; }")
                      .arg(objectName(), theme::cssColor(theme.scaffoldBackground), theme::cssColor(theme.textColor)));
    const std::array<std::pair<const char*, widgets::Icon>, 6> icons{
        {{"backButton", widgets::Icon::arrowBack},
         {"parentButton", widgets::Icon::arrowUpward},
         {"refreshButton", widgets::Icon::refresh},
         {"homeButton", widgets::Icon::home},
         {"createFolderButton", widgets::Icon::createNewFolder},
         {"deleteButton", widgets::Icon::deleteIcon}}};
    for (const auto& [name, icon] : icons)
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) button->setIcon(iconOf(icon));
    m_moreButton->setIcon(iconOf(widgets::Icon::moreHoriz));
    m_transferButton->setIcon(iconOf(m_controller.isLocal ? widgets::Icon::arrowForward : widgets::Icon::arrowBack));
    // The search button is left out of the table above because its icon and color depend on the
    // mode as well as on the theme.
    updateSearchButton();
}

}  // namespace quillmar::desktop
