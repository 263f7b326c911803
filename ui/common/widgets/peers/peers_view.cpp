/*
 * Builds the widget for one peer list: a stack holding an empty-list text and a scroll area of
 * cards. A change of the list, the search text or the sort key runs a full rebuild, which selects
 * records through matchPeers, hands them to the tab model and replaces the cards; a change of card
 * type only moves the existing cards. The tracker tells the poller how much of a card can be seen,
 * and the poller asks for online states through the view. Search text and sort key sit in a
 * settings component of the instance, so its views follow the same values. The view holds its list
 * by raw pointer, so the session object that owns the list must outlive it.
 */
#include "ui/common/widgets/peers/peers_view.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/peers/online_poller.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peer_card_menu.h"
#include "ui/common/widgets/peers/visibility_tracker.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peers_view {

namespace {

constexpr const char* kLogTarget = "ui::peers_view";
constexpr int kCardSpacing = 12;
// Read by PeersViewSettings::peerSort() and written by PeersView::rebuild(); both must use the
// same key, or a replaced sort key would not be found again.
const QString kSortOption = QStringLiteral("peer-sorting");

// Places its cards in rows that wrap at its width (grid and tile), or one under the other at its
// full width (list), and is as high as they need.
class CardGrid : public QWidget {
  public:
    explicit CardGrid(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("peerCards")); }

    void setCards(QList<QWidget*> cards, peer_card::PeerUiType type) {
        // The grid owns its cards: the previous ones are deleted here, so pointers taken from
        // cards() earlier are invalid after this call.
        qDeleteAll(m_cards);
        m_cards = std::move(cards);
        m_type = type;
        place();
        // Qt does not show a child that is added to an already visible parent, so new cards need
        // an explicit show().
        for (QWidget* card : m_cards) card->show();
    }
    void setType(peer_card::PeerUiType type) {
        m_type = type;
        place();
    }
    const QList<QWidget*>& cards() const { return m_cards; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The geometry depends on the width alone, so a resize that only follows from the new
        // minimum height computes the same placement again.
        place();
    }

  private:
    // Must run after a change of cards, type or width. Columns are those that fit with gaps
    // between them, and the extra kCardSpacing in the dividend stands for the gap the last column
    // does not need. With cards 200 wide, a width of 624 gives 636 / 212 = 3 columns, while 623
    // gives 2. At least one column is kept, so a narrow grid never divides by zero below.
    void place() {
        const QSize size = peer_card::cardSize(m_type, width());
        const int columns = m_type == peer_card::PeerUiType::list
                                ? 1
                                : std::max(1, (width() + kCardSpacing) / (size.width() + kCardSpacing));
        const int spacing = m_type == peer_card::PeerUiType::list ? 0 : kCardSpacing;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            m_cards[i]->setGeometry(column * (size.width() + spacing), row * (size.height() + spacing), size.width(),
                                    size.height());
        }
        // Rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. The height then drops the gap
        // after the last row, and no cards give height 0. As the minimum height it is what makes
        // the scroll area scroll.
        const int rows = (static_cast<int>(m_cards.size()) + columns - 1) / columns;
        setMinimumHeight(rows == 0 ? 0 : rows * (size.height() + spacing) - spacing);
    }

    QList<QWidget*> m_cards;
    peer_card::PeerUiType m_type = peer_card::PeerUiType::grid;
};

// A sad face above the empty list's text.
class SadFace : public QWidget {
  public:
    explicit SadFace(QColor color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(48, 48); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 3));
        painter.drawEllipse(QRectF(4, 4, 40, 40));
        // Set only after the outline is drawn, so that the eyes are filled and the face is not.
        painter.setBrush(m_color);
        painter.drawEllipse(QPointF(17, 19), 1.5, 1.5);
        painter.drawEllipse(QPointF(31, 19), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 30 and spanning 120 degrees draws the top of the ellipse, which makes the
        // mouth a frown.
        painter.drawArc(QRectF(14, 28, 20, 12), 30 * 16, 120 * 16);
    }

  private:
    QColor m_color;
};

