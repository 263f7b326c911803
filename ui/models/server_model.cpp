/*
 * Keeps the connection manager's client list, its tabs and the shown ID and password in step with
 * the core. A periodic poll reads the connect status, reloads the list when the core reports a
 * mismatch and refreshes the password settings; events change single clients in between. List and
 * tabs are matched by index, so they must change together. Coroutines release the session object
 * before waiting and check its owner before going on, while posted callbacks and timers hold a
 * weak m_alive to learn whether the model still exists.
 */
#include "ui/models/server_model.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaObject>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

std::string text(const QString& s) { return s.toStdString(); }

// The work runs from the event loop after the current call has returned. The model may be
// destroyed by then, so callers capture m_alive and test it first.
void onNextTurn(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// The value as a text: a text as it is, a number or a flag in its JSON form.
QString valueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // An integral number prints without a fraction, so an ID sent as 7 gives "7", which
    // strictInt() takes; 1.5 stays "1.5" and is refused there.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

// A decimal integer text and nothing else: no blanks, no sign but a leading "-", no fraction.
std::optional<int> strictInt(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // isDigit() also accepts the digits of other scripts, hence the limit to ASCII.
        if (text[i].isDigit() && text[i].unicode() < 128) continue;
        if (i == 0 && text[i] == u'-' && text.size() > 1) continue;
        return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    // Digits alone do not make an int: 2147483648 passes the loop but overflows, and gives none.
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isOneOf(const QString& value, std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (value == QLatin1String(v)) return true;
    return false;
}

}  // namespace

QString server_model::getLoginDialogTag(int id) { return QStringLiteral("LOGIN") + QString::number(id); }

ServerModel::ServerModel(std::weak_ptr<FFI> parent, utils::Timers& timers)
    : tabController(desktop::DesktopTabType::cm, false, timers),
      m_parent(std::move(parent)),
      m_timers(timers),
      m_poll(timers) {
    QString generating = QStringLiteral("Generating ...");
    // Without a parent the untranslated text stays.
    if (auto ffi = m_parent.lock()) generating = ffi->shell().translate(generating);
    serverId.text = generating;
    passwordText = generating;
    m_poll.startPeriodic(kPollMs, [this] {
        // Ticks overlap, each on its own; only a core that answers none of the last ones for
        // seconds makes a tick skip its turn, so that no backlog of polls builds up behind it.
        if (m_ticksInFlight >= kMaxTicksInFlight) return;
        utils::spawn(timerCallback(), "ServerModel poll");
    });
    std::weak_ptr<int> alive = m_alive;
    onNextTurn([this, alive] {
        if (alive.expired()) return;
        // The state goes in as parameters because the coroutine frame copies those. Captures would
        // live in the temporary lambda object, which is gone once the coroutine has suspended and
        // spawn() has returned.
        utils::spawn(
            [](ServerModel* self, std::weak_ptr<int> alive) -> QCoro::Task<> {
                Alive owner(self->m_parent);
                auto ffi = owner.lock();
                if (!ffi) co_return;
                auto synced = ffi->bridge().optionSynced();
                ffi.reset();
                bool ready = false;
                try {
                    ready = co_await synced;
                } catch (const std::exception& e) {
                    // A failure leaves ready false: this early poll is skipped and the periodic
                    // one does the work.
                    VORN_DEBUG(kTarget, "option_synced failed: {}", e.what());
                }
                if (ready && owner && !alive.expired()) co_await self->timerCallback();
            }(this, alive),
            "ServerModel first poll");
    });
}

ServerModel::~ServerModel() {
    // Zero means that no timer is armed.
    if (m_minimiseTimer != 0) m_timers.cancel(m_minimiseTimer);
}

bool ServerModel::inCmWindow() {
    auto ffi = Alive(m_parent).lock();
    return ffi && ffi->shell().desktopType() == common::DesktopType::cm;
}

QString ServerModel::verificationMethod() const {
    // An unset or unknown value reads as both passwords. The member keeps the raw text, which
    // updatePasswordModel() needs to compare with the core's.
    return isOneOf(m_verificationMethod, {"use-temporary-password", "use-permanent-password", "use-both-passwords"})
               ? m_verificationMethod
               : QStringLiteral("use-both-passwords");
}

QString ServerModel::temporaryPasswordLength() const {
    // The same fallback for the length: "7" reads as "6".
    return isOneOf(m_temporaryPasswordLength, {"6", "8", "10"}) ? m_temporaryPasswordLength : QStringLiteral("6");
}

std::shared_ptr<Client> ServerModel::clientById(int id) const {
    const int index = indexOf(id);
    return index < 0 ? nullptr : m_clients[index];
}

int ServerModel::indexOf(int id) const {
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i]->id == id) return static_cast<int>(i);
    return -1;
}

