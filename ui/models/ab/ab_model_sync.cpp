// The address-book model's sync of the current book with the recent sessions, on the main window's
// 500 ms tick.

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab/ab.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {
// A tick passes through cheap checks, then `_syncFromRecent` lets one run through at a time, and
// the inner coroutine reads recent peers and hands them to the current book. The read covers
// either the whole recent list or just the newly stored ids, as `fullSyncPending` decides.
// Conditions tested on the tick are tested again after the read, because the current book can
// change while it waits.
constexpr const char* kTarget = "ab_model";
}  // namespace

// The placeholder is refused, and a shared book needs a rule that allows writing. Personal and
// legacy books pass.
bool AbModel::syncable(const BaseAb& book) {
    if (dynamic_cast<const DummyAb*>(&book)) return false;
    if (const auto* perItem = dynamic_cast<const Ab*>(&book); perItem && !perItem->isPersonal())
        return perItem->profile().rule == vorns::ShareRule::kReadWrite ||
               perItem->profile().rule == vorns::ShareRule::kFullControl;
    return true;
}

void AbModel::onSyncTick() {
    // Counts every tick, also while signed out. The old value is tested, so a count of 0 passes; a
    // turn that fails a later check is dropped, and the next one comes `kTicksPerSync` ticks
    // later.
    const int tick = tickCount++;
    if (tick % kTicksPerSync != 0) return;
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi || !ffi->userModel->isLogin() || !profilesPulled) return;
    const std::shared_ptr<BaseAb> book = current();
    if (!book->initialized || !syncable(*book)) return;
    utils::spawn(_syncFromRecent(), "_syncFromRecent");
}

QCoro::Task<> AbModel::_syncFromRecent() {
    // A run that finds another one busy ends without queueing. The inner coroutine catches
    // standard exceptions itself, so the flag is cleared after a failed sync too.
    if (syncBusy) co_return;
    syncBusy = true;
    const std::weak_ptr<FFI> weak = m_ffi;
    QCoro::Task<> sync = _syncFromRecentWithoutLock();
    co_await std::move(sync);
    if (Alive(weak)) syncBusy = false;
}

QCoro::Task<> AbModel::_syncFromRecentWithoutLock() {
    const std::weak_ptr<FFI> weak = m_ffi;
    try {
        if (!optionOn(QStringLiteral("sync-ab-with-recent-sessions"))) co_return;
        QCoro::Task<QList<Peer>> read = getRecentPeers();
        const QList<Peer> recent = co_await std::move(read);
        if (!Alive(weak) || recent.isEmpty()) co_return;
        VORN_INFO(kTarget, "sync from recent, len: {}", recent.size());
        const std::shared_ptr<BaseAb> book = current();
        // The book is fetched after the read and judged afresh, as it may not be the one the tick
        // looked at.
        if (!syncable(*book) || !book->initialized) co_return;
        QCoro::Task<> sync = book->syncFromRecent(recent);
        co_await std::move(sync);
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "_syncFromRecentWithoutLock: {}", e.what());
    }
}

QCoro::Task<QList<Peer>> AbModel::getRecentPeers() {
    const std::weak_ptr<FFI> weak = m_ffi;
    QList<Peer> recent;
    try {
        std::shared_ptr<bridge::QuillmarImpl> bind;
        if (const std::shared_ptr<FFI> ffi = alive())
            bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
        if (!bind) co_return recent;
        OrderedJson filter = OrderedJson::array();
        // An empty filter asks for all recent peers. The flag is cleared before the first
        // suspension, so a full sync requested during the read stays pending for the next run.
        if (fullSyncPending) {
            fullSyncPending = false;
        } else {
            // The core hands these ids out once: a sync that stops now does not see them again.
            const QString stored = co_await bind->mainGetNewStoredPeers();
            if (stored.isEmpty()) co_return recent;
            const OrderedJson ids = OrderedJson::parse(stored.toStdString());
            if (!ids.is_array()) throw AbReplyError("the new stored peers are not a list");
            for (const OrderedJson& id : ids) filter.push_back(id.is_string() ? id.get<std::string>() : id.dump());
            // Ending here matters: passing the empty list on would ask for everything instead of
            // nothing.
            if (filter.empty()) co_return recent;
        }
        const QString filterText = QString::fromStdString(filter.dump());
        const QString answer = co_await bind->mainLoadRecentPeersForAb(filterText);
        if (answer.isEmpty()) co_return recent;
        const OrderedJson list = OrderedJson::parse(answer.toStdString());
        if (!list.is_array()) throw AbReplyError("the recent peers are not a list");
        for (const OrderedJson& item : list)
            if (item.is_object()) recent.push_back(Peer::fromJson(item));
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "getRecentPeers: {}", e.what());
        // Peers decoded before the failure are dropped, so the book never gets part of a list.
        recent.clear();
    }
    co_return recent;
}

}  // namespace quillmar::model