// The view a BasePeersView builds, with its state: the shown records, the cards' visibility and
// the online polling.
class PeersView : public QWidget {
  public:
    // The list in the config must not be null, as it is dereferenced from here on. The poller is
    // made before the tracker, whose callback uses it, and both exist before the first rebuild,
    // which uses them too.
    PeersView(UiInstance& instance, BasePeersView config, QWidget* parent)
        : QWidget(parent),
          m_instance(instance),
          m_context(common::ShellWindow::of(instance).context()),
          m_config(std::move(config)) {
        setObjectName(QStringLiteral("peersView"));
        setProperty("listName", m_config.list->listName());

        auto* stack = new QStackedLayout(this);
        m_empty = buildEmptyTip();
        stack->addWidget(m_empty);
        m_area = new QScrollArea(this);
        m_area->setObjectName(QStringLiteral("peersViewScroll"));
        // Lets the grid take the viewport's width, so that its columns wrap instead of scrolling
        // sideways.
        m_area->setWidgetResizable(true);
        m_area->setFrameShape(QFrame::NoFrame);
        // The view paints the window's background; the scroll area shows it through.
        m_area->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget, #peerCards { background: transparent; }"));
        m_grid = new CardGrid(m_area);
        m_area->setWidget(m_grid);
        stack->addWidget(m_area);

        m_poller = new OnlinePoller(
            m_context.timers, [this](const QStringList& ids) { queryOnlines(ids); },
            [this]() -> QCoro::Task<bool> { return isUsingPublicServer(); }, this);
        m_tracker = new VisibilityTracker(m_area, m_context.timers, [this](const QString& key, double fraction) {
            // Tracker keys are the list name followed by the peer id, as buildCards() makes them;
            // cutting off the name's length leaves the id. With the name "abc", the key "abc42"
            // yields "42".
            m_poller->setVisibility(key.mid(m_config.list->listName().size()), fraction);
        });
        m_focus = instance.host().windows().addEventListener(
            instance.windowId(), [poller = QPointer<OnlinePoller>(m_poller)](host_api::WindowEvent event) {
                if (!poller) return;
                if (event == host_api::WindowEvent::Focus) poller->windowFocused();
                if (event == host_api::WindowEvent::Blur) poller->windowBlurred();
            });

        m_subscriptions.push_back(m_config.list->addListener([this] { rebuild(); }));
        m_searchSubscription = peerSearchText(instance).subscribe([this](const QString&) { rebuild(); });
        m_sortSubscription = peerSort(instance).subscribe([this](const QString&) { rebuild(); });
        m_typeSubscription =
            peer_card::peerCardUiType(instance).subscribe([this](const peer_card::PeerUiType&) { relayout(); });
        // Draws what the list already holds, without waiting for an event. It comes before start()
        // so that the ids of a loaded list and the tracked cards are in place when polling begins.
        rebuild();
        m_poller->start();
    }

