/*
 * Draws the tab bar and the current tab's view from the window's tab model and turns user input
 * into changes of that model. A click on a tab runs handleTabSelection(), which sets the model's
 * current tab and starts a load; the callback bound to the model then runs rebuild(), which picks
 * the bar to show and swaps the view if the tab differs. The spinners of the two refresh buttons
 * follow the pulling flags of the group model and of the current address book. The constructor has
 * to create the bar, the action buttons and the view area before it binds any callback, because
 * the callbacks use those widgets without checking them.
 */
#include "ui/common/widgets/peers/peer_tab_page.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <map>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/address_book.h"
#include "ui/common/widgets/peers/my_group.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peer_tab_buttons.h"
#include "ui/common/widgets/peers/peer_tab_page_rules.h"
#include "ui/common/widgets/peers/peer_tab_selection.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/common/widgets/peers/reorderable_row.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"
#include "ui/models/peer_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_tab_page {

namespace {

constexpr const char* kLogTarget = "ui::peer_tab_page";
// Used for both the bar holder and each tab item, so an item fills the bar's height and its
// underline lies on the bar's lower edge.
constexpr int kBarHeight = 32;
constexpr int kTabWidth = 36;
constexpr int kTabIconSize = 20;

// One icon of the tab row: the selected colour and a 2-pixel underline on the current tab, the
// rounded hover background on another tab under the pointer.
class TabItem : public QWidget {
  public:
    TabItem(common::ShellContext& context, int tab, bool current, const QString& tooltip, QWidget* parent)
        : QWidget(parent), m_context(context), m_tab(tab), m_current(current) {
        setObjectName(QStringLiteral("peerTab:%1").arg(tab));
        // Fixed for the item's lifetime, like m_current; a change of the current tab reaches the
        // screen through new items made in rebuildTabRow().
        setProperty("current", current);
        setToolTip(tooltip);
        setFixedSize(kTabWidth, kBarHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const theme::TabbarTheme& bar = m_context.themeData().tabbar;
        // A property that was never set reads as false, so an item without "hovered" gets no
        // background.
        if (!m_current && property("hovered").toBool()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::toColor(m_context.themeData().background));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
        const QColor color = theme::toColor(m_current ? bar.selectedTabIconColor : bar.unSelectedTabIconColor);
        // Centres the icon: (36 - 20) / 2 puts it 8 pixels from the left and (32 - 20) / 2 puts it
        // 6 from the top. The underline below then covers x 8 to 28 and y 30 to 32.
        const QRectF icon((width() - kTabIconSize) / 2.0, (height() - kTabIconSize) / 2.0, kTabIconSize, kTabIconSize);
        paintGlyph(painter, icon, tabGlyph(m_tab), color);
        if (m_current) painter.fillRect(QRectF(icon.left(), height() - 2, kTabIconSize, 2), color);
    }

  private:
    common::ShellContext& m_context;
    int m_tab;
    bool m_current;
};

// Makes a new view for the tab on each call. Any index outside 0 to 3 yields the group view, so
// the caller has to sort out -1, the empty area, beforehand.
QWidget* buildTabView(UiInstance& instance, int tab, QWidget* parent) {
    switch (tab) {
        case 0:
            return peers_view::buildRecentPeersView(instance, parent);
        case 1:
            return peers_view::buildFavoritePeersView(instance, parent);
        case 2:
            return peers_view::buildDiscoveredPeersView(instance, parent);
        case 3:
            return new address_book::AddressBook(instance, parent);
        default:
            return new my_group::MyGroup(instance, parent);
    }
}

// The empty area shown when no tab is visible; its secondary-button press reaches the page.
QWidget* buildEmptyArea(QWidget* parent) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("peerTabEmpty"));
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return empty;
}

