// The peer tab model of peer_model.h: the tabs' flags, order and current tab, and the selection.

#include <QSet>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::peer_tab";

const QString kTabIndexKey = QStringLiteral("peer-tab-index");
const QString kTabVisibleKey = QStringLiteral("peer-tab-visible");
const QString kTabOrderKey = QStringLiteral("peer-tab-order");

// The tabs' names (translation keys), by index.
const char* const kTabNames[PeerTabModel::kTabCount] = {"Recent sessions", "Favorites", "Discovered", "Address book",
                                                        "Accessible devices"};

// The bridge of the session object's window, none without one.
bridge::QuillmarImpl* bridgeOf(const std::weak_ptr<FFI>& weak) {
    // The session is locked only for this lookup, and the result is a borrowed pointer. Callers
    // use it at once and look it up again next time, because the session or its window may be gone
    // by then.
    const std::shared_ptr<FFI> ffi = weak.lock();
    if (!ffi || !ffi->instanceAlive()) return nullptr;
    auto* platform = ffi->instance().findComponent<native_model::PlatformFFI>();
    return platform && platform->hasBridge() ? &platform->ffiBind() : nullptr;
}

// A build flag; one that cannot be read does not disable anything.
bool flagOf(const char* name, const std::function<bool()>& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "{}: {}", name, e.what());
        return false;
    }
}

}  // namespace

QString peerTabIndexText(PeerTabIndex tab) {
    // Indexed by the enumerator's value, so the names must stay in the order of PeerTabIndex.
    static const char* const names[] = {"recent", "fav", "lan", "ab", "group"};
    return QStringLiteral("PeerTabIndex.") + QLatin1String(names[static_cast<int>(tab)]);
}

PeerTabModel::PeerTabModel(std::weak_ptr<FFI> ffi, utils::Timers& timers) : m_ffi(std::move(ffi)), m_timers(timers) {
    bridge::QuillmarImpl* bridge = bridgeOf(m_ffi);
    if (!bridge) return;
    // Accounts are asked about only when the tab's own flag leaves it allowed.
    const auto accountDisabled = [bridge] {
        return flagOf("is_disable_account", [bridge] { return bridge->isDisableAccount(); });
    };
    // Only the address book and group tabs depend on build flags; the first three stay enabled.
    // This has to come before the stored values are read, because choosing the current tab depends
    // on which tabs are enabled.
    m_isEnabled[3] = !flagOf("is_disable_ab", [bridge] { return bridge->isDisableAb(); }) && !accountDisabled();
    m_isEnabled[4] =
        !flagOf("is_disable_group_panel", [bridge] { return bridge->isDisableGroupPanel(); }) && !accountDisabled();
    readStoredValues(*bridge);
}

void PeerTabModel::readStoredValues(bridge::QuillmarImpl& bridge) {
    const auto read = [&bridge](const QString& key) {
        try {
            // A failed read is logged and returned as an empty string, the same as an option that
            // was never stored, so the default stays in force.
            return bridge.getLocalUiOption(key).toStdString();
        } catch (const std::exception& e) {
            VORN_WARN(kTarget, "get_local_ui_option {}: {}", key.toStdString(), e.what());
            return std::string();
        }
    };
    if (const std::string visible = read(kTabVisibleKey); !visible.empty()) {
        // With exceptions switched off, malformed text gives a discarded value instead of
        // throwing. A valid list of another length than five is ignored without a log line, and
        // all flags keep their defaults.
        const nlohmann::json flags = nlohmann::json::parse(visible, nullptr, false);
        if (flags.is_discarded() || !flags.is_array()) {
            VORN_WARN(kTarget, "failed to get peer tab visible list:{}",
                      flags.is_discarded() ? "the text is not JSON" : "the JSON is not a list");
        } else if (flags.size() == kTabCount) {
            // An element that is no boolean leaves its tab shown.
            for (int i = 0; i < kTabCount; ++i)
                if (flags[i].is_boolean()) m_tabVisibleFlags[i] = flags[i].get<bool>();
        }
    }
    if (const std::string order = read(kTabOrderKey); !order.empty()) {
        const nlohmann::json tabs = nlohmann::json::parse(order, nullptr, false);
        const char* failure = nullptr;
        if (tabs.is_discarded()) {
            failure = "the text is not JSON";
        } else if (!tabs.is_array()) {
            failure = "the JSON is not a list";
        } else if (!std::all_of(tabs.begin(), tabs.end(), [](const auto& tab) { return tab.is_number_integer(); })) {
            failure = "an element is not an integer";
        }
        if (failure) {
            VORN_WARN(kTarget, "failed to get peer tab order list: {}", failure);
        } else if (tabs.size() == kTabCount) {
            QList<int> stored;
            // The range is tested on the 64-bit value before narrowing to int, so a huge number
            // cannot wrap into a valid index. Anything outside 0 to 4 becomes -1, which makes the
            // comparison below fail.
            for (const auto& tab : tabs)
                stored.append(tab.get<int64_t>() < 0 || tab.get<int64_t>() > 4 ? -1 : tab.get<int>());
            QList<int> sorted = stored;
            std::sort(sorted.begin(), sorted.end());
            // Only a permutation of all five indexes is taken: [4,0,1,2,3] sorts to 0..4 and is
            // used, while [0,0,1,2,3] is dropped and the default order stays. Other methods rely
            // on every tab being in the order exactly once.
            if (sorted == QList<int>{0, 1, 2, 3, 4}) m_tabOrdering = stored;
        }
    }
    bool parsed = false;
    // Missing or non-numeric text leaves `parsed` false, and that or an index such as 7 gives tab
    // 0. The visibility rule runs last because it needs the flags and the order already loaded.
    const int index = QString::fromStdString(read(kTabIndexKey)).toInt(&parsed);
    m_currentTab = parsed && index >= 0 && index < kTabCount ? index : 0;
    applyFirstVisibleRule();
}