// Needs a live parent. The callers here ask inCmWindow() first, which is false without one.
void ServerModel::showCm() { utils::spawn(Alive(m_parent).lock()->shell().showCmWindow(), "showCmWindow"); }

void ServerModel::hideCm() { utils::spawn(Alive(m_parent).lock()->shell().hideCmWindow(), "hideCmWindow"); }

QCoro::Task<> ServerModel::startService() {
    // Set before the core is asked, so listeners see the service as running while the start is
    // still pending.
    m_serviceRunning = true;
    notifyListeners();
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    // The global session object's dispatcher takes the window's events no handler registered
    // for: the links the core hands to the main window and the connection manager's events.
    ffi->ffiModel->updateEventListener(ffi->sessionId, QString());
    auto started = ffi->bridge().mainStartService();
    ffi.reset();
    co_await started;
    if (!owner) co_return;
    // Spawned rather than awaited, so the start is finished without waiting for the client list.
    utils::spawn(updateClientState(), "updateClientState");
}

QCoro::Task<> ServerModel::timerCallback() {
    // Taken before the wait, because the counter is a member and must not be touched once the
    // model is gone. A failed tick is counted down as well; otherwise failures would add up to the
    // limit and stop the polling.
    std::weak_ptr<int> alive = m_alive;
    ++m_ticksInFlight;
    try {
        co_await tick();
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "ServerModel poll failed: {}", e.what());
    }
    if (!alive.expired()) --m_ticksInFlight;
}

QCoro::Task<> ServerModel::tick() {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    auto status = ffi->bridge().mainGetConnectStatus();
    ffi.reset();
    const QString statusText = co_await status;
    if (!owner) co_return;
    const QJsonValue statusNum =
        QJsonDocument::fromJson(statusText.toUtf8()).object().value(QStringLiteral("status_num"));
    // 1 passes, while 1.5 or a missing member throws. timerCallback() catches that, so the rest of
    // this tick, the password refresh included, is left out.
    if (!statusNum.isDouble() || statusNum.toDouble() != static_cast<int>(statusNum.toDouble()))
        throw std::runtime_error("the connect status has no integer status_num: " + text(statusText));
    if (const int num = statusNum.toInt(); num != m_connectStatus) {
        m_connectStatus = num;
        notifyListeners();
    }

    if (inCmWindow()) {
        auto mismatch = owner.lock()->bridge().cmCheckClientsLength(m_clients.size());
        const std::optional<QString> list = co_await mismatch;
        if (!owner) co_return;
        // Only the presence of a list matters: it signals the mismatch, and updateClientState()
        // fetches the list anew.
        if (list) {
            VORN_DEBUG(kTarget, "clients not match!");
            utils::spawn(updateClientState(), "updateClientState");
        } else if (m_clients.empty()) {
            // The counter is compared before it is raised: counted from 0 with a limit of N, the
            // close comes on idle poll N + 1. Any poll that finds clients in step starts the count
            // again.
            hideCm();
            // The count goes on after the close, which it does not repeat.
            if (m_idlePolls++ == kIdlePollsBeforeClose) owner.lock()->shell().closeWindow();
        } else {
            m_idlePolls = 0;
            if (!keepCmHidden) showCm();
        }
    }
    // Runs on its own: it does not count as a tick in flight, and its errors do not reach
    // timerCallback().
    utils::spawn(updatePasswordModel(), "updatePasswordModel");
}

