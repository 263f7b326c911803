/*
 * Shows the server model's clients as tabs with cards, or a waiting view while there are none. The
 * constructor builds both views, then listens to the server model, the chat model and the tab
 * controller: followClients picks the view, syncCards matches the cards to the tabs,
 * showSelectedCard raises one and followSidePage decides whether the side page is made anew. A
 * tab's key is its connection id as text and links tab, card and client. The side page instead
 * applies the selected tab's index to the client list, so tabs and clients must keep the same
 * order.
 */
#include "ui/desktop/pages/connection_manager.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"
#include "ui/common/options.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/chat_page.h"
#include "ui/common/widgets/common_views.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/small_views.h"
#include "ui/common/window_names.h"
#include "ui/desktop/pages/cm_click_guard.h"
#include "ui/desktop/pages/cm_file_log_page.h"
#include "ui/desktop/pages/connection_card.h"
#include "ui/desktop/widgets/close_confirm_dialog.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/rebuild_box.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr int kTitleBarHeight = 28;
constexpr int kAppIconSize = 30;
constexpr int kCloseGlyphSize = 18;
constexpr int kMaxLabelWidth = 100;
constexpr int kTabTooltipDelayMs = 1000;

// Keeps the keyboard focus out of its content: a descendant that takes it loses it at once.
class KeyEventBlock : public QWidget {
  public:
    // The layout makes the child a descendant of this widget, which is what the focus handler
    // tests for. Clearing the focus makes Qt emit focusChanged again, this time with a null `now`,
    // so the handler ends there instead of calling itself without end.
    explicit KeyEventBlock(QWidget* child) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(child);
        setFocusPolicy(Qt::NoFocus);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && isAncestorOf(now)) {
                now->clearFocus();
            }
        });
    }
};

// The tab view's split: the side part on the left, as wide as the width leaves beside the card.
class SplitView : public QWidget {
  public:
    SplitView(QWidget* side, QWidget* card) : m_side(side), m_card(card) {
        side->setParent(this);
        card->setParent(this);
    }

  protected:
    // Places both parts by hand, without a layout, so they move only when this widget is resized.
    // The widths are cut to whole pixels. The card never reaches past the right edge: if the split
    // gave 200 for the side and 300 for the card in a width of 480, the card would get min(300,
    // 280) = 280. A side of 0 hides the side part and puts the card at x = 0.
    void resizeEvent(QResizeEvent*) override {
        const model::CmSideLayout split = model::cmSideLayout(width());
        const int side = static_cast<int>(split.side);
        m_side->setVisible(side > 0);
        m_side->setGeometry(0, 0, side, height());
        m_card->setGeometry(side, 0, std::min(static_cast<int>(split.card), width() - side), height());
    }

  private:
    QWidget* m_side;
    QWidget* m_card;
};

// The free part of the title bar without tabs: pressing and moving drags the window.
class DragArea : public QWidget {
  public:
    explicit DragArea(std::function<void()> startDragging) : m_startDragging(std::move(startDragging)) {
        setObjectName(QStringLiteral("cmDragArea"));
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The exchange clears the flag as it reads it, so one press starts at most one drag
        // however many moves follow, even if the release never arrives here because the window
        // system has taken over the pointer.
        if (std::exchange(m_pressed, false)) {
            m_startDragging();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_pressed = false;
        event->accept();
    }

  private:
    std::function<void()> m_startDragging;
    bool m_pressed = false;
};

// Eats the tooltip events of a tab's label, whose own tooltip is the client's name: a cm tab shows
// its connection id instead.
class NoOwnTooltip : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Answering true ends the delivery of a tooltip event before the label sees it; other events
    // pass on untouched.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// Keeps a client alive for as long as a tab's badge shows its count.
class ClientHold : public QObject {
  public:
    // The parent is the tab's box, so this reference is dropped when the box is destroyed. The
    // badge is given a bare pointer to the client's counter, which must not go away first, even
    // when the server model has already let go of the client.
    ClientHold(std::shared_ptr<model::Client> client, QObject* parent) : QObject(parent), m_client(std::move(client)) {}