// Stores the tags button's value, then turns the panel over once the write is done.
QCoro::Task<> storeTagsPanel(UiInstance& instance, QString stored) {
    // The window can close while the write is pending. The guard is tested after the await, before
    // the instance is touched again.
    InstanceGuard guard(instance);
    QCoro::Task<> writing = common::ShellWindow::of(instance).core().mainSetLocalOption(kHideTagsOption, stored);
    co_await writing;
    if (!guard) co_return;
    utils::Observable<bool>& flag = address_book::hideAbTagsPanel(instance);
    flag.set(!flag.value());
}

}  // namespace

// Restores the stored settings, builds the widgets, binds the callbacks and last fills the page
// once by hand.
PeerTabPage::PeerTabPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_ffi(model::findGlobalFFI(instance)) {
    setObjectName(QStringLiteral("peerTabPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    // Leaving here means that no bar or view widget exists and no callback is bound, so rebuild()
    // does not run for this page.
    if (!ffi || !ffi->peerTabModel) {
        VORN_WARN(kLogTarget, "the window has no global session object; the peer tab page stays empty");
        return;
    }
    // Applied before the first rebuild(), so the first view is already built with the stored card
    // type. A missing or unreadable value leaves the shared type as it is.
    common::ShellCore& core = common::ShellWindow::of(instance).core();
    if (const std::optional<peer_card::PeerUiType> type =
            cardUiTypeFromOption(core.getLocalUiOption(kCardUiTypeOption))) {
        peer_card::peerCardUiType(instance).set(*type);
    }
    // Just "Y" hides the panel; "N", the empty text and anything else show it. These are the
    // values that tagsButtonOptionValue() produces.
    address_book::hideAbTagsPanel(instance).set(core.mainGetLocalOption(kHideTagsOption) == QLatin1String("Y"));
    // Read once here. When the option is fixed, the visibility menu still opens but its entries
    // are disabled.
    m_visibilityFixed = core.mainIsOptionFixed(kTabVisibleOption);

    auto* barHolder = new QWidget(this);
    barHolder->setObjectName(QStringLiteral("peerTabBarHolder"));
    barHolder->setFixedHeight(kBarHeight);
    // The tab bar and the selection bar are pages of one stack in a holder of fixed height, so
    // switching between them does not move the view below.
    m_bar = new QStackedLayout(barHolder);
    m_tabBar = new QWidget(barHolder);
    m_tabBar->setObjectName(QStringLiteral("peerTabBar"));
    auto* row = new QHBoxLayout(m_tabBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_tabRow = new widgets::ReorderableRow(m_tabBar);
    m_tabRow->setObjectName(QStringLiteral("peerTabRow"));
    m_tabRow->onClick([this](int tab) {
        common::ShellCore& shell = common::ShellWindow::of(m_instance).core();
        // A fixed index option blocks the whole click, not just the write: the tab does not change
        // either.
        if (shell.mainIsOptionFixed(kTabIndexOption)) return;
        handleTabSelection(tab);
        // Spawned rather than awaited, so the tab switches without waiting for the option to be
        // stored.
        utils::spawn(shell.setLocalUiOption(kTabIndexOption, QString::number(tab)), "store the current peer tab");
    });
    m_tabRow->onReorder([this](int oldIndex, int newIndex) {
        if (model::PeerTabModel* model = tabs()) model->reorder(oldIndex, newIndex);
    });
    row->addWidget(m_tabRow);
    row->addStretch(1);
    // The action widgets are made once and then just shown or hidden. rebuildActions() finds them
    // by object name among the direct children of this widget, so each needs m_actions as its
    // parent and the name listed there.
    m_actions = new QWidget(m_tabBar);
    m_actions->setObjectName(QStringLiteral("peerTabActions"));
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    actions->addWidget(new PeerSearchBar(
        instance, false, [this](bool open) { m_searchOpen = open; }, m_actions));
    m_refreshBook = new RefreshButton(
        m_context, [this] { load(3, std::nullopt); }, m_actions);
    m_refreshBook->setObjectName(QStringLiteral("peerTabRefresh:3"));
    actions->addWidget(m_refreshBook);
    m_refreshGroups = new RefreshButton(
        m_context, [this] { load(4, std::nullopt); }, m_actions);
    m_refreshGroups->setObjectName(QStringLiteral("peerTabRefresh:4"));
    actions->addWidget(m_refreshGroups);
    auto* multi = new HoverButton(m_context, Glyph::checkbox, m_context.translate(QStringLiteral("Select")), m_actions);
    multi->setObjectName(QStringLiteral("peerTabMultiSelect"));
    connect(multi, &QAbstractButton::clicked, this, [this] {
        if (model::PeerTabModel* model = tabs()) model->setMultiSelectionMode(true);
    });
    actions->addWidget(multi);
    actions->addWidget(buildViewDropdown(instance, m_actions));
    actions->addWidget(buildSortDropdown(instance, m_actions));
    auto* tags = new HoverButton(m_context, Glyph::tag, m_context.translate(QStringLiteral("Toggle Tags")), m_actions,
                                 QMargins(4, 4, 4, 4), &address_book::hideAbTagsPanel(instance));
    tags->setObjectName(QStringLiteral("peerTabTags"));
    connect(tags, &QAbstractButton::clicked, this, [this] { toggleTagsPanel(); });
    actions->addWidget(tags);
    row->addWidget(m_actions);
    m_bar->addWidget(m_tabBar);
    column->addWidget(barHolder);

    m_viewArea = new QWidget(this);
    m_viewArea->setObjectName(QStringLiteral("peerTabViewArea"));
    auto* viewColumn = new QVBoxLayout(m_viewArea);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_viewArea, 1);

    ffi->peerTabModel->bind(this, [this] { rebuild(); });
    // A repaint is enough for the page itself, because paintEvent() reads the background colour
    // anew each time.
    m_context.brightness.bind(this, [this](const theme::Brightness&) { update(); });
    ffi->abModel->currentName.bind(this, [this](const QString&) { followCurrentBook(); });
    ffi->groupModel->pulling.bind(this, [this](const bool& pulling) { m_refreshGroups->setSpinning(pulling); });
    // Sets the present state by hand, so a pull that was already running when the page was created
    // shows as spinning.
    m_refreshGroups->setSpinning(ffi->groupModel->pulling.value());
    followCurrentBook();
    // The first fill, so that the page does not have to wait for a change of the model.
    rebuild();
}

// Null once the session object is gone. The shared pointer is released on return, so the result is
// for immediate use and must not be stored or kept across an await.
model::PeerTabModel* PeerTabPage::tabs() const {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    return ffi ? ffi->peerTabModel.get() : nullptr;
}

void PeerTabPage::handleTabSelection(int tab) {
    model::PeerTabModel* model = tabs();
    if (!model || tab < 0 || tab >= model::PeerTabModel::kTabCount) return;
    // Cleared before the switch, so that the new tab is not shown together with the old tab's
    // peers, which also decide whether the multi-select button appears. A click on the current tab
    // keeps its peers but still loads.
    if (tab != model->currentTab()) model->setCurrentTabCachedPeers({});
    model->setCurrentTab(tab);
    // It matters that a hint is given, not which value it has: load() just tests for its presence.
    load(tab, false);
}

// Tabs 0 to 2 have nothing to pull here. For the others the hint is turned around into force:
// load(3, false) pulls with no force value and load(3, nullopt) with listAndCurrent, while load(4,
// false) calls pull(false) and load(4, nullopt) calls pull(true).
void PeerTabPage::load(int tab, std::optional<bool> hint) {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    if (!ffi) return;
    if (tab == 3) {
        const std::optional<model::ForcePullAb> force =
            hint ? std::nullopt : std::optional(model::ForcePullAb::listAndCurrent);
        utils::spawn(ffi->abModel->pullAb(force), "pull the address books");
    } else if (tab == 4) {
        utils::spawn(ffi->groupModel->pull(!hint.has_value()), "pull the device groups");
    }
}

// Runs at construction and whenever the name of the current book changes, since each book has a
// loading flag of its own.
void PeerTabPage::followCurrentBook() {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    if (!ffi) return;
    utils::Observable<bool>& loading = ffi->abModel->current()->loading;
    // Replacing the pointer releases the subscription to the previous book's flag, so the button
    // is not driven by two books at once.
    m_bookLoading = std::make_shared<utils::Observable<bool>::Subscription>(
        loading.subscribe([this](const bool& pulling) { m_refreshBook->setSpinning(pulling); }));
    // The new book may already be loading, or the old one may have left the button spinning, so
    // the present value is applied too.
    m_refreshBook->setSpinning(loading.value());
}

// Does nothing once the model is gone, and the helpers below rely on that check: they dereference
// tabs() directly, so call them from here. During multi-selection the tab row and actions are left
// stale; they are refreshed by the rebuild that follows the end of that mode.
void PeerTabPage::rebuild() {
    model::PeerTabModel* model = tabs();
    if (!model) return;
    if (model->multiSelectionMode()) {
        rebuildSelectionBar();
    } else {
        m_bar->setCurrentWidget(m_tabBar);
        rebuildTabRow();
        rebuildActions();
    }
    rebuildView();
}

void PeerTabPage::rebuildTabRow() {
    const model::PeerTabModel& model = *tabs();
    QList<std::pair<int, QWidget*>> items;
    // Items come in the user's tab order and each carries its tab index, which is what the click
    // handler receives.
    for (int tab : model.visibleEnabledOrderedIndexs())
        items.append({tab, new TabItem(m_context, tab, tab == model.currentTab(), model.tabTooltip(tab), nullptr)});
    m_tabRow->setItems(items);
}

// Shows the actions that barActions() lists and hides the rest. On tab 0 with cached peers,
// search, multi-select and view are shown and the other four hidden. Hiding instead of rebuilding
// lets the search bar keep its state.
void PeerTabPage::rebuildActions() {
    const model::PeerTabModel& model = *tabs();
    const QList<BarAction> shown = barActions(model.currentTab(), model.currentTabCachedPeers().isEmpty());
    // Needs an entry for every BarAction, with the exact object name of an existing button: the
    // lookup result below is used without a null check.
    const std::map<BarAction, QString> names{
        {BarAction::search, QStringLiteral("peerSearchBar")},
        {BarAction::refreshBook, QStringLiteral("peerTabRefresh:3")},
        {BarAction::refreshGroups, QStringLiteral("peerTabRefresh:4")},
        {BarAction::multiSelect, QStringLiteral("peerTabMultiSelect")},
        {BarAction::view, QStringLiteral("peerViewDropdown")},
        {BarAction::sort, QStringLiteral("peerSortDropdown")},
        {BarAction::tags, QStringLiteral("peerTabTags")},
    };
    for (const auto& [action, name] : names)
        m_actions->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)->setVisible(shown.contains(action));
}

// Makes a new bar each time, as the count and the offered actions are fixed when a bar is built.
void PeerTabPage::rebuildSelectionBar() {
    if (m_selectionBar) {
        m_bar->removeWidget(m_selectionBar);
        // Deleted later because this can run from a click on one of the old bar's own buttons,
        // which must outlive its signal.
        m_selectionBar->deleteLater();
    }
    m_selectionBar = buildSelectionBar(m_instance, m_bar->parentWidget());
    m_bar->addWidget(m_selectionBar);
    m_bar->setCurrentWidget(m_selectionBar);
}

void PeerTabPage::rebuildView() {
    model::PeerTabModel& model = *tabs();
    const QList<int> visible = model.visibleEnabledOrderedIndexs();
    int shown = -1;
    if (visible.contains(model.currentTab())) {
        shown = model.currentTab();
    } else if (!visible.isEmpty()) {
        VORN_WARN(kLogTarget, "should not happen! currentTab not in visibleIndexs");
        const int first = visible.first();
        std::weak_ptr<model::FFI> weak = m_ffi;
        // The correction waits for a zero-delay timer, so the model is not changed in the middle
        // of a rebuild. The weak pointer lets the timer fire harmlessly after the session object
        // is gone. Until then the view of tab 0 stands in.
        model::findGlobalFFI(m_instance)->shell().timers().singleShot(0, [weak, first] {
            if (std::shared_ptr<model::FFI> ffi = weak.lock()) ffi->peerTabModel->setCurrentTab(first);
        });
        shown = 0;
    }
    // Keeps the existing view, with whatever state its widgets hold, when a rebuild came from
    // something else, such as a changed selection. On the first call m_view is null and the view
    // is built.
    if (m_view && m_shownTab == shown) return;
    // Destroying the widget also takes it out of the layout, so the area holds one view at a time.
    delete m_view;
    m_shownTab = shown;
    m_view = shown < 0 ? buildEmptyArea(m_viewArea) : buildTabView(m_instance, shown, m_viewArea);
    m_viewArea->layout()->addWidget(m_view);
    m_view->show();
}

void PeerTabPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::toColor(m_context.themeData().scaffoldBackground));
}