QCoro::Task<> ServerModel::updatePasswordModel() {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    // A bare pointer into the session object's bridge. It is used after a wait only when owner has
    // been checked again, and a new read added here needs the same check.
    bridge::QuillmarImpl* core = &ffi->bridge();
    ffi.reset();
    const QString temporaryPassword = co_await core->mainGetTemporaryPassword();
    if (!owner) co_return;
    const QString method = co_await core->mainGetOption(QStringLiteral("verification-method"));
    if (!owner) co_return;
    const QString length = co_await core->mainGetOption(QStringLiteral("temporary-password-length"));
    if (!owner) co_return;
    const QString approveMode = co_await core->mainGetOption(QStringLiteral("approve-mode"));
    if (!owner) co_return;
    const QString numericKey = QStringLiteral("allow-numeric-one-time-password");
    const bool numeric = common::option2bool(numericKey, co_await core->mainGetOption(numericKey));
    if (!owner) co_return;
    bool changed = false;
    if (approveMode != m_approvalMode) {
        // Stored before the password text is chosen, since that choice tests the member.
        m_approvalMode = approveMode;
        changed = true;
    }
    const QString stopKey = QStringLiteral("stop-service");
    const bool stopService = common::option2bool(stopKey, co_await core->mainGetOption(stopKey));
    if (!owner) co_return;

    // No wait follows from here on, so overlapping polls cannot mix their comparisons and stores.
    // Reading the old text before the last wait would let another poll change it in between.
    const QString before = passwordText;
    if (stopService || method == QLatin1String("use-permanent-password") || m_approvalMode == QLatin1String("click")) {
        // A dash stands in when no one-time password applies: the service is stopped, only the
        // permanent password counts, or access is approved by click. Otherwise an empty answer
        // from the core leaves the shown text as it is.
        passwordText = QStringLiteral("-");
    } else if (!temporaryPassword.isEmpty() && temporaryPassword != passwordText) {
        passwordText = temporaryPassword;
    }
    if (passwordText != before) changed = true;
    if (method != m_verificationMethod) {
        m_verificationMethod = method;
        changed = true;
    }
    if (length != m_temporaryPasswordLength) {
        // The first read learns the length; only a later change asks for a new password.
        if (!m_temporaryPasswordLength.isEmpty()) (void)core->mainUpdateTemporaryPassword();
        m_temporaryPasswordLength = length;
        changed = true;
    }
    // This flag does not count as a change, so on its own it notifies nobody.
    if (numeric != m_numericOneTimePassword) m_numericOneTimePassword = numeric;
    if (changed) notifyListeners();
}

QCoro::Task<> ServerModel::fetchID() {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    auto id = ffi->bridge().mainGetMyId();
    ffi.reset();
    const QString myId = co_await id;
    // An unchanged ID ends here without notifying.
    if (!owner || myId == serverId.id()) co_return;
    serverId.setId(myId);
    notifyListeners();
}

// Key and value are taken by value so that the coroutine owns them across the wait. The model's
// own copies stay as they are until updatePasswordModel() reads the options back.
QCoro::Task<> ServerModel::setOption(QString key, QString value) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) co_return;
    auto stored = ffi->bridge().mainSetOption(key, value);
    ffi.reset();
    co_await stored;
}

QCoro::Task<> ServerModel::setVerificationMethod(QString method) {
    return setOption(QStringLiteral("verification-method"), std::move(method));
}

QCoro::Task<> ServerModel::setApproveMode(QString mode) {
    return setOption(QStringLiteral("approve-mode"), std::move(mode));
}

QCoro::Task<> ServerModel::setTemporaryPasswordLength(QString length) {
    return setOption(QStringLiteral("temporary-password-length"), std::move(length));
}

QCoro::Task<> ServerModel::switchAllowNumericOneTimePassword() {
    const QString key = QStringLiteral("allow-numeric-one-time-password");
    auto ffi = Alive(m_parent).lock();
    // A task has to be returned in any case; without a parent, setOption() ends at once and stores
    // nothing.
    if (!ffi) return setOption(key, QString());
    const bool custom = ffi->bridge().isCustomClient();
    // The flag turned round is the one the last poll read.
    return setOption(key, common::bool2option(key, !m_numericOneTimePassword, custom));
}

