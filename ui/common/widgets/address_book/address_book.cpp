/*
 * Builds the address-book tab from the window's session object and replaces its whole content when
 * something it shows changes. The constructor binds the account's and the book model's
 * observables, followCurrentBook() subscribes to those of the current book, and both routes end in
 * scheduleRebuild(), which folds a burst of changes into one queued rebuild(). That picks the
 * login, error or book page, and the build methods below it use the models unchecked, relying on
 * the test made there. User actions go the other way: chips, menu switches and the drop-down write
 * to the models, whose observables then bring the result back.
 */
#include "ui/common/widgets/address_book/address_book.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/url_launcher.h"
#include "ui/common/widgets/address_book/address_book_add_dialogs.h"
#include "ui/common/widgets/address_book/address_book_peers_view.h"
#include "ui/common/widgets/address_book/address_book_rules.h"
#include "ui/common/widgets/address_book/address_book_tag.h"
#include "ui/common/widgets/address_book/chip_flow.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/login/login_dialog.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab/ab.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::address_book {

namespace {

constexpr const char* kLogTarget = "ui::address_book";
constexpr int kPanelWidth = 200;
constexpr int kPermissionIcon = 12;
// One key for two uses: chooseBookTask() stores the chosen name under it, and buildDropdown() asks
// whether it is fixed.
const QString kCurrentAbOption = QStringLiteral("current-ab-name");

// The per-window state of the tab that outlives its views.
class AddressBookState {
  public:
    explicit AddressBookState(UiInstance&) {}
    utils::Observable<bool> hideAbTagsPanel{false};
};

// The dialog's answer is dropped, because the tab follows the account's userName and rebuilds when
// that changes.
QCoro::Task<> openLogin(model::FFI& global) {
    QCoro::Task<std::optional<bool>> dialog = login::loginDialog(global);
    co_await dialog;
}

// Both parameters are taken by value: the coroutine runs on after chooseBook() has returned, when
// a reference to its argument could dangle. The name is stored only after the model has finished
// switching to it.
QCoro::Task<> chooseBookTask(std::weak_ptr<model::FFI> ffi, QString name) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global) co_return;
    QCoro::Task<> choosing = global->abModel->setCurrentName(name);
    co_await choosing;
    global = ffi.lock();
    if (!global) co_return;
    const QString key = kCurrentAbOption;
    co_await global->bridge().setLocalUiOption(key, name);
}

// A non-owning handle on a member of the window's session object, for shared views that take
// their observables shared: the session object outlives the window's views.
template <class T>
std::shared_ptr<T> unowned(T& member) {
    // The aliasing constructor with an empty owner gives a pointer that is not null yet counts and
    // deletes nothing. A weak_ptr made from it would be expired from the start, so a receiver has
    // to keep the shared form.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &member);
}

// The icon of a share rule: an eye to read, a pencil to write, a shield for full control.
widgets::Icon ruleIcon(int rule) {
    switch (rule) {
        case vorns::ShareRule::kReadOnly:
            return widgets::Icon::visibility;
        case vorns::ShareRule::kReadWrite:
            return widgets::Icon::edit;
        // Full control ends here, as would a value outside the known rules; buildPermission()
        // checks the range before it asks for an icon.
        default:
            return widgets::Icon::adminPanelSettings;
    }
}

// A switch of the book menu: the local option it shows and how the model follows a change.
struct BookSwitch {
    // The key that bookSwitch() searches by; each of the three switches has one row in the table.
    BookMenuEntry entry;
    const char* text;
    // Also the key for the check whether the option is fixed. writeSwitch() stores it directly for
    // two of the switches and leaves the sync option to the model.
    const char* option;
    bool (*read)(bridge::QuillmarImpl& core);
};

// clang-format off
const BookSwitch kBookSwitches[] = {
    {BookMenuEntry::sortTags,               "Sort tags",                 "sync-ab-tags",                 ab_model::shouldSortTags},
    {BookMenuEntry::syncWithRecentSessions, "Sync with recent sessions", "sync-ab-with-recent-sessions", ab_model::shouldSyncAb},
    {BookMenuEntry::filterByIntersection,   "Filter by intersection",    "filter-ab-by-intersection",    ab_model::filterAbTagByIntersection},
};
// clang-format on