    // Runs while the poller, a child widget's sibling in ownership, still exists: children are
    // deleted later, by the QObject base. The focus listener goes first, so that no window event
    // reaches the poller once it is stopped.
    ~PeersView() override {
        m_focus.reset();
        m_poller->stop();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(m_context.themeData().scaffoldBackground));
    }

  private:
    QWidget* buildEmptyTip() {
        auto* tip = new QWidget(this);
        tip->setObjectName(QStringLiteral("peersViewEmpty"));
        auto* column = new QVBoxLayout(tip);
        column->addStretch(1);
        // Taken once, when the tip is built; the background in paintEvent() is read from the theme
        // at each paint.
        const QColor color = QColor::fromRgba(m_context.themeData().textColor);
        column->addWidget(new SadFace(color, tip), 0, Qt::AlignHCenter);
        auto* text = new QLabel(tip);
        text->setObjectName(QStringLiteral("peersViewEmptyText"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addStretch(1);
        return tip;
    }

    // The shared pointer is released on return, so the result is valid only while another owner
    // keeps the session object alive. Use it at once and do not store it. Null when the window has
    // no session object.
    model::PeerTabModel* tabModel() const {
        std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
        return global ? global->peerTabModel.get() : nullptr;
    }

    // The empty text depends on the list itself, not on the search: a search or filter that
    // matches nothing in a filled list shows an empty grid instead. The cast of the layout relies
    // on the constructor having installed a QStackedLayout.
    void rebuild() {
        model::Peers& list = *m_config.list;
        auto* stack = static_cast<QStackedLayout*>(layout());
        if (list.peers().isEmpty()) {
            if (model::PeerTabModel* tabs = tabModel()) tabs->setCurrentTabCachedPeers({});
            // The label is found by its object name, which must stay the one set in
            // buildEmptyTip(), since the result is used without a null check.
            m_empty->findChild<QLabel*>(QStringLiteral("peersViewEmptyText"))
                ->setText(m_context.translate(emptyTipKey(list.loadEventName())));
            m_shown.clear();
            m_grid->setCards({}, peer_card::peerCardUiType(m_instance).value());
            m_tracker->schedule();
            stack->setCurrentWidget(m_empty);
            return;
        }
        const model::UpdateEvent lastEvent = list.lastEvent();
        QString sortKey = peerSort(m_instance).value();
        // An unknown stored key is replaced in the option, and this rebuild goes on with the local
        // copy rather than waiting for the store to finish.
        if (!isPeerSortType(sortKey)) {
            utils::spawn(common::ShellWindow::of(m_instance).core().setLocalUiOption(kSortOption, kSortRemoteId),
                         "store the sort key");
            sortKey = kSortRemoteId;
        }
        QList<model::Peer> shown =
            matchPeers(list.peers(), MatchRequest{
                                         .searchText = peerSearchText(m_instance).value(),
                                         .sortKey = sortKey,
                                         .keepOrder = list.loadEventName() == QLatin1String("load_recent_peers"),
                                         .filter = m_config.peerFilter,
                                     });
        // The cut follows matching and sorting, so 1500 matches leave the first 1000 in sorted
        // order. The tab model and the poller below get the list after the cut, thus only peers
        // that have cards.
        if (shown.size() > kMaxPeerCards) shown.resize(kMaxPeerCards);
        if (model::PeerTabModel* tabs = tabModel()) tabs->setCurrentTabCachedPeers(shown);
        // Only a load gives the poller a new set of ids; other events, such as a change of online
        // state, leave its set alone.
        if (lastEvent == model::UpdateEvent::load) {
            QStringList ids;
            for (const model::Peer& peer : shown) ids.append(peer.id);
            m_poller->reloaded(ids);
        }
        // Moved last, as the steps above still read the records; buildCards() works from m_shown.
        m_shown = std::move(shown);
        buildCards();
        stack->setCurrentWidget(m_area);
    }

    // Makes a new card for each record of m_shown; setCards() deletes the old ones. A custom
    // cardBuilder must therefore return a new, non-null widget on each call, since the grid places
    // and later deletes it.
    void buildCards() {
        QList<QWidget*> cards;
        cards.reserve(m_shown.size());
        for (const model::Peer& peer : m_shown) {
            QWidget* card =
                m_config.cardBuilder
                    ? m_config.cardBuilder(peer, m_grid)
                    : new peer_card::PeerCard(m_instance, peer, m_config.tab,
                                              peer_card_menu::menuBuilder(m_instance, peer, m_config.tab), m_grid);
            cards.append(card);
        }
        m_grid->setCards(cards, peer_card::peerCardUiType(m_instance).value());
        const QString prefix = m_config.list->listName();
        // Cards were appended in the order of m_shown, so index i names the same peer in both
        // lists.
        for (int i = 0; i < cards.size(); ++i) m_tracker->track(prefix + m_shown[i].id, cards[i]);
    }

    // Keeps the cards and their state, and only places them anew. Nothing is lost by returning
    // early without cards, because the next setCards() reads the current type. The tracker is
    // scheduled since moved cards may enter or leave the visible part.
    void relayout() {
        if (m_shown.isEmpty()) return;
        m_grid->setType(peer_card::peerCardUiType(m_instance).value());
        m_tracker->schedule();
    }

    // Without a session object the query is dropped silently, unlike in the build functions, which
    // throw.
    void queryOnlines(const QStringList& ids) {
        std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
        if (!global) return;
        // Not awaited: the answers arrive as the lists' online event.
        (void)global->bridge().queryOnlines(ids);
    }

    QCoro::Task<bool> isUsingPublicServer() {
        common::ShellCore& core = common::ShellWindow::of(m_instance).core();
        const bool answer = co_await core.mainIsUsingPublicServer();
        // After the wait only the local answer is used, nothing of the view.
        co_return answer;
    }

    UiInstance& m_instance;
    common::ShellContext& m_context;
    // The view's own copy, so the BasePeersView it was built from may be a temporary.
    BasePeersView m_config;
    QWidget* m_empty = nullptr;
    QScrollArea* m_area = nullptr;
    CardGrid* m_grid = nullptr;
    OnlinePoller* m_poller = nullptr;
    VisibilityTracker* m_tracker = nullptr;
    host_api::Subscription m_focus;
    // The records behind the present cards, in card order; empty when the list is empty or nothing
    // matches.
    QList<model::Peer> m_shown;
    std::vector<model::ChangeNotifier::Subscription> m_subscriptions;
    utils::Observable<QString>::Subscription m_searchSubscription;
    utils::Observable<QString>::Subscription m_sortSubscription;
    utils::Observable<peer_card::PeerUiType>::Subscription m_typeSubscription;
};

std::shared_ptr<model::FFI> requireGlobal(UiInstance& instance) {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (!global) throw std::logic_error("the window has no global session object");
    return global;
}

}  // namespace