QCoro::Task<> ServerModel::updateClientState() {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    auto state = ffi->bridge().cmGetClientsState();
    ffi.reset();
    const QString listText = co_await state;
    if (!owner) co_return;
    ClientList list;
    try {
        list = readClientList(listText);
    } catch (const ClientRecordError& e) {
        VORN_DEBUG(kTarget, "Failed to decode clientsJson: '{}', error {}", text(listText), e.what());
        // An unreadable list leaves clients and tabs untouched. A single bad record is only logged
        // further down, and the others are still taken.
        co_return;
    }
    const size_t before = m_clients.size();
    // The whole list is rebuilt with new objects, so a Client pointer held from before is no
    // longer an entry, even when its ID is back.
    clearAll();
    for (const Client& client : list.clients) append(std::make_shared<Client>(client));
    for (const ClientList::Failure& failure : list.failures)
        VORN_DEBUG(kTarget, "Failed to decode clientJson '{}', error {}", text(failure.element), text(failure.error));
    if (inCmWindow()) {
        if (m_clients.empty())
            hideCm();
        else if (!keepCmHidden)
            showCm();
    }
    // Only the count is compared: a reload that swaps one client for another rebuilds the tabs but
    // does not notify.
    if (m_clients.size() != before) notifyListeners();
}

void ServerModel::append(const std::shared_ptr<Client>& client) {
    // Client and tab are added at the end of their lists together; removeAt() and jumpTo() use one
    // index for both.
    m_clients.push_back(client);
    addTab(client);
}

void ServerModel::removeAt(int index) {
    // Takes the -1 of a failed search and does nothing.
    if (index < 0 || index >= static_cast<int>(m_clients.size())) return;
    m_clients.erase(m_clients.begin() + index);
    tabController.remove(index);
}

void ServerModel::clearAll() {
    m_clients.clear();
    tabController.clear();
}

void ServerModel::addTab(const std::shared_ptr<Client>& client) {
    // The page (the client's card) is the view's: it builds one for each tab it shows.
    desktop::TabInfo tab;
    tab.key = client->key();
    tab.label = client->name;
    tab.closable = false;
    tab.onTabCloseButton = [] {};
    tabController.add(std::move(tab));
    std::weak_ptr<int> alive = m_alive;
    // keepCmHidden is read when the work runs, so hiding the window in the meantime still counts.
    onNextTurn([this, alive] {
        if (alive.expired() || keepCmHidden) return;
        if (auto ffi = Alive(m_parent).lock()) ffi->shell().bringToFront();
    });
    // A client still waiting for approval does not start the countdown.
    if (client->authorized) armMinimise();
    if (auto ffi = Alive(m_parent).lock())
        ffi->chatModel->updateConnIdOfKey(MessageKey{.peerId = client->peerId, .connId = client->id});
}

void ServerModel::armMinimise() {
    // A timer already armed is cancelled: it would minimise the window under the pointer and,
    // clearing the field, leave the new one beyond the reach of pointer activity.
    if (m_minimiseTimer != 0) m_timers.cancel(m_minimiseTimer);
    std::weak_ptr<int> alive = m_alive;
    m_minimiseTimer = m_timers.singleShot(kMinimiseMs, [this, alive] {
        if (alive.expired()) return;
        // Cleared on firing, so that cancelMinimiseTimer() does not report a spent timer as
        // cancelled.
        m_minimiseTimer = 0;
        if (keepCmHidden) return;
        if (auto ffi = Alive(m_parent).lock()) ffi->shell().minimizeWindow();
    });
}

bool ServerModel::cancelMinimiseTimer() {
    if (m_minimiseTimer == 0) return false;
    m_timers.cancel(m_minimiseTimer);
    m_minimiseTimer = 0;
    VORN_DEBUG(kTarget, "CM hidden timer has been canceled");
    return true;
}

