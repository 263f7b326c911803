/*
 * Keeps the account's address books in step with the server and answers questions about them. A
 * pull runs from pullAb through _pullAb, which decides between the whole list and the current book
 * alone; pullList then finds out which kind of server answers, applyProfiles fits the held books
 * to the list, and the current book is pulled last. Books are found by name, and lookups go
 * through current(), which falls back to a placeholder, so they need no null check. The coroutines
 * keep a weak reference to the session to tell, after a wait, whether the model still exists.
 */
#include "ui/models/ab_model.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/name_colors.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab/ab.h"
#include "ui/models/ab/legacy_ab.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/models/user_model.h"
#include "ui/utils/paged_list.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ab_model";
// _getSharedAbProfiles refuses a shared book that bears one of these, because the books are keyed
// by name alone.
const QString kReservedNames[] = {kPersonalAbName, kLegacyAbName, kPlaceholderAbName};

std::string text(const QString& value) { return value.toStdString(); }

bool isReserved(const QString& name) {
    return std::find(std::begin(kReservedNames), std::end(kReservedNames), name) != std::end(kReservedNames);
}

// The event is built by the caller: an initializer list inside a coroutine trips the compiler.
QCoro::Task<> raiseEvent(native_model::PlatformFFI& platform, QJsonObject event) {
    co_await platform.tryHandle(std::move(event));
}

}  // namespace

QString forcePullAbText(std::optional<ForcePullAb> force) {
    if (!force) return QStringLiteral("null");
    return *force == ForcePullAb::listAndCurrent ? QStringLiteral("ForcePullAb.listAndCurrent")
                                                 : QStringLiteral("ForcePullAb.current");
}

// The session must exist here, since its instance, options and shell are read at once; later code
// only locks the weak reference and copes with null.
AbModel::AbModel(std::weak_ptr<FFI> ffi) : m_ffi(std::move(ffi)) {
    const std::shared_ptr<FFI> owner = m_ffi.lock();
    if (!owner) throw std::logic_error("an address-book model needs its session object");
    m_placeholder = std::make_shared<DummyAb>(m_ffi);
    // The callback asks for current() each time it runs, so switching books needs no rewiring: the
    // event named here, which _refreshTab raises, is enough to load the other book's peers.
    m_peersModel = std::make_unique<Peers>(
        owner->instance(), [this] { return std::optional<QList<Peer>>(current()->peers()); },
        QStringLiteral("load_address_book_peers"), QStringLiteral("address book peer"));
    if (owner->instanceAlive()) {
        sortTags.set(optionOn(QStringLiteral("sync-ab-tags")));
        filterByIntersection.set(optionOn(QStringLiteral("filter-ab-by-intersection")));
    }
    // In other windows m_syncTimer stays null and no tick ever runs. The callback may capture this
    // because the timer is a member.
    if (owner->shell().isMainWindow()) {
        m_syncTimer = std::make_unique<utils::ScopedTimer>(owner->shell().timers());
        m_syncTimer->startPeriodic(kSyncTickMs, [this] { onSyncTick(); });
    }
}

std::shared_ptr<FFI> AbModel::alive() const { return Alive(m_ffi).lock(); }

// Reads as off whenever the answer is not exactly "Y": no session, a failing bridge call, or
// another value.
bool AbModel::optionOn(const QString& key) const {
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi) return false;
    try {
        return ffi->bridge().mainGetLocalOption(key) == QStringLiteral("Y");
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "read option {}: {}", text(key), e.what());
        return false;
    }
}

std::shared_ptr<BaseAb> AbModel::bookOf(const QString& name) const {
    for (const auto& [key, book] : books())
        if (key == name) return book;
    return nullptr;
}

// After reset the name is empty and the list has no books, so this gives the placeholder, as it
// also does while the named book is not in the list.
std::shared_ptr<BaseAb> AbModel::current() const {
    if (std::shared_ptr<BaseAb> book = bookOf(currentName())) return book;
    return m_placeholder;
}

// The flag is set before the first wait, so a second call that arrives while this one is suspended
// returns without a request. It is a plain bool, which relies on the calls sharing one thread.
QCoro::Task<> AbModel::pullAb(std::optional<ForcePullAb> force) {
    if (listPulling) co_return;
    listPulling = true;
    const std::weak_ptr<FFI> weak = m_ffi;
    bool completed = false;
    try {
        QCoro::Task<> pull = _pullAb(force);
        co_await std::move(pull);
        completed = true;
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "pullAb: {}", e.what());
    }
    if (!Alive(weak)) co_return;  // the model went with its window
    // _pullAb logs list and book errors itself and still completes, so the tab is refreshed after
    // those too. The flag is cleared on both outcomes; left set, it would make every later pull
    // return at once.
    if (completed) _refreshTab();
    listPulling = false;
}