// Opens the visibility menu for a mouse press on the tab bar or the empty area. Other presses, and
// menus requested by keyboard, go to the base class, which passes them on to the parent widget.
void PeerTabPage::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) return QWidget::contextMenuEvent(event);
    const QPoint pos = event->pos();
    // The event position is in page coordinates while a child's geometry is relative to its
    // parent, hence the shifts. The empty area starts at y 0 in the view area, which lies below
    // the 32-pixel bar, so it is tested from y 32. A tab bar hidden by the selection bar does not
    // count.
    const bool onBar =
        m_tabBar->isVisible() && m_tabBar->geometry().translated(m_tabBar->parentWidget()->pos()).contains(pos);
    const bool onEmpty = m_shownTab == -1 && m_view && m_view->geometry().translated(m_viewArea->pos()).contains(pos);
    if (!onBar && !onEmpty) return QWidget::contextMenuEvent(event);
    showVisibilityMenu(event->globalPos());
}

void PeerTabPage::showVisibilityMenu(const QPoint& globalPos) {
    model::PeerTabModel* model = tabs();
    if (!model) return;
    QMenu* menu = newStayOpenMenu(this);
    menu->setObjectName(QStringLiteral("peerTabVisibilityMenu"));
    const model::PeerTabModel::Flags visible = model->isVisibleEnabled();
    for (int tab : model->tabOrdering()) {
        // A disabled tab gets no entry, whereas a hidden but enabled one does, so that it can be
        // shown again.
        if (!model->isEnabled()[tab]) continue;
        QAction* entry = menu->addAction(model->tabTooltip(tab));
        entry->setObjectName(QStringLiteral("peerTabVisible:%1").arg(tab));
        entry->setCheckable(true);
        // Set before toggled is connected, so that filling the menu does not write to the model.
        entry->setChecked(visible[tab]);
        entry->setEnabled(!m_visibilityFixed);
        connect(entry, &QAction::toggled, this, [this, tab](bool show) {
            if (model::PeerTabModel* tabModel = tabs()) tabModel->setTabVisible(tab, show);
        });
    }
    menu->popup(globalPos);
}

// The value is worked out from the state before the toggle: a visible panel stores "Y", and
// storeTagsPanel() flips the flag to hidden after the write.
void PeerTabPage::toggleTagsPanel() {
    common::ShellCore& core = common::ShellWindow::of(m_instance).core();
    utils::Observable<bool>& hidden = address_book::hideAbTagsPanel(m_instance);
    const QString value = tagsButtonOptionValue(hidden.value(), core.isCustomClient());
    utils::spawn(storeTagsPanel(m_instance, value), "toggle the tags panel");
}

}  // namespace quillmar::peer_tab_page