// A client may come twice, first asking for approval and then authorized. For ID 7, the first
// event adds the entry, and the second dismisses the dialog "LOGIN7" and marks that entry. A
// repeated request without authorization changes nothing.
void ServerModel::addConnection(const QJsonObject& evt) {
    try {
        auto client = std::make_shared<Client>(Client::fromJsonText(evt.value(QStringLiteral("client")).toString()));
        auto ffi = Alive(m_parent).lock();
        const int existing = indexOf(client->id);
        if (client->authorized) {
            if (ffi) ffi->shell().dismissByTag(server_model::getLoginDialogTag(client->id));
            if (existing < 0)
                m_clients.push_back(client);
            else
                m_clients[existing]->authorized = true;
        } else {
            if (existing >= 0) return;
            m_clients.push_back(client);
        }
        addTab(client);
        // A peer that comes back replaces its old card: if it left entry 3 disconnected and
        // returns as 5, entry 3 goes. The loop must stop after the removal, which shifts the later
        // indices; one old entry is removed per event.
        for (size_t i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i]->disconnected && m_clients[i]->peerId == client->peerId) {
                removeAt(static_cast<int>(i));
                break;
            }
        }
        if (inCmWindow() && !keepCmHidden) showCm();
        notifyListeners();
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "Failed to call loginRequest,error:{}", e.what());
    }
}

void ServerModel::onClientRemove(const QJsonObject& evt) {
    try {
        // The ID may come as the number 7 or the text "7".
        const std::optional<int> id = strictInt(valueText(evt.value(QStringLiteral("id"))));
        if (!id) throw std::runtime_error("the id is not an integer");
        const QString close = valueText(evt.value(QStringLiteral("close")));
        // With close "true" the entry and its tab go. Otherwise the entry stays, marked as
        // disconnected, until a new connection of the same peer removes it.
        if (const int index = indexOf(*id); index >= 0) {
            if (close == QLatin1String("true"))
                removeAt(index);
            else
                m_clients[index]->disconnected = true;
            if (auto ffi = Alive(m_parent).lock()) ffi->shell().dismissByTag(server_model::getLoginDialogTag(*id));
        }
        if (inCmWindow() && m_clients.empty()) hideCm();
        notifyListeners();
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "onClientRemove failed,error:{}", e.what());
    }
}

void ServerModel::updateVoiceCallState(const QJsonObject& evt) {
    try {
        const Client update = Client::fromJsonText(evt.value(QStringLiteral("client")).toString());
        const std::shared_ptr<Client> entry = clientById(update.id);
        if (!entry) return;
        // Only the two call flags are taken over; the rest of the record is ignored, as is an
        // unknown client.
        entry->callActive = update.callActive;
        entry->callIncoming = update.callIncoming;
        if (update.callIncoming) {
            std::weak_ptr<int> alive = m_alive;
            // An incoming call raises the window even when keepCmHidden is set.
            onNextTurn([this, alive] {
                if (alive.expired()) return;
                if (auto ffi = Alive(m_parent).lock()) ffi->shell().bringToFront();
            });
        }
        notifyListeners();
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "updateVoiceCallState failed: {}", e.what());
    }
}

void ServerModel::setShowElevation(bool show) {
    if (m_showElevation == show) return;
    m_showElevation = show;
    notifyListeners();
}

void ServerModel::sendLoginResponse(const std::shared_ptr<Client>& client, bool res) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return;
    (void)ffi->bridge().cmLoginRes(client->id, res);
    if (res) {
        // Marked at once, without waiting for the core's answer.
        client->authorized = true;
        notifyListeners();
        return;
    }
    // The search goes by object, not by ID: after a reload an older pointer matches nothing, and
    // removeAt() ignores the -1.
    int index = -1;
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i] == client) index = static_cast<int>(i);
    // The tab's removal rebuilds the tab view; no notification follows.
    removeAt(index);
}

QCoro::Task<> ServerModel::closeAll() {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) co_return;
    std::vector<async::Future<void>> closes;
    // All requests are sent before the first wait, because the list may change during a wait and
    // must not be walked across one.
    for (const auto& client : m_clients) closes.push_back(ffi->bridge().cmCloseConnection(client->id));
    ffi.reset();
    for (auto& close : closes) {
        // Caught one by one, so a failed close does not keep the others from being awaited or the
        // list from being cleared.
        try {
            co_await close;
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "cm_close_connection failed: {}", e.what());
        }
    }
    if (!owner) co_return;
    clearAll();
}

// An unknown ID is passed on as -1.
void ServerModel::jumpTo(int id) { tabController.jumpTo(indexOf(id)); }

}  // namespace quillmar::model