QCoro::Task<> AbModel::_pullAb(std::optional<ForcePullAb> force) {
    const std::weak_ptr<FFI> weak = m_ffi;
    {
        // The inner block drops the strong reference before the first wait, so a slow request does
        // not keep the session object of a closed window in existence.
        const std::shared_ptr<FFI> ffi = alive();
        if (!ffi) co_return;
        const UserModel& user = *ffi->userModel;
        if (ffi->bridge().isDisableAb() || !user.isLogin() || !user.networkError().isEmpty()) co_return;
    }
    // With no force, work is left only when the list or the current book is missing. For example,
    // profilesPulled true and an uninitialized current book passes this line and takes the second
    // branch below, which pulls just that book.
    if (!force && profilesPulled && current()->initialized) co_return;
    VORN_INFO(kTarget, "pullAb, force: {}, quiet: false", text(forcePullAbText(force)));
    // Until the list has been pulled once, even ForcePullAb::current goes through pullList,
    // because before that there may be no real book to pull.
    if (!profilesPulled || force == ForcePullAb::listAndCurrent) {
        try {
            QCoro::Task<> list = pullList();
            co_await std::move(list);
        } catch (const std::exception& e) {
            if (Alive(weak)) VORN_WARN(kTarget, "pull ab list error: {}", e.what());
        }
    } else if (!current()->initialized || force == ForcePullAb::current) {
        try {
            // The local pointer keeps the book in existence through the wait, even if the list
            // drops it meanwhile.
            const std::shared_ptr<BaseAb> book = current();
            QCoro::Task<> pull = book->pullAb(false);
            co_await std::move(pull);
        } catch (const std::exception& e) {
            if (Alive(weak)) VORN_WARN(kTarget, "pull current Ab error: {}", e.what());
        }
    }
    if (!Alive(weak)) co_return;
    // Reached after a logged error as well, so listeners see whatever part of the pull took
    // effect.
    _callbackPeerUpdate();
    // Written only when both the list and the current book have been pulled, so a pull that failed
    // before that point writes nothing.
    if (profilesPulled && current()->initialized) _saveCache();
}

QCoro::Task<> AbModel::pullList() {
    const std::weak_ptr<FFI> weak = m_ffi;
    // The guid is emptied first because its presence after the request decides the mode. The old
    // value is kept for the case of no answer, which puts it back and throws to _pullAb, where it
    // is logged.
    const std::optional<QString> previousGuid = std::exchange(personalGuid, std::nullopt);
    QCoro::Task<GuidAnswer> ask = _getPersonalAbGuid();
    const GuidAnswer answer = co_await std::move(ask);
    if (!Alive(weak)) co_return;
    if (answer == GuidAnswer::noAnswer) {
        // A blip of the network or of the server is not a legacy server: every book, the current
        // one and the mode stay as they were.
        personalGuid = previousGuid;
        throw std::runtime_error("the personal address book got no answer");
    }
    // Decided by the guid and not by the answer: a reply that counts as found but carries no
    // string guid also selects legacy mode.
    legacyMode.set(!personalGuid.has_value());
    if (legacyMode()) {
        // A legacy book already held is kept as the same object with its peers; one is made only
        // when nothing is left after the removal.
        books.update([&](Books& list) {
            list.removeIf([](const auto& entry) { return entry.first != kLegacyAbName; });
            if (list.isEmpty()) list.push_back({kLegacyAbName, std::make_shared<LegacyAb>(m_ffi)});
        });
    } else {
        VORN_INFO(kTarget, "pull ab list");
        const std::shared_ptr<FFI> ffi = alive();
        // The personal profile is built here so that the account has its book even if the shared
        // list gives nothing. It must be first, since _getSharedAbProfiles overwrites the front
        // entry when the server sends a record with the same guid.
        QList<vorns::AbProfile> profiles{{.guid = *personalGuid,
                                          .name = kPersonalAbName,
                                          .owner = ffi->userModel->userName(),
                                          .note = {},
                                          .rule = 1}};
        QCoro::Task<bool> shared = _getSharedAbProfiles(profiles);
        co_await std::move(shared);
        if (!Alive(weak)) co_return;
        applyProfiles(profiles);
    }
    // The remembered choice is restored only on the first list pull after start or reset; later
    // pulls leave the user's present choice alone. It has to come after the books are in place,
    // because a name without a book is ignored.
    if (!profilesPulled) {
        profilesPulled = true;
        trySetCurrentToLast();
    }
    // The current book may have gone from the list, or none was chosen yet. A QCoro task runs at
    // once up to its first wait, and setCurrentName sets the name before that, so current() below
    // already gives the new book.
    if (!bookOf(currentName()))
        utils::spawn(setCurrentName(legacyMode() ? kLegacyAbName : kPersonalAbName), "setCurrentName");
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<> pull = book->pullAb(false);
    co_await std::move(pull);
    if (!Alive(weak)) co_return;
    // With a shared book current, the personal book would otherwise stay unfilled. In legacy mode
    // the one book counts as personal, so nothing more is pulled.
    if (!current()->isPersonal()) {
        if (const std::shared_ptr<BaseAb> personal = bookOf(kPersonalAbName); personal && !personal->initialized) {
            QCoro::Task<> pullPersonal = personal->pullAb(false);
            co_await std::move(pullPersonal);
        }
    }
}