  private:
    std::shared_ptr<model::Client> m_client;
};

QToolButton* closeGlyphButton(common::ShellContext& context, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(kCloseGlyphSize, kCloseGlyphSize));
    // The icon is a finished pixmap and can't follow the theme by itself, so it is painted once
    // now and again on a change of brightness. The colour is read from the context's theme data at
    // that moment, which is why the brightness argument goes unused.
    auto paint = [button, &context](theme::Brightness) {
        button->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::close, kCloseGlyphSize,
                                                  theme::toColor(context.themeData().tabbar.unSelectedIconColor),
                                                  button->devicePixelRatioF())));
    };
    paint(context.brightness.value());
    context.brightness.bind(button, paint);
    return button;
}

}  // namespace

ConnectionManager::ConnectionManager(const CmScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("connectionManager"));
    // The controller belongs to the server model and not to this widget; the destructor therefore
    // takes back the callback set here.
    DesktopTabController& controller = scope.server().tabController;
    controller.onSelected = [this](const QString& key) { onSelected(key); };
    scope.chat().forConnectionManager = true;

    // The order of the two addWidget calls matters: followClients selects the views by number, 0
    // for waiting and 1 for the tabs.
    m_views = new QStackedLayout(this);
    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("cmWaitingView"));
    auto* waitingColumn = new QVBoxLayout(m_waiting);
    waitingColumn->setContentsMargins(0, 0, 0, 0);
    waitingColumn->addWidget(buildTitleBar());
    auto* waiting = new QLabel(scope.tr(QStringLiteral("Waiting")));
    waiting->setObjectName(QStringLiteral("cmWaiting"));
    waiting->setAlignment(Qt::AlignCenter);
    waitingColumn->addWidget(waiting, 1);
    m_views->addWidget(m_waiting);
    m_views->addWidget(buildTabView());

    m_serverChanges = scope.server().addListener([this] { followClients(); });
    m_chatChanges = scope.chat().addListener([this] { followSidePage(); });
    // A change of the tab state can add, remove or select tabs, so the cards are matched first and
    // the side page follows. The page number is a separate observable and only decides which
    // existing card is raised.
    controller.state.bind(this, [this](const DesktopTabState&) {
        syncCards();
        followSidePage();
    });
    controller.page.bind(this, [this](int) { showSelectedCard(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { onApplicationStateChanged(state); });
    qApp->installEventFilter(this);
    // Started without waiting for it, and after the listeners are in place, so that a change it
    // announces reaches this view. Until then the two calls below show whatever tabs and clients
    // the model already has.
    utils::spawn(scope.server().updateClientState(), "cm updateClientState");
    syncCards();
    followClients();
}

// The selection callback captures `this` and would be called on a destroyed widget if a tab were
// selected later.
ConnectionManager::~ConnectionManager() {
    qApp->removeEventFilter(this);
    m_scope.server().tabController.onSelected = nullptr;
}

QWidget* ConnectionManager::buildTitleBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("cmTitleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(common::loadIcon(kAppIconSize));
    // The handlers in this bar hold the instance and a copy of the closing function instead of
    // reaching through this widget when they run.
    UiInstance* instance = &m_scope.instance;
    row->addWidget(new DragArea([instance] { instance->host().windows().startDragging(instance->windowId()); }), 1);
    row->addSpacing(4);
    QToolButton* close = closeGlyphButton(m_scope.context, QStringLiteral("cmCloseButton"));
    const std::function<void()> closeWindow = m_scope.closeWindow;
    connect(close, &QToolButton::clicked, this, [closeWindow] { closeWindow(); });
    row->addWidget(close);
    return bar;
}

QWidget* ConnectionManager::buildTabView() {
    common::ShellWindow& shell = common::ShellWindow::of(m_scope.instance);
    QToolButton* close = closeGlyphButton(m_scope.context, QStringLiteral("cmWindowCloseButton"));
    connect(close, &QToolButton::clicked, this, [this] {
        // The lambda is a temporary that is gone once the coroutine first suspends, and captures
        // would go with it. A parameter is copied into the coroutine's own frame, hence `self` is
        // passed as an argument.
        utils::spawn(
            [](ConnectionManager* self) -> QCoro::Task<> { (void)co_await self->handleWindowCloseButton(); }(this),
            "cm window close button");
    });
    const CmScope* scope = &m_scope;
    m_tabs = new DesktopTab(
        TabFrameWindow::of(shell), m_scope.server().tabController,
        DesktopTabOptions{
            .tail = close,
            .showMaximize = false,
            .pageViewBuilder = [this](QWidget* pageArea) { return buildPageView(pageArea); },
            .tabBuilder = [scope](const QString& key, QWidget*, QWidget* label, const TabThemeConf&) -> QWidget* {
                auto* box = new QWidget;
                box->setObjectName(QStringLiteral("cmTab:") + key);
                auto* row = new QHBoxLayout(box);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(4);
                // The label is the client's name, which is the peer's to choose.
                if (auto* text = qobject_cast<QLabel*>(label)) {
                    text->setTextFormat(Qt::PlainText);
                    // The label owns its filter, so both go together.
                    text->installEventFilter(new NoOwnTooltip(text));
                }
                row->addWidget(label);
                new DelayedTooltip(box, scope->context.timers, kTabTooltipDelayMs, [key] { return plainTooltip(key); });
                // A key that is no number, or whose client has already left, still gets a tab:
                // there is then no client to hold, and the badge is built on a null counter.
                bool ok = false;
                const int id = key.toInt(&ok);
                const std::shared_ptr<model::Client> client = ok ? scope->server().clientById(id) : nullptr;
                if (client) {
                    new ClientHold(client, box);
                }
                row->addWidget(common::unreadMessageCountBuilder(client ? &client->unreadChatMessageCount : nullptr));
                return box;
            },
            .labelGetter = nullptr,
            .maxLabelWidth = kMaxLabelWidth,
            .selectedBorderColor = std::nullopt,
            // A main-like frame never asks before its window closes: the tail's button does.
            .onWindowCloseButton = nullptr});
    return m_tabs;
}

// Creates m_cards and m_sidePage, which syncCards, showSelectedCard and followSidePage need; until
// it has run they return at once. The unused page area is made a child of the holder so that it
// still has an owner.
QWidget* ConnectionManager::buildPageView(QWidget* pageArea) {
    // The tab pages are the cards this view keeps per client; the frame's own page area stays
    // empty and out of sight.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("cmPageView"));
    pageArea->setParent(holder);
    pageArea->hide();
    m_cards = new QStackedWidget;
    m_cards->setObjectName(QStringLiteral("cmCards"));
    m_sidePage = new RebuildBox([this] { return buildSidePage(); });
    m_sidePage->setObjectName(QStringLiteral("cmSidePage"));
    const bool allowRemote = server_page::allowRemoteCMModification(m_scope.context.core);
    QWidget* side = m_sidePage;
    QWidget* card = m_cards;
    // The choice is made once, while the view is built. Only the card is wrapped against keyboard
    // focus; the side page isn't, so the fields of a chat can still be typed into. The two blocks
    // watch separate observables, and onApplicationStateChanged starts the checks for both.
    if (!allowRemote) {
        side = new widgets::RemoteBlock(m_scope.context, m_sidePageInputBlocked, side, true);
        card = new widgets::RemoteBlock(m_scope.context, m_panelInputBlocked, new KeyEventBlock(card), false);
    }
    side->setObjectName(QStringLiteral("cmSidePart"));
    card->setObjectName(QStringLiteral("cmCardPart"));
    auto* split = new SplitView(side, card);
    split->setObjectName(QStringLiteral("cmSplitView"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(split);
    return holder;
}

// Called by the rebuild box when followSidePage asks for a new page. It reads the selection afresh
// instead of being told it, and answers null when the selected index is outside the client list,
// for example -1, or 2 with two clients.
QWidget* ConnectionManager::buildSidePage() {
    const int index = m_scope.server().tabController.state.value().selected;
    const auto& clients = m_scope.server().clients();
    if (index < 0 || index >= static_cast<int>(clients.size())) {
        return nullptr;
    }
    if (clients[index]->type() == model::ClientType::file) {
        return new cm_detail::FileTransferLogPage(m_scope);
    }
    // The chat with the selected client.
    auto* chat = new QWidget;
    chat->setObjectName(QStringLiteral("cmChatSidePage"));
    auto* column = new QVBoxLayout(chat);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new widgets::ChatPage(m_scope.instance, m_scope.chat(), widgets::ChatPageType::desktopCM));
    return chat;
}

// Runs on server model notifications and once at construction. The side page is checked here too,
// because the client list can change while the selected index stays the same.
void ConnectionManager::followClients() {
    m_views->setCurrentIndex(m_scope.server().clients().empty() ? 0 : 1);
    followSidePage();
}

// Brings the cards in line with the tabs while reusing existing ones, so that a card keeps its
// state when other clients come and go. With cards for 3 and 4 and tabs 3 and 5, card 3 is kept,
// card 5 is built and card 4 is retired.
void ConnectionManager::syncCards() {
    if (m_cards == nullptr) {
        return;
    }
    const auto& tabs = m_scope.server().tabController.state.value().tabs;
    std::map<QString, QPointer<QWidget>> kept;
    for (const TabInfo& tab : tabs) {
        auto it = m_cardsByKey.find(tab.key);
        // The QPointer turns null if a card was destroyed elsewhere; such a card is built again. A
        // key that is no number gets no card.
        if (it != m_cardsByKey.end() && it->second) {
            kept.emplace(tab.key, it->second);
            continue;
        }
        bool ok = false;
        const int id = tab.key.toInt(&ok);
        if (ok) {
            kept.emplace(tab.key, server_page::buildConnectionCard(m_scope, id));
        }
    }
    for (auto& [key, card] : m_cardsByKey) {
        if (card && !kept.contains(key)) {
            // removeWidget leaves the card a child of the stack, so it has to be deleted
            // explicitly. The deletion waits for the event loop, since this method may have been
            // reached from a handler of the card itself.
            m_cards->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
    }
    m_cardsByKey = std::move(kept);
    // Only cards not yet in the stack are added, and the stack becomes their parent. They are
    // appended in order of arrival, which need not be the tab order, so showSelectedCard finds a
    // card by key and never by position.
    for (const TabInfo& tab : tabs) {
        auto it = m_cardsByKey.find(tab.key);
        if (it != m_cardsByKey.end() && m_cards->indexOf(it->second) < 0) {
            m_cards->addWidget(it->second);
        }
    }
    showSelectedCard();
}

void ConnectionManager::showSelectedCard() {
    if (m_cards == nullptr) {
        return;
    }
    const auto& tabs = m_scope.server().tabController.state.value().tabs;
    const int page = m_scope.server().tabController.page.value();
    // An index out of range, or a tab without a card, leaves the card shown before in place.
    if (page >= 0 && page < static_cast<int>(tabs.size())) {
        auto it = m_cardsByKey.find(tabs[page].key);
        if (it != m_cardsByKey.end() && it->second) {
            m_cards->setCurrentWidget(it->second);
        }
    }
    followSidePage();
}

// Sums up what the side page should show in one string: the kind, then the client's key, or empty
// when no client is selected. A notification that leaves this string unchanged, such as one from
// the chat about the same client, doesn't replace the page.
void ConnectionManager::followSidePage() {
    if (m_sidePage == nullptr) {
        return;
    }
    const int index = m_scope.server().tabController.state.value().selected;
    const auto& clients = m_scope.server().clients();
    QString shows;
    if (index >= 0 && index < static_cast<int>(clients.size())) {
        shows =
            (clients[index]->type() == model::ClientType::file ? QStringLiteral("file:") : QStringLiteral("chat:")) +
            clients[index]->key();
    }
    if (shows != m_sidePageShows) {
        // Stored before the rebuild, so that a nested call made while the page is being built
        // finds nothing changed and doesn't start a second rebuild.
        m_sidePageShows = shows;
        m_sidePage->rebuild();
    }
}

void ConnectionManager::onSelected(const QString& key) {
    bool ok = false;
    const int id = key.toInt(&ok);
    if (!ok) {
        return;
    }
    const std::shared_ptr<model::Client> client = m_scope.server().clientById(id);
    if (!client) {
        return;
    }
    // Peer and connection together form the key, so two connections of one peer keep separate
    // chats.
    const model::MessageKey messageKey{.peerId = client->peerId, .connId = id};
    model::ChatModel* chat = &m_scope.chat();
    chat->changeCurrentKey(messageKey);
    if (client->unreadChatMessageCount.value() > 0) {
        // The reset is queued and runs after the selection callback has returned. The captured
        // pointer keeps the client alive until then, and Qt drops the call if this widget is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [client, chat, messageKey] {
                client->unreadChatMessageCount.set(0);
                utils::spawn(chat->showChatPage(messageKey), "cm showChatPage");
            },
            Qt::QueuedConnection);
    }
    UiInstance& instance = m_scope.instance;
    instance.host().windows().setTitle(
        instance.windowId(),
        common::getWindowNameWithId(m_scope.context.core, client->peerId, utils::WindowType::Main));
    m_scope.files().updateCurrentClientId(id);
}

QCoro::Task<bool> ConnectionManager::handleWindowCloseButton() {
    // This copy and the weak pointer below live in the coroutine's frame. The window can disappear
    // while the question is open, so nothing after the await may touch a member.
    const std::function<void()> closeWindow = m_scope.closeWindow;
    if (m_scope.server().tabController.length() < 2) {
        closeWindow();
        co_return true;
    }
    const QString option = QString::fromLatin1(tabbar_widget::kConfirmClosingTabsOption);
    if (!common::mainGetLocalBoolOptionSync(m_scope.context.core, option)) {
        closeWindow();
        co_return true;
    }
    const std::weak_ptr<const int> window = m_scope.context.alive;
    const bool confirmed = co_await tabbar_widget::closeConfirmDialog(m_scope.dialogs);
    // The user's answer is returned even if the window is already gone; only the closing itself is
    // left out then.
    if (confirmed && !window.expired()) {
        closeWindow();
    }
    co_return confirmed;
}

// Installed on the application, so it sees events for other windows and for objects that aren't
// widgets; hence the cheap test of the type first and the cast after it. It only observes: the
// result comes from the base class, and the event goes on to its receiver.
bool ConnectionManager::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove) && m_tabs != nullptr) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && (widget == m_tabs || m_tabs->isAncestorOf(widget)) &&
            m_scope.server().minimiseTimerPending()) {
            m_scope.server().cancelMinimiseTimer();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts only when the application becomes active. With remote modification allowed there is nothing
// to check, as the page view is then built without blocks.
void ConnectionManager::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || server_page::allowRemoteCMModification(m_scope.context.core)) {
        return;
    }
    common::ShellCore& core = m_scope.context.core;
    for (const auto& block : {m_panelInputBlocked, m_sidePageInputBlocked}) {
        utils::spawn(common::shouldBeBlocked(core, m_scope.context.alive, block, {}, m_scope.context.timers),
                     "cm shouldBeBlocked");
    }
}

}  // namespace quillmar::desktop