PeerTabModel::Flags PeerTabModel::isVisibleEnabled() const {
    Flags flags{};
    for (int i = 0; i < kTabCount; ++i) flags[i] = m_tabVisibleFlags[i] && m_isEnabled[i];
    return flags;
}

QList<int> PeerTabModel::visibleEnabledOrderedIndexs() const {
    // For example, with the order 3,0,1,2,4 and tab 1 hidden, the bar is 3,0,2,4. Bar positions
    // therefore differ from positions in m_tabOrdering.
    const Flags shown = isVisibleEnabled();
    QList<int> tabs;
    for (int tab : m_tabOrdering)
        if (shown[tab]) tabs.append(tab);
    return tabs;
}

QString PeerTabModel::tabTooltip(int index) const {
    if (index < 0 || index >= kTabCount) return QString::number(index);
    const QString name = QString::fromLatin1(kTabNames[index]);
    const std::shared_ptr<FFI> ffi = m_ffi.lock();
    if (!ffi || !ffi->instanceAlive()) return name;
    try {
        return ffi->shell().translate(name);
    } catch (const std::exception&) {
        return name;  // the window is going: its name untranslated
    }
}

void PeerTabModel::applyFirstVisibleRule() {
    const QList<int> tabs = visibleEnabledOrderedIndexs();
    // A current tab that is still in the bar is kept. When the bar is empty there is nothing to
    // move to, so the old index stays even though its tab is not shown.
    if (!tabs.contains(m_currentTab) && !tabs.isEmpty()) m_currentTab = tabs.first();
}

void PeerTabModel::store(const QString& key, const QString& value) {
    bridge::QuillmarImpl* bridge = bridgeOf(m_ffi);
    if (!bridge) return;
    try {
        (void)bridge->setLocalUiOption(key, value);  // not awaited; a failed write keeps the change in memory
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "set_local_ui_option {}: {}", key.toStdString(), e.what());
    }
}

void PeerTabModel::setCurrentTab(int index) {
    if (index == m_currentTab) return;
    m_currentTab = index;
    notifyListeners();
}

void PeerTabModel::setTabVisible(int index, bool show) {
    if (index < 0 || index >= kTabCount || m_tabVisibleFlags[index] == show) return;
    // The flag must change before the current tab is chosen again; otherwise the rule would still
    // find the tab being hidden in the bar and keep it.
    m_tabVisibleFlags[index] = show;
    if (index == m_currentTab && !show) {
        applyFirstVisibleRule();
    } else if (show && visibleEnabledOrderedIndexs().size() == 1) {
        m_currentTab = index;
    }
    // Written as five booleans by tab index, not by bar position, which is the form the
    // constructor reads back. Hiding only tab 3 gives [true,true,true,false,true].
    store(kTabVisibleKey, QString::fromStdString(nlohmann::json(m_tabVisibleFlags).dump()));
    notifyListeners();
}

