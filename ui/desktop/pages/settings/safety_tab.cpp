/*
 * Builds the Security tab as a scroll area around one column: a lock bar and a container of cards.
 * The cards read the core, the ServerModel and the lock flag while they are being built and do not
 * follow them afterwards, so a change becomes visible by building them again. Controls start their
 * writes and dialogs as coroutines through utils::spawn, and callbacks that need the tab later
 * hold it by QPointer. A full rebuild replaces the whole container, while a ServerModel
 * notification only refills the two holders that depend on it.
 */
#include "ui/desktop/pages/settings/safety_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/identity_dialogs.h"
#include "ui/common/widgets/security_dialogs.h"
#include "ui/common/widgets/small_views.h"
#include "ui/common/widgets/trusted_devices_dialog.h"
#include "ui/desktop/pages/desktop_home_page.h"
#include "ui/desktop/pages/settings/option_value_row.h"
#include "ui/desktop/pages/settings/safety_rules.h"
#include "ui/models/ffi.h"
#include "ui/models/server_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::settings {

namespace {

constexpr const char* kLogTarget = "ui::settings";
constexpr int kBottomSpace = 15;
constexpr int kRowIndent = 10;
constexpr int kWarningSize = 18;

// A check box row that stores nothing itself: a change of the box or a tap on the row (each only
// while it reacts) calls `toggle` with the opposite of what the row shows, and the box keeps
// showing `checked` until the row is built again. Its object name is "safetyRow:<label>".
class ActionCheckRow : public QWidget {
  public:
    // `boxEnabled` and `rowEnabled` are separate because a fixed option can freeze the box while
    // the rest of the row still follows the lock. The row keeps `checked` unchanged for its whole
    // life, so a cancelled dialog needs no undo and the next click asks for the same change again.
    ActionCheckRow(common::ShellContext& shell, const QString& label, bool checked, bool boxEnabled, bool rowEnabled,
                   std::function<void(bool)> toggle)
        : m_checked(checked), m_rowEnabled(rowEnabled), m_toggle(std::move(toggle)) {
        setObjectName(QStringLiteral("safetyRow:") + label);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(kRowIndent, 0, 0, 0);
        m_box = new QCheckBox;
        m_box->setObjectName(QStringLiteral("safetyRowBox"));
        m_box->setChecked(checked);
        m_box->setEnabled(boxEnabled);
        // Qt has already flipped the box when `clicked` arrives, so it is set back before the
        // handler runs. With m_checked false, a click shows a tick, the tick is removed, and
        // m_toggle gets true. `clicked` is not emitted by setChecked, so restoring the box does
        // not call this handler again; `toggled` would be.
        QObject::connect(m_box, &QCheckBox::clicked, this, [this] {
            m_box->setChecked(m_checked);
            m_toggle(!m_checked);
        });
        layout->addWidget(m_box);
        m_trailing = new QHBoxLayout;
        m_trailing->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(m_trailing);
        m_label = new QLabel(shell.translate(label));
        m_label->setEnabled(rowEnabled);
        layout->addWidget(m_label, 1);
    }
    QCheckBox* box() const { return m_box; }
    // A widget between the box and the label.
    void addBeforeLabel(QWidget* widget) { m_trailing->addWidget(widget); }

  protected:
    // Releases over the label end up here because a plain QLabel leaves mouse events to its
    // parent. An enabled check box consumes its own click, so one click does not call m_toggle
    // twice.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_rowEnabled && event->button() == Qt::LeftButton) {
            m_toggle(!m_checked);
        }
    }

  private:
    bool m_checked;
    bool m_rowEnabled;
    std::function<void(bool)> m_toggle;
    QCheckBox* m_box;
    QHBoxLayout* m_trailing;
    QLabel* m_label;
};