// The option is read once. Later changes go through the returned observable, whose reference stays
// valid as long as the settings object.
utils::Observable<QString>& PeersViewSettings::peerSort() {
    if (!m_peerSort) m_peerSort.emplace(common::ShellWindow::of(m_instance).core().getLocalUiOption(kSortOption));
    return *m_peerSort;
}

// Copies the search text once; nothing here ties the two observables together afterwards, so
// whoever edits one must update the other.
utils::Observable<QString>& PeersViewSettings::peerSearchTextController() {
    if (!m_controller) m_controller.emplace(peerSearchText.value());
    return *m_controller;
}

utils::Observable<QString>& peerSearchText(UiInstance& instance) {
    return instance.component<PeersViewSettings>().peerSearchText;
}

utils::Observable<QString>& peerSort(UiInstance& instance) {
    return instance.component<PeersViewSettings>().peerSort();
}

// With a null parent the caller owns the returned widget and has to delete it.
QWidget* BasePeersView::build(UiInstance& instance, QWidget* parent) const {
    return new PeersView(instance, *this, parent);
}

// The request goes out before the view subscribes to the list, yet no answer is missed: the
// constructor ends with a rebuild from whatever the list holds by then.
QWidget* buildRecentPeersView(UiInstance& instance, QWidget* parent) {
    std::shared_ptr<model::FFI> global = requireGlobal(instance);
    (void)global->bridge().mainLoadRecentPeers();
    return BasePeersView{.tab = model::PeerTabIndex::recent, .list = global->recentPeersModel.get()}.build(instance,
                                                                                                           parent);
}

QWidget* buildFavoritePeersView(UiInstance& instance, QWidget* parent) {
    std::shared_ptr<model::FFI> global = requireGlobal(instance);
    (void)global->bridge().mainLoadFavPeers();
    return BasePeersView{.tab = model::PeerTabIndex::fav, .list = global->favoritePeersModel.get()}.build(instance,
                                                                                                          parent);
}

// A missing session object throws before either request is sent.
QWidget* buildDiscoveredPeersView(UiInstance& instance, QWidget* parent) {
    std::shared_ptr<model::FFI> global = requireGlobal(instance);
    (void)global->bridge().mainLoadLanPeers();
    (void)global->bridge().mainDiscover();
    return BasePeersView{.tab = model::PeerTabIndex::lan, .list = global->lanPeersModel.get()}.build(instance, parent);
}

}  // namespace quillmar::peers_view