// Fits the held books to the profiles by name, keeping objects that still match so their peers
// survive. With books personal, A, B and profiles personal, B, C, A is dropped, personal and B
// only get their new profile, and C is appended: personal, B, C.
void AbModel::applyProfiles(const QList<vorns::AbProfile>& profiles) {
    const auto nameOf = [this](const vorns::AbProfile& profile) {
        // The personal book goes by its fixed name whatever name the server's record carries.
        return profile.guid == personalGuid ? kPersonalAbName : profile.name;
    };
    books.update([&](Books& list) {
        list.removeIf([&](const auto& entry) {
            return std::none_of(profiles.begin(), profiles.end(),
                                [&](const vorns::AbProfile& profile) { return nameOf(profile) == entry.first; });
        });
        for (const vorns::AbProfile& profile : profiles) {
            const QString name = nameOf(profile);
            const auto held =
                std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == name; });
            // Null covers two cases: no entry of that name, and an entry that is not an Ab. The
            // second is replaced in its place below, so the order of the books holds.
            Ab* book = held == list.end() ? nullptr : dynamic_cast<Ab*>(held->second.get());
            if (book) {
                book->setSharedProfile(profile);
                continue;
            }
            auto made = std::make_shared<Ab>(m_ffi, profile, profile.guid == personalGuid);
            if (held != list.end()) {
                held->second = std::move(made);
            } else {
                list.push_back({name, std::move(made)});
            }
        }
    });
}

QCoro::Task<AbModel::GuidAnswer> AbModel::_getPersonalAbGuid() {
    const std::weak_ptr<FFI> weak = m_ffi;
    try {
        const AbRequest request{.method = utils::HttpMethod::post, .path = QStringLiteral("/api/ab/personal")};
        QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
        const utils::HttpResponse response = co_await std::move(sent);
        // A 404 means the server does not know the personal-book route, which marks it as legacy;
        // pullList then swaps the books for the single legacy one.
        if (response.statusCode == 404) {
            VORN_INFO(kTarget, "HTTP 404, current api server is legacy mode");
            co_return GuidAnswer::legacy;
        }
        // Checked before the body is decoded, since a failing server may send a page that is not
        // JSON, and a decoding error would end as legacy. A 503 thus leaves the books as they
        // were.
        if (response.statusCode >= 500) {
            VORN_WARN(kTarget, "get personal ab err: HTTP {}", response.statusCode);
            co_return GuidAnswer::noAnswer;
        }
        const OrderedJson reply = ab_model::_jsonDecodeRespMap(bodyText(response), response.statusCode);
        // The server's own message is preferred to the bare status, so it is the one that reaches
        // the log.
        if (const auto error = replyError(reply)) throw AbReplyError(text(*error));
        if (response.statusCode != 200) throw AbReplyError("HTTP " + std::to_string(response.statusCode));
        if (const auto guid = reply.find("guid"); guid != reply.end() && guid->is_string())
            personalGuid = QString::fromStdString(guid->get<std::string>());
        co_return GuidAnswer::found;
    } catch (const utils::HttpError& e) {
        // A transport failure must not be mistaken for a legacy server, so this handler stands
        // ahead of the general one, after which the function answers legacy.
        if (Alive(weak)) VORN_WARN(kTarget, "get personal ab err: {}", e.what());
        co_return GuidAnswer::noAnswer;
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "get personal ab err: {}", e.what());
    }
    co_return GuidAnswer::legacy;
}