const BookSwitch* bookSwitch(BookMenuEntry entry) {
    // A linear search is enough for three rows. A switch added to the menu needs its row here too,
    // since the callers dereference the result without a check.
    for (const BookSwitch& candidate : kBookSwitches)
        if (candidate.entry == entry) return &candidate;
    // Reached for entries that are no switches, such as addId or divider.
    return nullptr;
}

// Answers false once the session object is gone; the && then keeps the bridge from being touched.
QCoro::Task<bool> readSwitch(std::weak_ptr<model::FFI> ffi, BookMenuEntry entry) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    co_return global&& bookSwitch(entry)->read(global->bridge());
}

// Stores the option first and sets the model's observable afterwards, so the rebuild that the
// observable sets off comes when the stored value is already in place. The entry must be one of
// the three in the switch table.
QCoro::Task<> writeSwitch(std::weak_ptr<model::FFI> ffi, BookMenuEntry entry, bool customClient, bool on) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global) co_return;
    if (entry == BookMenuEntry::syncWithRecentSessions) {
        // The model stores the option itself and starts the sync afresh.
        QCoro::Task<> storing = global->abModel->setShouldAsync(on);
        // Gives up the strong handle before the wait, so that this coroutine does not keep the
        // session object alive for as long as the sync takes.
        global.reset();
        co_await storing;
        co_return;
    }
    const QString key = QString::fromLatin1(bookSwitch(entry)->option);
    const QString value = bookMenuOptionValue(on, customClient);
    co_await global->bridge().mainSetLocalOption(key, value);
    global = ffi.lock();
    if (!global) co_return;
    // The sync entry has returned above, so the other branch can only be filterByIntersection.
    if (entry == BookMenuEntry::sortTags)
        global->abModel->sortTags.set(on);
    else
        global->abModel->filterByIntersection.set(on);
}

// Opens the account server's web console in the system's browser.
QCoro::Task<> openWebConsole(common::ShellContext& context) {
    // Taken before the wait: context is a reference into the window, and afterwards this token is
    // the only thing that can tell whether it still exists.
    const std::weak_ptr<const int> alive = context.alive;
    QCoro::Task<QString> asking = context.core.mainGetApiServer();
    const QString server = co_await asking;
    // From here on context may be used only because the token has not expired; the launcher below
    // needs it.
    if (alive.expired()) co_return;
    if (!common::UrlLauncher(context).open(QUrl(server)))
        VORN_WARN(kLogTarget, "the web console's address could not be opened");
}

// Hides the subscription's value type behind shared_ptr<void>, which still remembers how to
// destroy the real object. One vector can therefore hold subscriptions to lists, texts and flags,
// and clearing it ends them all. The new value is not passed on, because a rebuild reads the
// models afresh.
template <class T, class F>
std::shared_ptr<void> keep(const utils::Observable<T>& observable, F follow) {
    return std::make_shared<typename utils::Observable<T>::Subscription>(
        observable.subscribe([follow](const T&) { follow(); }));
}

}  // namespace

utils::Observable<bool>& hideAbTagsPanel(UiInstance& instance) {
    return instance.component<AddressBookState>().hideAbTagsPanel;
}