void PeerTabModel::reorder(int oldIndex, int newIndex) {
    // Taking the tab out shifts later positions down by one. Dragging position 0 to 3 in a full
    // bar thus means final position 2, and the order 0,1,2,3,4 becomes 1,2,0,3,4.
    if (oldIndex < newIndex) --newIndex;
    const QList<int> bar = visibleEnabledOrderedIndexs();
    if (oldIndex < 0 || oldIndex >= bar.size() || newIndex < 0 || newIndex >= bar.size()) return;
    const int moved = bar[oldIndex];
    // Bar positions are translated to places in the full order, which also holds the tabs not
    // shown. The target is looked up before the removal, so a tab moved right lands after the
    // target and one moved left lands before it.
    const qsizetype target = m_tabOrdering.indexOf(bar[newIndex]);
    // The moved tab takes the target's place; hidden and disabled tabs keep theirs.
    m_tabOrdering.removeAt(m_tabOrdering.indexOf(moved));
    m_tabOrdering.insert(target, moved);
    store(kTabOrderKey,
          QString::fromStdString(nlohmann::json(std::vector<int>(m_tabOrdering.begin(), m_tabOrdering.end())).dump()));
    notifyListeners();
}

void PeerTabModel::setMultiSelectionMode(bool on) {
    m_multiSelectionMode = on;
    if (!on) {
        m_selectedPeers.clear();
        m_lastSelectedId.clear();
    }
    notifyListeners();
}

bool PeerTabModel::isPeerSelected(const QString& id) const {
    return std::any_of(m_selectedPeers.begin(), m_selectedPeers.end(), [&](const Peer& peer) { return peer.id == id; });
}

void PeerTabModel::select(const Peer& peer) {
    if (!m_multiSelectionMode) return;
    // Linear search by id in the current tab's list, -1 when the id is not there.
    const auto positionOf = [this](const QString& id) -> qsizetype {
        for (qsizetype i = 0; i < m_currentTabCachedPeers.size(); ++i)
            if (m_currentTabCachedPeers[i].id == id) return i;
        return -1;
    };
    const auto unselect = [this](const QString& id) {
        m_selectedPeers.removeIf([&](const Peer& selected) { return selected.id == id; });
    };
    const qsizetype clicked = positionOf(peer.id);
    // With no earlier click, or when that peer has left the list, there is no range start, and a
    // Shift click toggles just the one peer.
    const qsizetype last = positionOf(m_lastSelectedId);
    if (m_shiftDown && clicked >= 0 && last >= 0) {
        // The range takes the opposite of the clicked peer's state before the click.
        const bool wasSelected = isPeerSelected(peer.id);
        // Both ends are included and the direction does not matter. In a list a,b,c,d with b
        // clicked last and selected, a Shift click on unselected d adds c and d; b is skipped, so
        // it is not held twice.
        for (qsizetype k = std::min(clicked, last); k <= std::max(clicked, last); ++k) {
            const Peer& inRange = m_currentTabCachedPeers[k];
            if (wasSelected) {
                unselect(inRange.id);
            } else if (!isPeerSelected(inRange.id)) {
                m_selectedPeers.append(inRange);
            }
        }
    } else if (isPeerSelected(peer.id)) {
        unselect(peer.id);
    } else {
        m_selectedPeers.append(peer);
    }
    // Every click moves the range start, including Shift clicks and clicks that unselect.
    m_lastSelectedId = peer.id;
    notifyListeners();
}

void PeerTabModel::selectAll() {
    // Replacing the selection rather than adding to it avoids duplicates. The copies have `online`
    // false, and the last clicked peer stays as it was.
    m_selectedPeers.clear();
    for (const Peer& peer : m_currentTabCachedPeers) m_selectedPeers.append(Peer::copy(peer));
    notifyListeners();
}

void PeerTabModel::setCurrentTabCachedPeers(QList<Peer> peers) {
    // The timer callback holds only a weak reference, so it neither keeps the model alive nor
    // touches it after destruction. Until it runs, selection still works on the previous list.
    const std::weak_ptr<PeerTabModel*> self = m_self;
    m_timers.singleShot(0, [self, peers = std::move(peers)]() mutable {
        const auto model = self.lock();
        if (!model) return;
        PeerTabModel& tabs = **model;
        // Compared before the move, while both lists are intact. Going from no peers to three
        // notifies; going from three to five replaces the list silently. Selected peers are not
        // touched either way.
        const bool turns = tabs.m_currentTabCachedPeers.isEmpty() != peers.isEmpty();
        tabs.m_currentTabCachedPeers = std::move(peers);
        if (turns) tabs.notifyListeners();
    });
}

void PeerTabModel::setShiftDown(bool down) {
    if (down == m_shiftDown) return;
    m_shiftDown = down;
    // The key state is recorded outside the multi-selection mode too, so a Shift already held when
    // the mode starts counts for the first click.
    if (m_multiSelectionMode) notifyListeners();
}

}  // namespace quillmar::model