// Adds to a list whose front is already the personal profile; front() below needs that entry. A
// false answer does not undo what was added before the failure.
QCoro::Task<bool> AbModel::_getSharedAbProfiles(QList<vorns::AbProfile>& profiles) {
    const std::weak_ptr<FFI> weak = m_ffi;
    try {
        std::shared_ptr<bridge::QuillmarImpl> bind;
        if (const std::shared_ptr<FFI> ffi = alive())
            bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
        if (!bind) co_return false;
        const QString apiServer = co_await bind->mainGetApiServer();
        utils::PagedRequest request{.url = QUrl(apiServer + QStringLiteral("/api/ab/shared/profiles")),
                                    .method = utils::HttpMethod::post,
                                    .params = {},
                                    .headers = abHeaders(*bind)};
        QCoro::Task<utils::PagedList> pull = utils::pullPages(bind, std::move(request));
        const utils::PagedList list = co_await std::move(pull);
        for (const OrderedJson& item : list.data) {
            // One malformed entry ends the reading, but entries taken before it stay in the list.
            if (!item.is_object()) throw AbReplyError("a shared profile is not an object");
            vorns::AbProfile profile = vorns::AbProfile::fromJson(nlohmann::json(item));
            if (personalGuid && profile.guid == *personalGuid) {
                profiles.front() = std::move(profile);
                continue;
            }
            // Shared books are named by whoever shares them: a name of the account's own books
            // would be taken for one of them.
            if (isReserved(profile.name)) {
                VORN_WARN(kTarget, "shared address book {} skipped: its name \"{}\" is reserved", text(profile.guid),
                          text(profile.name));
                continue;
            }
            // As books are keyed by name, two profiles of one name cannot both be held: the later
            // one takes the earlier one's place.
            const auto same = std::find_if(profiles.begin(), profiles.end(),
                                           [&](const vorns::AbProfile& held) { return held.name == profile.name; });
            if (same != profiles.end()) {
                *same = std::move(profile);
            } else {
                profiles.push_back(std::move(profile));
            }
        }
        // Looked at after the loop, so the entries that arrived before a page failed are still
        // used.
        if (list.error) throw AbReplyError(text(*list.error));
        co_return true;
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "_getSharedAbProfiles err: {}", e.what());
    }
    co_return false;
}

QCoro::Task<> AbModel::setCurrentName(QString name) {
    const std::weak_ptr<FFI> weak = m_ffi;
    const QString remembered = currentName();
    QString chosen;
    // If the asked name is gone, the personal book is tried and then the legacy one. On a legacy
    // server, asking for a removed shared book therefore ends at the legacy book; with no books at
    // all the name becomes empty and the placeholder is shown.
    for (const QString& candidate : {name, kPersonalAbName, kLegacyAbName}) {
        if (!bookOf(candidate)) continue;
        chosen = candidate;
        break;
    }
    // Set before any wait, so callers that go on while the pull runs already see the new book.
    currentName.set(chosen);
    if (const std::shared_ptr<BaseAb> book = current(); !book->initialized) {
        QCoro::Task<> pull = book->pullAb(false);
        co_await std::move(pull);
        if (!Alive(weak)) co_return;
    }
    _refreshTab();
    // Choosing the same book again costs neither a full sync nor a cache write. After a real
    // change, the next sync must take every recent session, as the new book may lack any of them.
    if (currentName() != remembered) {
        fullSyncPending = true;
        _saveCache();
    }
}

void AbModel::trySetCurrentToLast() {
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi) return;
    QString last;
    try {
        last = ffi->bridge().getLocalUiOption(QStringLiteral("current-ab-name"));
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "read current-ab-name: {}", e.what());
        return;
    }
    // An unknown or empty stored name changes nothing; pullList then sees that no book is current
    // and picks the default.
    if (bookOf(last)) currentName.set(last);
}

QCoro::Task<> AbModel::reset() {
    VORN_INFO(kTarget, "reset ab model");
    // Books and name go before the first wait, so nothing of the signed-out account is shown while
    // the core clears its store.
    books.update([](Books& list) { list.clear(); });
    currentName.set(QString());
    const std::weak_ptr<FFI> weak = m_ffi;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    if (const std::shared_ptr<FFI> ffi = alive()) bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    if (!bind) co_return;
    try {
        co_await bind->mainClearAb();
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "ab clear: {}", e.what());
    }
    // Runs after a failed clear too, so the next pull starts from the list again.
    if (Alive(weak)) profilesPulled = false;
}