// The tab's view: the lock bar over the cards, which are built again after each change made
// through the tab; the Password and ID cards also whenever the ServerModel notifies.
class SafetyTab : public QWidget {
  public:
    SafetyTab(SettingsContext& context, std::shared_ptr<utils::Observable<bool>> locked)
        : m_context(context), m_locked(std::move(locked)) {
        setObjectName(QStringLiteral("safetyTabColumn"));
        // The selector names this widget only; a bare background rule would also be inherited by
        // the cards and controls inside it.
        setStyleSheet(QStringLiteral("QWidget#safetyTabColumn { background: transparent; }"));
        if (std::shared_ptr<model::FFI> global = model::findGlobalFFI(context.instance())) {
            m_server = global->serverModel.get();
        } else {
            VORN_WARN(kLogTarget, "the window has no global session: no Password and ID cards");
        }
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, kBottomSpace);
        // The unlock callback holds the flag weakly, so it does not become another owner of it.
        // The flag has to be cleared before rebuild(), which reads it through editable() to decide
        // what the new controls allow.
        std::weak_ptr<utils::Observable<bool>> weakLocked = m_locked;
        m_layout->addWidget(new Lock(context, m_locked, QStringLiteral("Unlock Security Settings"), [this, weakLocked] {
            if (auto flag = weakLocked.lock()) {
                flag->set(false);
                rebuild();
            }
        }));
        // The stretch must be in place before the first rebuild(): the cards are inserted at index
        // 1, which pushes it to the end, where it takes up the spare height.
        m_layout->addStretch(1);
        // A notification that came before the first rebuild() would find both holders null and do
        // nothing.
        if (m_server != nullptr) {
            m_server->bind(this, [this] { rebuildServerCards(); });
        }
        rebuild();
    }

  private:
    // Controls take this value when they are created, so changing the flag alone leaves existing
    // ones as they were.
    bool editable() const { return !m_locked->value(); }
    common::ShellContext& shell() const { return m_context.shell(); }
    common::ShellCore& core() const { return m_context.core(); }

    // Rebuilds after the current event, so that the control that asked is not deleted under it.
    void rebuildLater() {
        // The tab is the context object of the queued call, so Qt drops the call if the tab is
        // destroyed first. Requests are not merged: two calls in one handler lead to two rebuilds.
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

    // Takes the widget out of view and away from its parent at once, but leaves the deletion to
    // the event loop, as one of its own handlers may still be on the stack. The pointer is passed
    // by reference so that the caller's variable is cleared too; a null one is left alone.
    static void discard(QWidget*& widget) {
        if (widget != nullptr) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
            widget = nullptr;
        }
    }

    // The holders are children of m_cards, so they are cleared together with it; otherwise they
    // would still point into the discarded container. They are set again only when there is a
    // ServerModel, and rebuildServerCards() has to come after that, since it skips null holders
    // and the two cards would be left out.
    void rebuild() {
        discard(m_cards);
        m_passwordHolder = nullptr;
        m_idHolder = nullptr;
        m_cards = new QWidget;
        m_cards->setObjectName(QStringLiteral("safetyCards"));
        auto* layout = new QVBoxLayout(m_cards);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(permissionsCard());
        // The holder reserves the place between the Permissions and 2FA cards, so the Password
        // card can be replaced later without working out its position in the layout.
        if (m_server != nullptr) {
            m_passwordHolder = holder(layout);
        }
        layout->addWidget(tfaCard());
        if (m_server != nullptr) {
            m_idHolder = holder(layout);
        }
        layout->addWidget(moreCard());
        rebuildServerCards();
        // m_cards is a new widget on each rebuild, so the lock state has to be applied to it anew.
        widgets::preventMouseKey(m_cards, !editable());
        // Below the lock bar, above the stretch.
        m_layout->insertWidget(1, m_cards);
    }

    // The inner layout is what refill() later reaches through holder->layout(); it holds at most
    // one card.
    static QWidget* holder(QVBoxLayout* layout) {
        auto* widget = new QWidget;
        auto* inner = new QVBoxLayout(widget);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        return widget;
    }

    // takeAt() gives null on the first fill, when the holder is still empty. Otherwise it hands
    // over the layout item, which must be deleted here; the item does not own its widget, so the
    // old card is discarded separately, and before the item through which it was found is gone.
    static void refill(QWidget* holder, QWidget* card) {
        QLayoutItem* old = holder->layout()->takeAt(0);
        if (old != nullptr) {
            QWidget* widget = old->widget();
            discard(widget);
            delete old;
        }
        holder->layout()->addWidget(card);
    }

    // Leaves the other cards' widgets in place, so a notification from the ServerModel does not
    // reset a port or timeout that is being typed in the Security card.
    void rebuildServerCards() {
        if (m_passwordHolder != nullptr) {
            refill(m_passwordHolder, passwordCard());
        }
        if (m_idHolder != nullptr) {
            refill(m_idHolder, idCard());
        }
    }

    QWidget* permissionsCard() {
        const bool custom = core().isCustomClient();
        const safety::AccessMode mode = safety::accessModeOf(core().mainGetOptionSync(QStringLiteral("access-mode")));
        QPointer<SafetyTab> self(this);
        // Runs when the user picks an entry, long after this method has returned, so it carries
        // the tab as a QPointer and the core by reference instead of using `this`.
        auto choose = [self, &core = core()](const QString& key) {
            utils::spawn(storeAndRebuild(self, core, QStringLiteral("access-mode"), key), "store access mode");
        };
        // The keys and the labels are matched by position, so both lists must keep the same order.
        // A stored "view" gives the initial key "view" and so the label "Screen Share". Picking
        // "Custom" stores the build's default key.
        auto* combo = new widgets::ComboBox(
            shell(), {common::defaultOptionAccessMode(custom), QStringLiteral("full"), QStringLiteral("view")},
            {shell().translate(QStringLiteral("Custom")), shell().translate(QStringLiteral("Full Access")),
             shell().translate(QStringLiteral("Screen Share"))},
            safety::accessModeInitialKey(mode), std::move(choose),
            editable() && !common::isOptionFixed(core(), QStringLiteral("access-mode")));
        combo->setObjectName(QStringLiteral("safetyAccessMode"));
        auto* card = new Card(shell(), QStringLiteral("Permissions"), {combo});
        // One value serves all the boxes: a stored "full" shows every permission on, "view" shows
        // every one off, and custom passes no value, so that each box shows its own option. The
        // options themselves are not written here.
        const std::optional<bool> fake = safety::permissionFakeValue(mode);
        for (const safety::Permission& permission : safety::kPermissions) {
            card->addRow(new OptionCheckBox(shell(), QLatin1String(permission.label), QLatin1String(permission.option),
                                            {.enabled = editable(), .fakeValue = fake}));
        }
        return card;
    }

    // Static, with the tab, key and value taken by value, because the coroutine can outlive both
    // the handler that started it and the tab. `self` is tested after the await, as the tab may
    // have been closed during the write; the write itself is completed either way.
    static QCoro::Task<> storeAndRebuild(QPointer<SafetyTab> self, common::ShellCore& core, QString key,
                                         QString value) {
        QCoro::Task<> stored = core.mainSetOption(key, value);
        co_await stored;
        if (self) {
            self->rebuild();
        }
    }

    QWidget* passwordCard() {
        model::ServerModel& server = *m_server;
        const bool custom = core().isCustomClient();
        // Passed on as the model gives it. passwordRows() and verificationMethodLabel() both treat
        // an unknown method as both passwords, so the enabled rows and the selected radio still
        // agree.
        const QString method = server.verificationMethod();
        const safety::PasswordCardInput input{
            .approveMode = server.approvalMode(),
            .verificationMethod = method,
            .editable = editable(),
            .approveModeFixed = common::isOptionFixed(core(), QStringLiteral("approve-mode")),
            .numericFixed = common::isOptionFixed(core(), QStringLiteral("allow-numeric-one-time-password")),
        };
        auto* card = new Card(shell(), QStringLiteral("Password"));
        card->setObjectName(QStringLiteral("safetyPasswordCard"));
        for (const safety::PasswordRowState& row : safety::passwordRows(input)) {
            card->addRow(passwordRow(row, method, custom));
        }
        return card;
    }

    // Makes the widget for one entry of passwordRows(), which has already decided whether the row
    // appears and reacts; here row.enabled is only handed on. The handlers do not rebuild anything
    // themselves: this card is made again when the ServerModel notifies.
    QWidget* passwordRow(const safety::PasswordRowState& row, const QString& method, bool custom) {
        model::ServerModel* server = m_server;
        QPointer<SafetyTab> self(this);
        switch (row.row) {
            case safety::PasswordRow::approveMode: {
                // The third key is the build's default, labelled as accepting both ways.
                // approveModeInitialKey() returns one of these three keys, so an unknown stored
                // mode selects that last entry.
                auto* combo = new widgets::ComboBox(
                    shell(),
                    {QStringLiteral("password"), QStringLiteral("click"), common::defaultOptionApproveMode(custom)},
                    {shell().translate(QStringLiteral("Accept sessions via password")),
                     shell().translate(QStringLiteral("Accept sessions via click")),
                     shell().translate(QStringLiteral("Accept sessions via both"))},
                    safety::approveModeInitialKey(server->approvalMode(), custom),
                    [server](const QString& key) { utils::spawn(server->setApproveMode(key), "set approve mode"); },
                    row.enabled);
                combo->setObjectName(QStringLiteral("safetyApproveMode"));
                return combo;
            }
            case safety::PasswordRow::useTemporary:
                return methodRadio(safety::kUseTemporaryPassword, method, row.enabled);
            case safety::PasswordRow::usePermanent:
                return methodRadio(safety::kUsePermanentPassword, method, row.enabled);
            case safety::PasswordRow::useBoth:
                return methodRadio(safety::kUseBothPasswords, method, row.enabled);
            case safety::PasswordRow::temporaryLength: {
                auto* lengths = new QWidget;
                lengths->setObjectName(QStringLiteral("safetyPasswordLengths"));
                auto* line = new QHBoxLayout(lengths);
                line->setContentsMargins(0, 0, 0, 0);
                const QString current = server->temporaryPasswordLength();
                for (const char* length : safety::kTemporaryPasswordLengths) {
                    // Declared inside the loop because each radio takes its function by move. It
                    // stays empty while the row is disabled, so the radio then has nothing to
                    // call.
                    std::function<void(const QString&)> onChanged;
                    if (row.enabled) {
                        onChanged = [server](const QString& value) {
                            utils::spawn(storeLength(server, value), "set one-time password length");
                        };
                    }
                    line->addWidget(new Radio(shell(), QLatin1String(length), current, QLatin1String(length),
                                              std::move(onChanged)));
                }
                line->addStretch(1);
                return new SubLabeledWidget(shell(), QStringLiteral("One-time password length"), lengths, row.enabled);
            }
            case safety::PasswordRow::numericTemporary:
                // Reads and writes through the ServerModel instead of the option key. The setter
                // ignores the key and the new state it is given, because the model's call takes no
                // value and does the switching itself.
                return new OptionCheckBox(
                    shell(), QStringLiteral("Numeric one-time password"),
                    QStringLiteral("allow-numeric-one-time-password"),
                    {.enabled = row.enabled,
                     .optGetter = [server] { return server->numericOneTimePassword(); },
                     .optSetter = [server](QString, bool) { return server->switchAllowNumericOneTimePassword(); }});
            case safety::PasswordRow::setPermanent: {
                widgets::OverlayDialogManager* dialogs = &m_context.dialogs();
                // Captures only the dialog manager, so opening the dialog does not depend on this
                // card, which a notification may replace in the meantime.
                return new SubButton(
                    shell(), QStringLiteral("Set permanent password"),
                    [dialogs] {
                        utils::spawn(desktop_home_page::setPasswordDialog(*dialogs), "set permanent password");
                    },
                    row.enabled);
            }
        }
        return nullptr;
    }

    // The model is refreshed only after the write has finished, as an earlier refresh could still
    // read the old length. The coroutine uses the ServerModel and not the tab, so it runs to its
    // end even if the tab closes.
    static QCoro::Task<> storeLength(model::ServerModel* server, QString length) {
        QCoro::Task<> stored = server->setTemporaryPasswordLength(length);
        co_await stored;
        QCoro::Task<> refreshed = server->updatePasswordModel();
        co_await refreshed;
    }

    // The radio is given translated labels both as its own value and as the current choice. For an
    // unknown stored method, `current` becomes the label "Use both passwords", which equals the
    // label of the third radio, so that one is selected.
    QWidget* methodRadio(const char* key, const QString& current, bool enabled) {
        const QString label = shell().translate(safety::verificationMethodLabel(QLatin1String(key)));
        const QString group = shell().translate(safety::verificationMethodLabel(current));
        std::function<void(const QString&)> onChanged;
        if (enabled) {
            QPointer<SafetyTab> self(this);
            const QString chosen = QLatin1String(key);
            // The argument is ignored because the radio's value is a translated label; the key to
            // store is captured as `chosen` instead.
            onChanged = [self, chosen](const QString&) {
                if (self) {
                    utils::spawn(chooseMethod(self, self->m_context, self->m_server, chosen),
                                 "set verification method");
                }
            };
        }
        return new Radio(shell(), label, group, label, std::move(onChanged));
    }

    // Same order as storeLength(): write first, then refresh. It needs no tab, which lets the
    // set-password dialog call it from its own callback.
    static QCoro::Task<> storeMethod(model::ServerModel* server, QString method) {
        QCoro::Task<> stored = server->setVerificationMethod(method);
        co_await stored;
        QCoro::Task<> refreshed = server->updatePasswordModel();
        co_await refreshed;
    }

    // The permanent method needs a permanent password: without one the set-password dialog opens
    // and the method changes only once a non-empty one was set there.
    static QCoro::Task<> chooseMethod(QPointer<SafetyTab> self, SettingsContext& context, model::ServerModel* server,
                                      QString method) {
        if (method == QLatin1String(safety::kUsePermanentPassword)) {
            QCoro::Task<QString> asked = context.core().mainGetPermanentPassword();
            const QString permanent = co_await asked;
            // The tab may have closed while the password was being fetched, and then no dialog
            // should open for it.
            if (!self) {
                co_return;
            }
            if (permanent.isEmpty()) {
                // Holds the ServerModel and the method but not the tab, since it runs from the
                // dialog at some later time.
                std::function<void()> onSet = [server, method] {
                    utils::spawn(storeMethod(server, method), "set verification method");
                };
                QCoro::Task<> dialog = desktop_home_page::setPasswordDialog(context.dialogs(), std::move(onSet));
                co_await dialog;
                // Without this return a cancelled dialog would fall through to the store below and
                // select the permanent method with no password set.
                co_return;
            }
        }
        QCoro::Task<> stored = storeMethod(server, method);
        co_await stored;
    }

    QWidget* tfaCard() {
        const bool has2fa = core().mainHasValid2FaSync();
        const bool hasBot = core().mainHasValidBotSync();
        const bool e = editable();
        widgets::OverlayDialogManager* dialogs = &m_context.dialogs();
        QPointer<SafetyTab> self(this);
        // Shared by the dialogs and by the trusted-devices box. That box sits on a card the
        // rebuild removes, hence rebuildLater() instead of a direct rebuild().
        std::function<void()> refresh = [self] {
            if (self) {
                self->rebuildLater();
            }
        };
        auto* card = new Card(shell(), QStringLiteral("2FA"));
        // The row passes the opposite of what it shows, and `!on` asks for confirmation only when
        // switching off. With 2FA active, a click gives on = false, so the confirmation opens
        // first; without it, on = true and change2fa starts at once.
        card->addRow(new ActionCheckRow(
            shell(), QStringLiteral("enable-2fa-title"), has2fa, e, e, [this, dialogs, refresh](bool on) {
                confirmThen(!on, QStringLiteral("cancel-2fa-confirm-tip"),
                            [dialogs, refresh] { return dialog::change2fa(*dialogs, refresh); });
            }));
        // The bot and trusted-devices rows are offered only with 2FA active. They appear after it
        // is set up because `refresh` builds this card again.
        if (!has2fa) {
            return card;
        }
        auto* bot = new ActionCheckRow(
            shell(), QStringLiteral("messaging bot"), hasBot, e, e, [this, dialogs, refresh](bool on) {
                confirmThen(!on, QStringLiteral("cancel-bot-confirm-tip"),
                            [dialogs, refresh] { return dialog::changeBot(*dialogs, refresh); });
            });
        bot->setToolTip(shell().translate(QStringLiteral("enable-bot-tip")));
        card->addRow(bot);
        auto* trusted = new QWidget;
        auto* line = new QHBoxLayout(trusted);
        line->setContentsMargins(0, 0, 0, 0);
        // Its update callback rebuilds the tab because the button next to it exists only while
        // this option is on.
        auto* box = new OptionCheckBox(shell(), QStringLiteral("Enable trusted devices"),
                                       QStringLiteral("enable-trusted-devices"),
                                       {.enabled = e, .update = [refresh](bool) { refresh(); }});
        box->setToolTip(shell().translate(QStringLiteral("enable-trusted-devices-tip")));
        line->addWidget(box);
        if (common::mainGetBoolOptionSync(core(), QStringLiteral("enable-trusted-devices"))) {
            line->addWidget(new Button(
                shell(), QStringLiteral("Manage trusted devices"),
                [dialogs] { utils::spawn(dialog::manageTrustedDeviceDialog(*dialogs), "manage trusted devices"); },
                {.enabled = e}));
        }
        line->addStretch(1);
        card->addRow(trusted);
        return card;
    }

    // Runs `change` at once, or after the confirmation `tip` when `confirm` is set.
    void confirmThen(bool confirm, const QString& tip, std::function<QCoro::Task<>()> change) {
        // `change` is a function that makes the task, not a task, because a QCoro::Task starts
        // running as soon as it is created. Passing a finished task would begin the change before
        // the user had confirmed it.
        if (confirm) {
            dialog::CommonConfirmDialog(m_context.dialogs(), shell().translate(tip), std::move(change));
        } else {
            utils::spawn(change(), "change two-factor login");
        }
    }

    // The connection status is read once, while the card is built: 0 gives a disabled button, 1 an
    // enabled one on an unlocked tab. This is why the card is refilled on ServerModel
    // notifications.
    QWidget* idCard() {
        widgets::OverlayDialogManager* dialogs = &m_context.dialogs();
        auto* button = new Button(shell(), QStringLiteral("Change ID"), [dialogs] { dialog::changeIdDialog(*dialogs); },
                                  {.enabled = safety::changeIdEnabled(editable(), m_server->connectStatus())});
        auto* card = new Card(shell(), QStringLiteral("ID"), {button});
        card->setObjectName(QStringLiteral("safetyIdCard"));
        return card;
    }

    QWidget* moreCard() {
        const bool e = editable();
        QPointer<SafetyTab> self(this);
        // Given to the two switches that have a value row below them, so that the row is built
        // again for the new state of its switch. It is queued because the switch that calls it is
        // itself replaced.
        auto rebuildOnChange = [self](bool) {
            if (self) {
                self->rebuildLater();
            }
        };
        auto* card = new Card(shell(), QStringLiteral("Security"));
        // The label says deny while the option says enable, so the box is reversed: discovery
        // switched on shows as unticked.
        card->addRow(new OptionCheckBox(shell(), QStringLiteral("Deny LAN discovery"),
                                        QStringLiteral("enable-lan-discovery"), {.enabled = e, .reverse = true}));
        card->addRow(new OptionCheckBox(shell(), QStringLiteral("Enable direct IP access"),
                                        QStringLiteral("direct-server"), {.enabled = e, .update = rebuildOnChange}));
        card->addRow(new OptionValueRow(shell(),
                                        {QStringLiteral("direct-server"), QStringLiteral("direct-access-port"),
                                         QStringLiteral("Port"), QStringLiteral("21118")},
                                        e));
        card->addRow(whitelistRow());
        card->addRow(new OptionCheckBox(shell(), QStringLiteral("auto_disconnect_option_tip"),
                                        QStringLiteral("allow-auto-disconnect"),
                                        {.enabled = e, .update = rebuildOnChange}));
        card->addRow(
            new OptionValueRow(shell(),
                               {QStringLiteral("allow-auto-disconnect"), QStringLiteral("auto-disconnect-timeout"),
                                QStringLiteral("Timeout in minutes"), QStringLiteral("10")},
                               e));
        // The last two rows exist only in an installed copy, the same condition that makes the tab
        // start locked.
        if (core().mainIsInstalled()) {
            card->addRow(new OptionCheckBox(shell(), QStringLiteral("allow-only-conn-window-open-tip"),
                                            QStringLiteral("allow-only-conn-window-open"), {.enabled = e}));
            card->addRow(unlockPinRow());
        }
        return card;
    }

    QWidget* whitelistRow() {
        const bool e = editable();
        const bool has = common::whitelistNotEmpty(core());
        const bool fixed = common::isOptionFixed(core(), QStringLiteral("whitelist"));
        widgets::OverlayDialogManager* dialogs = &m_context.dialogs();
        QPointer<SafetyTab> self(this);
        // A fixed whitelist disables the box, while the label and taps on the row follow the lock
        // alone. The handler ignores the requested state: ticked or not, a click opens the same
        // dialog, and the tick changes only when the row is rebuilt from the stored list.
        auto* row = new ActionCheckRow(
            shell(), QStringLiteral("Use IP Whitelisting"), has, e && !fixed, e, [dialogs, self](bool) {
                std::function<void()> reread = [self] {
                    if (self) {
                        self->rebuildLater();
                    }
                };
                utils::spawn(dialog::changeWhiteList(*dialogs, std::move(reread)), "change whitelist");
            });
        row->setToolTip(shell().translate(QStringLiteral("whitelist_tip")));
        // The icon marks a whitelist that is in force, that is, one with entries; an empty list
        // shows neither tick nor icon.
        if (has) {
            auto* warning = new QLabel;
            warning->setObjectName(QStringLiteral("safetyWhitelistWarning"));
            warning->setPixmap(widgets::iconPixmap(widgets::Icon::warning, kWarningSize, QColor(0xFF, 0xC1, 0x07)));
            row->addBeforeLabel(warning);
        }
        return row;
    }

    QWidget* unlockPinRow() {
        const bool e = editable();
        // The box also follows the fixed state of the whitelist: no option key of its own freezes the PIN.
        const bool boxEnabled = e && !common::isOptionFixed(core(), QStringLiteral("whitelist"));
        // Copied into the handler, so the dialog gets the PIN as it was when the row was built.
        // The rebuild after a change brings in the new one, and the box is ticked whenever the PIN
        // is not empty.
        const QString pin = core().mainGetUnlockPin();
        widgets::OverlayDialogManager* dialogs = &m_context.dialogs();
        QPointer<SafetyTab> self(this);
        return new ActionCheckRow(shell(), QStringLiteral("Unlock with PIN"), !pin.isEmpty(), boxEnabled, e,
                                  [dialogs, self, pin](bool) {
                                      dialog::changeUnlockPinDialog(*dialogs, pin, [self] {
                                          if (self) {
                                              self->rebuildLater();
                                          }
                                      });
                                  });
    }

    // Held by reference, so the context must outlive the tab; the dialog manager pointers in the
    // handlers come from it too.
    SettingsContext& m_context;
    // Shared with the lock bar and left alone by rebuild(), so an unlocked tab stays unlocked when
    // its cards are replaced.
    std::shared_ptr<utils::Observable<bool>> m_locked;
    // Not owned. Null when the window has no global session, and then neither holder is created.
    model::ServerModel* m_server = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_cards = nullptr;
    QWidget* m_passwordHolder = nullptr;
    QWidget* m_idHolder = nullptr;
};

}  // namespace

// An installed copy starts locked, any other starts unlocked. The returned scroll area has no
// parent, so the caller takes it over, and it in turn owns the SafetyTab through setWidget().
QWidget* makeSafetyTab(SettingsContext& context) {
    // Taken once for the tab's life: the page keeps its tabs, so an unlock lasts until it closes.
    auto locked = std::make_shared<utils::Observable<bool>>(context.core().mainIsInstalled());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("safetyTab"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#safetyTab { background: transparent; }"));
    // The viewport paints its own background, which the style sheet on the scroll area does not
    // cover, so it is switched off separately to let the page show through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new SafetyTab(context, std::move(locked)));
    return scroll;
}

}  // namespace quillmar::desktop::settings