AddressBook::AddressBook(UiInstance& instance, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_ffi(model::findGlobalFFI(instance)) {
    setObjectName(QStringLiteral("addressBook"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    model::AbModel* model = books();
    model::UserModel* account = user();
    // Without the session object nothing is bound, so no later change can fill the tab: it keeps
    // an empty layout and a null m_content.
    if (!model || !account) {
        VORN_WARN(kLogTarget, "the window has no global session object; the address-book tab stays empty");
        return;
    }
    // Takes and ignores whatever arguments it is called with, so one lambda serves observables of
    // different value types.
    const auto follow = [this](auto&&...) { scheduleRebuild(); };
    account->userName.bind(this, follow);
    account->networkError.bind(this, follow);
    // A change of the book list or of the current name can make another book current. Both
    // handlers therefore move the subscriptions before they ask for a rebuild; otherwise the view
    // would show the new book while still listening to the old one.
    model->books.bind(this, [this](const auto&) {
        followCurrentBook();
        scheduleRebuild();
    });
    model->currentName.bind(this, [this](const auto&) {
        followCurrentBook();
        scheduleRebuild();
    });
    model->legacyMode.bind(this, follow);
    model->sortTags.bind(this, follow);
    model->filterByIntersection.bind(this, follow);
    hideAbTagsPanel(instance).bind(this, follow);
    m_context.brightness.bind(this, follow);
    followCurrentBook();
    // Called directly and not through scheduleRebuild(), so the tab has its content when the
    // constructor returns.
    rebuild();
}

// A paint event can still arrive while the window shuts down, so the theme is read from the
// context only after the session object has confirmed that the instance is alive.
void AddressBook::paintEvent(QPaintEvent*) {
    const std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    if (!ffi || !ffi->instanceAlive()) return;
    QPainter painter(this);
    painter.fillRect(rect(), theme::toColor(m_context.themeData().scaffoldBackground));
}

// The strong handle ends with this method, so the raw pointer is good only as long as someone else
// holds the session object. Use it at once and don't keep it in a callback or across a wait; those
// lock m_ffi or a copy of it again.
model::AbModel* AddressBook::books() const {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    return ffi ? ffi->abModel.get() : nullptr;
}

// The same short-lived kind of pointer as from books(), null when the session object is gone.
model::UserModel* AddressBook::user() const {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    return ffi ? ffi->userModel.get() : nullptr;
}

void AddressBook::followCurrentBook() {
    model::AbModel* model = books();
    if (!model) return;
    std::shared_ptr<model::BaseAb> book = model->current();
    // Nothing to do when the same book object is still current, for example after a change of the
    // list that left it in place. At the first call m_followed is empty, so lock() gives null and
    // a real book differs from it.
    if (m_followed.lock() == book) return;
    // Held weakly, so the view does not keep a book alive that the model has let go.
    m_followed = book;
    m_bookSubscriptions.clear();
    // The callbacks hold a guarded pointer instead of a bare this; it turns null when the view is
    // destroyed.
    const QPointer<AddressBook> self(this);
    const auto follow = [self] {
        if (self) self->scheduleRebuild();
    };
    // These are the book's values that the page depends on. If a build method starts to read
    // another observable of the book, it needs a line here, or its changes will not reach the
    // screen.
    m_bookSubscriptions.push_back(keep(book->tags, follow));
    m_bookSubscriptions.push_back(keep(book->tagColors, follow));
    m_bookSubscriptions.push_back(keep(book->selectedTags, follow));
    m_bookSubscriptions.push_back(keep(book->pullError, follow));
    m_bookSubscriptions.push_back(keep(book->pushError, follow));
    m_bookSubscriptions.push_back(keep(book->loading, follow));
    m_bookSubscriptions.push_back(keep(book->peers, follow));
}

void AddressBook::scheduleRebuild() {
    // Further changes before the timer fires add nothing: if loading, tags and peers change in one
    // go, there are three calls but one rebuild.
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    // Queued: a change may come from a control of the content being replaced (a chip, Retry).
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so that a change made during it schedules another run and is
        // not lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// The local strong handle keeps the session object, and with it the raw pointers from books() and
// user(), valid until the new content is in place.
void AddressBook::rebuild() {
    // A window that shuts down takes its components with it; the last changes build nothing.
    const std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    if (!ffi || !ffi->instanceAlive()) return;
    model::AbModel* model = books();
    model::UserModel* account = user();
    if (!model || !account) return;
    // Taking the parent away removes the old content from the layout at once, so old and new never
    // share the column. The object itself is deleted when control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The order decides when several states hold: a signed-out account with a network error gets
    // the login button, and a signed-in one with an error gets the error view in place of the
    // book.
    if (!account->isLogin())
        m_content = buildLogin();
    else if (!account->networkError().isEmpty())
        m_content = buildNetworkError();
    else
        m_content = buildBook();
    layout()->addWidget(m_content);
    m_content->show();
}

QWidget* AddressBook::buildLogin() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("abLoginBox"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    // The session object is looked up at the click and not when the button is built, so a click
    // after its end does nothing.
    QPushButton* login = widgets::dialogButton(m_context, QStringLiteral("Login"), [this] {
        if (const std::shared_ptr<model::FFI> ffi = m_ffi.lock()) utils::spawn(openLogin(*ffi), "address-book login");
    });
    login->setObjectName(QStringLiteral("abLogin"));
    column->addWidget(login, 0, Qt::AlignCenter);
    return box;
}

QWidget* AddressBook::buildNetworkError() {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    // Retry only starts the request. Its outcome shows when networkError or userName changes and
    // the constructor's bindings bring a rebuild. The callback captures the weak handle and not
    // the view.
    QWidget* view = widgets::netWorkErrorWidget(
        m_context,
        [ffi = m_ffi] {
            if (std::shared_ptr<model::FFI> alive = ffi.lock())
                utils::spawn(alive->userModel->refreshCurrentUser(), "retry the current user");
        },
        unowned(ffi->userModel->networkError));
    view->setParent(this);
    return view;
}

// Dereferences books() unchecked, which holds because rebuild() has just tested it and keeps the
// session object for the whole build.
QWidget* AddressBook::buildBook() {
    model::AbModel& model = *books();
    // A strong handle, so the book stays valid during the build whatever the model makes current.
    std::shared_ptr<model::BaseAb> book = model.current();
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("abPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The bar stands for a load with nothing to show yet. A reload of a book that has content
    // leaves the content up without a bar.
    if (model.currentAbLoading() && model.currentAbEmpty()) {
        auto* progress = new QProgressBar(page);
        progress->setObjectName(QStringLiteral("abProgress"));
        // An equal minimum and maximum of 0 makes Qt draw a moving busy indicator instead of a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(3);
        column->addWidget(progress);
    }
    // Errors stay out of sight while a load runs, since its outcome may replace them. The book's
    // loading flag is among the followed observables, so its end brings a rebuild that shows what
    // is left.
    if (!model.currentAbLoading()) {
        if (!book->pullError().isEmpty())
            column->addWidget(buildErrorBanner(QStringLiteral("abPullError"), book, book->pullError));
        if (!book->pushError().isEmpty())
            column->addWidget(buildErrorBanner(QStringLiteral("abPushError"), book, book->pushError));
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A hidden panel is not built at all. Toggling the flag reaches the binding in the
    // constructor, and the next rebuild adds or omits it.
    if (!hideAbTagsPanel(m_instance)()) row->addWidget(buildPanel(page));
    QWidget* peers = AddressBookPeersView::build(m_instance, page);
    peers->setObjectName(QStringLiteral("abPeers"));
    // The peers view takes all spare width; the panel beside it has a fixed one.
    row->addWidget(peers, 1);
    column->addLayout(row, 1);
    return page;
}

QWidget* AddressBook::buildErrorBanner(const QString& objectName, const std::shared_ptr<model::BaseAb>& book,
                                       utils::Observable<QString>& error) {
    // Owned with the book: a banner that outlives the model's hold on it reads live values.
    const std::shared_ptr<utils::Observable<QString>> target(book, &error);
    const std::shared_ptr<utils::Observable<bool>> loading(book, &book->loading);
    // The close button only empties the error. That change comes back through the book's
    // subscription, and the rebuild then leaves the banner out.
    auto* banner = new widgets::ErrorBanner(
        m_context, [target] { target->set(QString()); }, target, loading);
    // Both banners contain children with the same names, so these are renamed to tell them apart:
    // abPullError gives abPullErrorText and abPullErrorClose. The lookups are not checked for
    // null, so the two strings must match the names ErrorBanner gives its children.
    banner->findChild<QWidget*>(QStringLiteral("errorBannerText"))->setObjectName(objectName + QStringLiteral("Text"));
    banner->findChild<QWidget*>(QStringLiteral("errorBannerClose"))
        ->setObjectName(objectName + QStringLiteral("Close"));
    return banner;
}

QWidget* AddressBook::buildPanel(QWidget* parent) {
    const theme::ThemeData& theme = m_context.themeData();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("abTagsPanel"));
    panel->setFixedWidth(kPanelWidth);
    // The window border's colour: the theme's plain border colour is light in the dark theme.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The rule selects the panel by its object name. A rule for plain QWidget would draw the
    // border round the child widgets too, and renaming the panel without changing this string
    // would lose the border.
    panel->setStyleSheet(QStringLiteral("QWidget#abTagsPanel { border: 1px solid %1; border-radius: 8px; }")
                             .arg(theme::cssColor(theme.colors.windowBorder)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    // Null means that the row does not apply, as in legacy mode, and it is left out; the
    // permission line below works the same way.
    if (QComboBox* dropdown = buildDropdown(panel)) column->addWidget(dropdown);
    column->addWidget(buildTagHeader(panel));
    // The stretch gives the tags the remaining height, which keeps the permission line at the
    // bottom.
    column->addWidget(buildTags(panel), 1);
    if (QWidget* permission = buildPermission(panel)) column->addWidget(permission);
    return panel;
}

QWidget* AddressBook::buildTagHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("abTagHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(m_context.translate(QStringLiteral("Tags")), header);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    peer_card::MoreButton* more = peer_card::build_more(m_context, true, header);
    more->setObjectName(QStringLiteral("abMenuButton"));
    // The position is noted at the press and the menu opened at the release, so the menu stands
    // where the pointer went down even if it moved in between.
    connect(more, &QAbstractButton::pressed, this, [this] { m_menuPosition = QCursor::pos(); });
    connect(more, &QAbstractButton::released, this, [this] { showMenu(); });
    row->addWidget(more);
    return header;
}

bool AddressBook::currentWritable() const {
    model::AbModel& model = *books();
    // Writability is decided by name: the current book's name against the names of the books that
    // can be written. Like the build methods, this needs a live session object.
    return isBookWritable(model.current()->name(), model.addressBooksCanWrite());
}

void AddressBook::showMenu() {
    QWidget* overlay = m_context.navigatorOverlay;
    model::AbModel* model = books();
    // Without the overlay there is nothing to map the anchor to or to show the popup over.
    if (!overlay || !model) {
        VORN_WARN(kLogTarget, "no overlay to show the book menu over");
        return;
    }
    const bool customClient = m_context.core.isCustomClient();
    // The callbacks below may run after a rebuild or after this method has returned, so none of
    // them captures this. Capturing the local references by reference is fine, because that binds
    // to the objects they name and not to the local names.
    const std::weak_ptr<model::FFI> ffi = m_ffi;
    UiInstance& instance = m_instance;
    common::ShellContext& context = m_context;
    std::vector<std::shared_ptr<desktop::MenuEntryBase>> entries;
    // bookMenuEntries() chooses the entries and their order from the state at this moment; a book
    // that changes while the menu is open does not alter it.
    for (const BookMenuEntry entry :
         bookMenuEntries({.writable = currentWritable(), .legacyMode = model->legacyMode()})) {
        switch (entry) {
            case BookMenuEntry::addId:
                entries.push_back(getEntry(context.translate(QStringLiteral("Add ID")), QStringLiteral("abMenuAddId"),
                                           [&instance] { addIdDialog(instance); }));
                break;
            case BookMenuEntry::addTag:
                entries.push_back(getEntry(context.translate(QStringLiteral("Add Tag")), QStringLiteral("abMenuAddTag"),
                                           [&instance] { addTagDialog(instance); }));
                break;
            case BookMenuEntry::unselectAll:
                entries.push_back(getEntry(context.translate(QStringLiteral("Unselect all tags")),
                                           QStringLiteral("abMenuUnselectAll"), [ffi] {
                                               if (const std::shared_ptr<model::FFI> global = ffi.lock())
                                                   global->abModel->unsetSelectedTags();
                                           }));
                break;
            case BookMenuEntry::sortTags:
            case BookMenuEntry::syncWithRecentSessions:
            case BookMenuEntry::filterByIntersection: {
                // These three cases are exactly the rows of the switch table, so the lookup cannot
                // give null here.
                const BookSwitch& which = *bookSwitch(entry);
                // A fixed option still gets its entry, but with an observable that holds false,
                // the negation of fixed, as the last argument.
                const bool fixed = common::isOptionFixed(context.core, QString::fromLatin1(which.option));
                entries.push_back(desktop::MenuEntrySwitch::create(
                    context.translate(QString::fromLatin1(which.text)), [ffi, entry] { return readSwitch(ffi, entry); },
                    [ffi, entry, customClient](bool on) { return writeSwitch(ffi, entry, customClient, on); },
                    QMargins(12, 0, 12, 0), std::make_shared<utils::Observable<bool>>(!fixed)));
                break;
            }
            case BookMenuEntry::divider:
                entries.push_back(std::make_shared<desktop::MenuEntryDivider>());
                break;
            case BookMenuEntry::webConsole:
                entries.push_back(getEntry(
                    context.translate(QStringLiteral("ab_web_console_tip")), QStringLiteral("abMenuWebConsole"),
                    [&context] { utils::spawn(openWebConsole(context), "open the web console"); }));
                break;
        }
    }
    auto route = std::make_shared<desktop::MenuRoute>();
    const QList<QWidget*> items = desktop::buildMenuItems(context, entries, desktop::MenuConfig{}, route);
    // The popup wants overlay coordinates. With the overlay's corner at global (100, 50), a press
    // at (340, 90) gives an empty rectangle at (240, 40). Without a press the anchor is the
    // rectangle of the whole view.
    const QRectF anchor = m_menuPosition ? QRectF(overlay->mapFromGlobal(*m_menuPosition), QSizeF(0, 0))
                                         : QRectF(mapTo(overlay, QPoint(0, 0)), QSizeF(size()));
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, anchor, 8);
}

QComboBox* AddressBook::buildDropdown(QWidget* parent) {
    model::AbModel& model = *books();
    const QStringList names = model.addressBookNames();
    // Legacy mode has no choice of books, and a current name that is not in the list could not be
    // selected, so in both cases there is no drop-down.
    if (model.legacyMode() || !names.contains(model.currentName())) return nullptr;
    const QStringList ordered = dropdownNames(names);
    const theme::ThemeData& theme = m_context.themeData();
    auto* dropdown = new QComboBox(parent);
    dropdown->setObjectName(QStringLiteral("abDropdown"));
    dropdown->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 4px; padding: 2px 6px; }")
                                .arg(theme::cssColor(theme.textColor), theme::cssColor(theme.cardColor),
                                     theme::cssColor(theme.colors.border)));
    // Each item shows the translated name but carries the real one as data; selecting and choosing
    // go by the data.
    for (const QString& name : ordered) {
        dropdown->addItem(model.translatedName(name), name);
        // Escaped because Qt shows a tooltip that looks like markup as rich text, and a book's
        // name could contain such characters.
        dropdown->setItemData(dropdown->count() - 1, model.translatedName(name).toHtmlEscaped(), Qt::ToolTipRole);
        // A separator counts as an item. If the personal book is followed by book A, their indexes
        // are 0 and 2, with the separator at 1, so positions in the name list don't match those in
        // the box.
        if (name == model::kPersonalAbName && ordered.size() >= 2) dropdown->insertSeparator(dropdown->count());
    }
    // Searches by data for the reason above: the separator shifts the indexes.
    dropdown->setCurrentIndex(dropdown->findData(model.currentName()));
    dropdown->setEnabled(!common::isOptionFixed(m_context.core, kCurrentAbOption));
    // activated comes only from the user, unlike currentIndexChanged, so setting the index during
    // a build does not choose a book.
    connect(dropdown, &QComboBox::activated, this, [this, dropdown](int index) {
        const QString name = dropdown->itemData(index).toString();
        // An item without data, such as the separator, gives an empty name and is ignored.
        if (!name.isEmpty()) chooseBook(name);
    });
    return dropdown;
}

// Returns at once; the view changes when the task has set the model's current name.
void AddressBook::chooseBook(const QString& name) { utils::spawn(chooseBookTask(m_ffi, name), "choose a book"); }

QWidget* AddressBook::buildTags(QWidget* parent) {
    model::AbModel& model = *books();
    std::shared_ptr<model::BaseAb> book = model.current();
    const bool writable = currentWritable();
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("abTags"));
    // The flow widget follows the width of the viewport, so chips wrap into more rows and only
    // vertical scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's background shows through the chips' area.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* flow = new QWidget(scroll);
    flow->setObjectName(QStringLiteral("abTagFlow"));
    auto* chips = new ChipFlow(flow);
    // Owns the book: a chip painted after the model let go of it reads a live list.
    const std::shared_ptr<utils::Observable<QStringList>> selected(book, &book->selectedTags);
    // The order comes from tagChipNames(), which gets the sort switch; a change of sortTags is
    // bound and builds the chips again.
    for (const QString& name : tagChipNames(book->tags(), model.sortTags())) {
        const std::weak_ptr<model::BaseAb> weak = book;
        chips->addWidget(new AddressBookTag(m_instance,
                                            AddressBookTagOptions{
                                                .name = name,
                                                .tags = selected,
                                                .onTap =
                                                    [weak, name] {
                                                        if (std::shared_ptr<model::BaseAb> alive = weak.lock())
                                                            alive->selectedTags.update([&](QStringList& list) {
                                                                // removeAll() returns how many entries it removed,
                                                                // so one expression toggles: with a and b selected,
                                                                // a tap on b leaves a, and another tap finds nothing
                                                                // to remove and appends b again.
                                                                if (!list.removeAll(name)) list << name;
                                                            });
                                                    },
                                                .showActionMenu = writable,
                                            },
                                            flow));
    }
    scroll->setWidget(flow);
    return scroll;
}

QWidget* AddressBook::buildPermission(QWidget* parent) {
    model::AbModel& model = *books();
    if (model.legacyMode()) return nullptr;
    std::shared_ptr<model::BaseAb> book = model.current();
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("abPermission"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    const QColor color = theme::toColor(m_context.themeData().textColor);
    // Captures the locals by reference, so it may only be used inside this method.
    const auto add = [&](const QString& objectName, widgets::Icon kind, const QString& tip) {
        auto* icon = new widgets::IconView(kind, kPermissionIcon, color, line);
        icon->setObjectName(objectName);
        // Escaped because the text can hold an owner's name, which a tooltip could otherwise take
        // for markup.
        icon->setToolTip(tip.toHtmlEscaped());
        // With -1 Qt works out how long the tooltip stays from the length of its text.
        icon->setToolTipDuration(-1);
        row->addWidget(icon);
    };
    // A personal book gets one icon, a shared one its rule and owner. A book that is neither
    // personal nor a model::Ab leaves the line with nothing but its stretch.
    if (book->isPersonal()) {
        add(QStringLiteral("abPermissionPersonal"), widgets::Icon::cloudOff,
            m_context.translate(QStringLiteral("Personal")));
    } else if (const auto* shared = dynamic_cast<const model::Ab*>(book.get())) {
        const vorns::AbProfile& profile = shared->profile();
        const auto translate = [this](const QString& text) { return m_context.translate(text); };
        // A rule outside the known range gets no icon, while the owner is still shown. The test
        // relies on the rule constants being ordered from read-only up to full control.
        if (profile.rule >= vorns::ShareRule::kReadOnly && profile.rule <= vorns::ShareRule::kFullControl)
            add(QStringLiteral("abPermissionRule"), ruleIcon(profile.rule),
                vorns::ShareRule::desc(profile.rule, translate));
        add(QStringLiteral("abPermissionOwner"), widgets::Icon::account,
            m_context.translate(QStringLiteral("Owner")) + QStringLiteral(": ") + profile.owner);
    }
    return line;
}

}  // namespace quillmar::address_book