// Spawned and not awaited, so callers do not wait for the handlers. The event name must match the
// one m_peersModel was built with in the constructor.
void AbModel::_refreshTab() {
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi) return;
    const QJsonObject event{{QStringLiteral("name"), QStringLiteral("load_address_book_peers")}};
    utils::spawn(raiseEvent(native_model::PlatformFFI::of(ffi->instance()), event), "load_address_book_peers");
}

void AbModel::addPeerUpdateListener(const QString& key, PeerUpdateListener listener) {
    m_peerUpdateListeners.add(key, std::move(listener));
}

void AbModel::removePeerUpdateListener(const QString& key) { m_peerUpdateListeners.remove(key); }

void AbModel::_callbackPeerUpdate() { m_peerUpdateListeners.notify(); }

void AbModel::unsetSelectedTags() {
    current()->selectedTags.update([](QStringList& list) { list.clear(); });
}

bool AbModel::idContainByCurrent(const QString& id) const { return current()->findPeer(id) != nullptr; }

// Returns a copy, because a pointer into the book's list would not outlast a change of that list.
std::optional<Peer> AbModel::find(const QString& id) const {
    if (const Peer* peer = current()->findPeer(id)) return *peer;
    return std::nullopt;
}

// An unknown id and a peer without tags both give an empty list.
QStringList AbModel::getPeerTags(const QString& id) const {
    const Peer* peer = current()->findPeer(id);
    return peer ? peer->tags : QStringList();
}

QStringList AbModel::idExistIn(const QString& id) const {
    QStringList names;
    for (const auto& [name, book] : books())
        if (book->findPeer(id)) names.push_back(name);
    return names;
}

// A peer held by two books appears twice; mergeAllPeers drops the repeats by id.
QList<Peer> AbModel::allPeers() const {
    QList<Peer> all;
    for (const auto& entry : books())
        for (const Peer& peer : entry.second->peers()) all.push_back(Peer::copy(peer));
    return all;
}

QStringList AbModel::addressBookNames() const {
    QStringList names;
    for (const auto& entry : books()) names.push_back(entry.first);
    return names;
}

QStringList AbModel::addressBooksCanWrite() const {
    QStringList names;
    for (const auto& [name, book] : books()) {
        // The cast gives null for a book that is not an Ab; such a book counts only through
        // isPersonal(), as LegacyAb does.
        const auto* shared = dynamic_cast<const Ab*>(book.get());
        const bool writable =
            book->isPersonal() || (shared && (shared->profile().rule == vorns::ShareRule::kReadWrite ||
                                              shared->profile().rule == vorns::ShareRule::kFullControl));
        if (writable) names.push_back(name);
    }
    return names;
}

QString AbModel::translatedName(const QString& name) const {
    // Only the two fixed names are translated; names of shared books are chosen by people and
    // shown as they are, as is any name once the session is gone.
    if (name != kPersonalAbName && name != kLegacyAbName) return name;
    const std::shared_ptr<FFI> ffi = alive();
    return ffi ? ffi->shell().translate(name) : name;
}

// A colour stored in the book wins; otherwise one is worked out from the tag and the colours the
// book already uses, and it is not stored here.
quint32 AbModel::getCurrentAbTagColor(const QString& tag) const {
    if (tag == kUntaggedTag) return kUntaggedColor;
    const std::shared_ptr<BaseAb> book = current();
    if (const std::optional<quint32> color = book->colorOf(tag)) return *color;
    return common::str2color2(tag, book->colorValues());
}

}  // namespace quillmar::model

namespace quillmar::ab_model {

namespace {
// Unlike optionOn, this lets a failure of the bridge call reach the caller.
bool flag(bridge::QuillmarImpl& core, const char* key) {
    return core.mainGetLocalOption(QString::fromLatin1(key)) == QStringLiteral("Y");
}
}  // namespace

bool shouldSyncAb(bridge::QuillmarImpl& core) { return flag(core, "sync-ab-with-recent-sessions"); }
// The same key as the constructor reads into sortTags, so the two must change together.
bool shouldSortTags(bridge::QuillmarImpl& core) { return flag(core, "sync-ab-tags"); }
bool filterAbTagByIntersection(bridge::QuillmarImpl& core) { return flag(core, "filter-ab-by-intersection"); }

}  // namespace quillmar::ab_model
