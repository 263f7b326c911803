// The display menu's entries: view style, image quality, codec, the display and cursor toggles,
// privacy mode and the virtual displays.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>

#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::toolbar {

namespace {

using detail::granted;
using detail::runThen;
using detail::runThenTask;
using detail::sectionOf;
using detail::toggleOptionEntry;
using Radio = TRadioMenu<QString>;

// The label is the text shown; the value is what the core stores and what the group's selection is
// compared with, so it must not be translated.
struct Choice {
    QString label;
    QString value;
};

// Radio entries of `choices` in the group of `selected`, each calling `choose` with its value.
std::vector<Radio> radios(const std::vector<Choice>& choices, const QString& selected,
                          const std::function<void(const QString&)>& choose) {
    // Every record carries the same `selected`. When that is empty or unknown it equals no value
    // here, and the group shows nothing selected.
    std::vector<Radio> v;
    for (const Choice& choice : choices) {
        v.push_back({.child = choice.label,
                     .value = choice.value,
                     .selectedValue = selected,
                     .onChanged = [choose](std::optional<QString> value) {
                         if (value) choose(*value);
                     }});
    }
    return v;
}

// Runs `action` with the session when it is still there.
template <class F>
auto withSession(model::FFI& ffi, F action) {
    // The argument pack lets one wrapper serve callbacks without arguments as well as those that
    // get the new value. The session is held weakly and looked up on each call, so a press after
    // it has closed does nothing.
    return [weak = ffi.weak_from_this(), action](auto&&... args) {
        if (auto session = model::Alive(weak).lock()) action(*session, std::forward<decltype(args)>(args)...);
    };
}

// The readers below follow this pattern: start the request, let go of the session for the wait,
// then take it again. If it has gone by then, the result is an empty list. References into the
// session must be fetched after the second lock, since nothing keeps it alive during the wait.
QCoro::Task<std::vector<Radio>> readViewStyle(std::weak_ptr<model::FFI> weak) {
    model::Alive alive(weak);
    auto ffi = alive.lock();
    if (!ffi) co_return {};
    auto read = ffi->bridge().sessionGetViewStyle(ffi->sessionId);
    ffi.reset();
    const QString style = (co_await read).value_or(QString());
    ffi = alive.lock();
    if (!ffi) co_return {};
    model::SessionShell& shell = ffi->shell();
    co_return radios({{shell.translate(QStringLiteral("Scale original")), QStringLiteral("original")},
                      {shell.translate(QStringLiteral("Scale adaptive")), QStringLiteral("adaptive")}},
                     style, withSession(*ffi, [](model::FFI& f, const QString& value) {
                         // The canvas is brought up to date only after the core has answered the
                         // set request. runThenTask is used because updateViewStyle has to be
                         // awaited itself.
                         runThenTask(
                             f, [value](model::FFI& s) { return s.bridge().sessionSetViewStyle(s.sessionId, value); },
                             [](model::FFI& s) { return s.canvasModel->updateViewStyle(); }, "set view style");
                     }));
}

QCoro::Task<std::vector<Radio>> readImageQuality(std::weak_ptr<model::FFI> weak) {
    model::Alive alive(weak);
    auto ffi = alive.lock();
    if (!ffi) co_return {};
    auto read = ffi->bridge().sessionGetImageQuality(ffi->sessionId);
    ffi.reset();
    const QString quality = (co_await read).value_or(QString());
    ffi = alive.lock();
    if (!ffi) co_return {};
    model::SessionShell& shell = ffi->shell();
    // The labels do not mirror the stored values: "Good image quality" is stored as "best" and
    // "Optimize reaction time" as "low". The comparison with the core's answer goes by the value.
    co_return radios(
        {{shell.translate(QStringLiteral("Good image quality")), QStringLiteral("best")},
         {shell.translate(QStringLiteral("Balanced")), QStringLiteral("balanced")},
         {shell.translate(QStringLiteral("Optimize reaction time")), QStringLiteral("low")},
         {shell.translate(QStringLiteral("Custom")), QStringLiteral("custom")}},
        quality, withSession(*ffi, [](model::FFI& f, const QString& value) {
            runThen(f, [value](model::FFI& s) { return s.bridge().sessionSetImageQuality(s.sessionId, value); });
            // The dialog opens without waiting for the request above to be answered. The other
            // three qualities need no further input.
            if (value == QLatin1String("custom")) {
                f.shell().customImageQualityDialog(f.sessionId, f.ffiModel->pi->version, f.ffiModel->direct);
            }
        }));
}

// The codec flags of the core's answer in the order "vp8", "av1", "h264", "h265"; an error text
// when it is no object of bools.
struct CodecFlags {
    // The positions are a contract: decodeCodecs fills them in the order of its `keys`, and
    // readCodecs unpacks them by position. A new codec has to be added in the same place in all
    // three.
    std::array<bool, 4> on{};
    QString error;
};
// A missing key stays false, while a value of another type rejects the whole answer. So {"vp8":
// true, "h264": true} gives true, false, true, false, and {"av1": 1} gives an error.
CodecFlags decodeCodecs(const QString& text) {
    CodecFlags flags;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        flags.error = parse.errorString();
        return flags;
    }
    if (!doc.isObject()) {
        flags.error = QStringLiteral("not an object");
        return flags;
    }
    const QJsonObject object = doc.object();
    const std::array<const char*, 4> keys{"vp8", "av1", "h264", "h265"};
    for (size_t i = 0; i < keys.size(); ++i) {
        const QJsonValue value = object.value(QLatin1String(keys[i]));
        if (value.isUndefined()) continue;
        if (!value.isBool()) {
            // Flags decoded before the bad key stay set, so a caller has to test `error` before it
            // uses `on`.
            flags.error = QStringLiteral("\"%1\" is not a bool").arg(QLatin1String(keys[i]));
            return flags;
        }
        flags.on[i] = value.toBool();
    }
    return flags;
}

QCoro::Task<std::vector<Radio>> readCodecs(std::weak_ptr<model::FFI> weak) {
    model::Alive alive(weak);
    auto ffi = alive.lock();
    if (!ffi) co_return {};
    // Both requests are made before the first wait, so the preference does not have to wait for
    // the codec list to come back.
    auto codecs = ffi->bridge().sessionAlternativeCodecs(ffi->sessionId);
    auto preference = ffi->bridge().sessionGetOption(ffi->sessionId, QStringLiteral("codec-preference"));
    ffi.reset();
    const QString text = co_await codecs;
    const QString selected = (co_await preference).value_or(QString());
    ffi = alive.lock();
    if (!ffi) co_return {};
    const CodecFlags flags = decodeCodecs(text);
    if (!flags.error.isEmpty()) {
        VORN_WARN("ui::toolbar", "Show Codec Preference err={}", flags.error.toStdString());
        // An answer that cannot be read ends like one without alternatives: the section is empty
        // and only the log tells the difference.
        co_return {};
    }
    const auto [vp8, av1, h264, h265] = flags.on;
    // VP9 has no flag because it is offered whenever the section is. Without one of the four
    // others the choice would be between Auto and VP9 only, and the section stays empty.
    if (!vp8 && !av1 && !h264 && !h265) co_return {};

    QString autoLabel = ffi->shell().translate(QStringLiteral("Auto"));
    const std::optional<QString>& format = ffi->qualityMonitorModel->data.codecFormat;
    // Names the codec in use only while the choice is left to Auto: with "auto" selected and VP9
    // running, the label reads "Auto (VP9)". With a fixed codec selected, or none reported yet, it
    // stays "Auto".
    if (selected == QLatin1String("auto") && format) autoLabel += QStringLiteral(" (") + *format + QStringLiteral(")");
    std::vector<Choice> choices{{autoLabel, QStringLiteral("auto")}};
    if (vp8) choices.push_back({QStringLiteral("VP8"), QStringLiteral("vp8")});
    choices.push_back({QStringLiteral("VP9"), QStringLiteral("vp9")});
    if (av1) choices.push_back({QStringLiteral("AV1"), QStringLiteral("av1")});
    if (h264) choices.push_back({QStringLiteral("H264"), QStringLiteral("h264")});
    if (h265) choices.push_back({QStringLiteral("H265"), QStringLiteral("h265")});
    co_return radios(
        choices, selected, withSession(*ffi, [](model::FFI& f, const QString& value) {
            // sessionChangePreferCodec takes no codec, so the preference has to be stored first;
            // that is why it is the follow-up and not a second request beside this one. Its own
            // answer is not waited for.
            runThen(
                f,
                [value](model::FFI& s) {
                    return s.bridge().sessionPeerOption(s.sessionId, QStringLiteral("codec-preference"), value);
                },
                [](model::FFI& s) { (void)s.bridge().sessionChangePreferCodec(s.sessionId); }, "codec preference");
        }));
}

// A check entry whose value is `on` and whose change sends `set` with "Y" or "N".
TToggleMenu yesNoEntry(model::FFI& ffi, QString label, bool on,
                       async::Future<void> (bridge::QuillmarImpl::*set)(const QUuid&, const QString&)) {
    // In contrast to toggleOptionEntry, the wanted state itself is sent, not a request to flip the
    // present one. `set` is a pointer to a bridge method, applied to the bridge of the session
    // found at the press.
    return {.child = std::move(label),
            .value = on,
            .onChanged = withSession(ffi, [set](model::FFI& f, std::optional<bool> value) {
                if (!value) return;
                const QString yesNo = *value ? QStringLiteral("Y") : QStringLiteral("N");
                runThen(f, [set, yesNo](model::FFI& s) { return (s.bridge().*set)(s.sessionId, yesNo); });
            })};
}

QCoro::Task<std::vector<TToggleMenu>> readScreenToggles(std::weak_ptr<model::FFI> weak) {
    model::Alive alive(weak);
    auto ffi = alive.lock();
    if (!ffi) co_return {};
    // These are the screens on this side, which the first entry offers to use for the session.
    // They have to be asked for, which is why these entries come later than the ones
    // toolbarDisplayToggle makes itself.
    auto screens = ffi->shell().screenRects();
    ffi.reset();
    const QList<QRectF> rects = co_await std::move(screens);
    ffi = alive.lock();
    if (!ffi) co_return {};
    model::SessionShell& shell = ffi->shell();
    bridge::QuillmarImpl& bridge = ffi->bridge();
    const model::PeerInfo& pi = *ffi->ffiModel->pi;
    std::vector<TToggleMenu> v;
    // With a single local screen there is nothing to spread over, so the entry needs at least two.
    if (pi.isSupportMultiUiSession && rects.size() > 1) {
        v.push_back(
            yesNoEntry(*ffi, shell.translate(QStringLiteral("Use all my displays for the remote session")),
                       bridge.sessionGetUseAllMyDisplaysForTheRemoteSession(ffi->sessionId) == QLatin1String("Y"),
                       &bridge::QuillmarImpl::sessionSetUseAllMyDisplaysForTheRemoteSession));
    }
    const std::optional<QString>& format = ffi->qualityMonitorModel->data.codecFormat;
    // An unset codec compares unequal to both names, so the true-colour entry is absent until a
    // codec has been reported. It is also absent for any codec other than these two.
    if (shell.versionCmp(pi.version, QStringLiteral("1.2.4")) >= 0 &&
        (format == QLatin1String("AV1") || format == QLatin1String("VP9"))) {
        v.push_back(toggleOptionEntry(*ffi, shell.translate(QStringLiteral("True color (4:4:4)")),
                                      QStringLiteral("i444"), true,
                                      [](model::FFI& s) { (void)s.bridge().sessionChangePreferCodec(s.sessionId); }));
    }
    co_return v;
}

// `id` is taken by value because the coroutine goes on after toolbarCursor has returned, when the
// caller's string may no longer exist. Besides building entries this reader also changes state: it
// can update the cursor lock and send a toggle to the core.
QCoro::Task<std::vector<TToggleMenu>> readCursorToggles(std::weak_ptr<model::FFI> weak, QString id) {
    model::Alive alive(weak);
    auto ffi = alive.lock();
    if (!ffi || ffi->connType != model::ConnType::defaultConn) co_return {};
    const QUuid sessionId = ffi->sessionId;
    const QString showKey = QStringLiteral("show-remote-cursor");
    const QString followKey = QStringLiteral("follow-remote-cursor");
    // Requested here but awaited only near the end, where the zoom entry needs it; the cursor
    // options are settled in between.
    auto style = ffi->bridge().sessionGetViewStyle(sessionId);

    // This refers into the session and must not be used after the first ffi.reset(). What is
    // needed later is worked out into the bools below beforehand.
    const model::PeerInfo& pi = *ffi->ffiModel->pi;
    const bool android = pi.platform == QLatin1String("Android");
    // A peer that does not report "is_wayland" yields an undefined value, which is not equal to
    // true, so its cursor entry is shown.
    const bool cursorShown = !android && !ffi->canvasModel->cursorEmbedded() &&
                             pi.platformAdditions.value(QStringLiteral("is_wayland")) != QJsonValue(true);
    const bool multiUi = ffi->bridge().sessionIsMultiUiSession(sessionId);
    // Following makes sense only with several displays of which one is in view: two displays with
    // currentDisplay 0 pass, the same two with -1 do not.
    const bool follow = cursorShown && ffi->shell().versionCmp(pi.version, QStringLiteral("1.2.4")) >= 0 &&
                        pi.displays.value().size() > 1 && pi.currentDisplay != -1 && !multiUi;
    auto& showState = shared_state::ShowRemoteCursorState::find(ffi->instance(), id);
    auto& lockState = shared_state::ShowRemoteCursorLockState::find(ffi->instance(), id);
    // In these cases the follow entry is not offered, so a lock left from an earlier display
    // choice could not be lifted by the user and would keep "Show remote cursor" disabled.
    if (cursorShown && (pi.currentDisplay == -1 || multiUi)) lockState.set(false);
    bool followOn = false;
    bool showOn = false;
    if (follow) {
        followOn = ffi->bridge().sessionGetToggleOptionSync(sessionId, followKey);
        showOn = ffi->bridge().sessionGetToggleOptionSync(sessionId, showKey);
        // The lock mirrors the follow option: while following is on, the remote cursor has to be
        // shown and its own entry cannot be changed.
        lockState.set(followOn);
        // Follow on with the cursor off is brought in line here by sending the show toggle and
        // reading the result back. `showOn` deliberately keeps the earlier false, because the
        // follow entry uses it to restore the hidden cursor later.
        if (followOn && !showOn) {
            auto toggled = ffi->bridge().sessionToggleOption(sessionId, showKey);
            ffi.reset();
            co_await toggled;
            ffi = alive.lock();
            if (!ffi) co_return {};
            showState.set(ffi->bridge().sessionGetToggleOptionSync(sessionId, showKey));
        }
    }
    ffi.reset();
    const QString viewStyle = (co_await style).value_or(QString());
    ffi = alive.lock();
    if (!ffi) co_return {};
    model::SessionShell& shell = ffi->shell();
    const bool viewOnly = ffi->ffiModel->viewOnly;
    std::vector<TToggleMenu> v;
    if (cursorShown) {
        // The value comes from the shared state, not from the core, so it includes what the step
        // above has just stored.
        TToggleMenu show{.child = shell.translate(QStringLiteral("Show remote cursor")), .value = showState.value()};
        // Without a callback the entry stays visible but disabled, in view-only mode as well as
        // under the follow lock.
        if (!viewOnly && !lockState.value()) {
            show.onChanged = withSession(*ffi, [id, showKey](model::FFI& f, std::optional<bool> value) {
                if (!value) return;
                runThen(
                    f, [showKey](model::FFI& s) { return s.bridge().sessionToggleOption(s.sessionId, showKey); },
                    [id, showKey](model::FFI& s) {
                        // The new value is read back from the core instead of being assumed from
                        // the press, so the shared state holds what the core really has.
                        shared_state::ShowRemoteCursorState::find(s.instance(), id)
                            .set(s.bridge().sessionGetToggleOptionSync(s.sessionId, showKey));
                    });
            });
        }
        v.push_back(std::move(show));
    }
    if (follow) {
        v.push_back(
            {.child = shell.translate(QStringLiteral("Follow remote cursor")),
             .value = followOn,
             .onChanged = withSession(*ffi, [id, showOn, showKey, followKey](model::FFI& f, std::optional<bool> value) {
                 if (!value) return;
                 runThen(
                     f, [followKey](model::FFI& s) { return s.bridge().sessionToggleOption(s.sessionId, followKey); },
                     [id, showOn, showKey, followKey](model::FFI& s) {
                         // The lock is updated whichever way the cursor goes, so it has to come
                         // before the early return.
                         shared_state::ShowRemoteCursorLockState::find(s.instance(), id)
                             .set(s.bridge().sessionGetToggleOptionSync(s.sessionId, followKey));
                         // `showOn` is the value from when the menu was built. If the cursor was
                         // already shown, following leaves it alone. If it was hidden, turning
                         // follow on flips it to shown, and turning follow off flips it back to
                         // hidden.
                         if (showOn) return;
                         runThen(
                             s,
                             [showKey](model::FFI& t) { return t.bridge().sessionToggleOption(t.sessionId, showKey); },
                             [id, showKey](model::FFI& t) {
                                 shared_state::ShowRemoteCursorState::find(t.instance(), id)
                                     .set(t.bridge().sessionGetToggleOptionSync(t.sessionId, showKey));
                             });
                     });
             })});
        v.push_back(toggleOptionEntry(*ffi, shell.translate(QStringLiteral("Follow remote window focus")),
                                      QStringLiteral("follow-remote-window"), true));
    }
    // Not tied to the cursor entry above: it can appear when that one is absent. A view style that
    // could not be read is empty, hence not "original", and the entry is shown.
    if (!android && viewStyle != QLatin1String("original")) {
        const QString zoomKey = QStringLiteral("zoom-cursor");
        v.push_back({.child = shell.translate(QStringLiteral("Zoom cursor")),
                     .value = shared_state::PeerBoolOption::find(ffi->instance(), id, zoomKey).value(),
                     .onChanged = withSession(*ffi, [id, zoomKey](model::FFI& f, std::optional<bool> value) {
                         if (!value) return;
                         runThen(
                             f,
                             [zoomKey](model::FFI& s) { return s.bridge().sessionToggleOption(s.sessionId, zoomKey); },
                             [id, zoomKey](model::FFI& s) {
                                 // Stores the core's value for the next build of the menu, which
                                 // reads this shared option and not the core.
                                 shared_state::PeerBoolOption::find(s.instance(), id, zoomKey)
                                     .set(s.bridge().sessionGetToggleOptionSync(s.sessionId, zoomKey));
                             });
                     })});
    }
    co_return v;
}

// Writes the time that togglePrivacyModeTime returns; each privacy-mode request made below goes
// with a call to this.
void stampPrivacyModeTime(model::FFI& ffi) {
    ffi.instance().component<ToolbarWindowState>().togglePrivacyModeTimeMs = ffi.shell().timers().nowMs();
}

// A virtual-display request, then `onClick`.
std::function<void()> virtualDisplayRequest(model::FFI& ffi, int index, bool on, const std::function<void()>& onClick) {
    // By the calls below, an index from 1 to 4 names one display, 0 adds or removes one where only
    // a count is known, and -1 with off removes all of them.
    return withSession(ffi, [index, on, onClick](model::FFI& f) {
        runThen(f,
                [index, on](model::FFI& s) { return s.bridge().sessionToggleVirtualDisplay(s.sessionId, index, on); });
        // Runs without waiting for the core's answer, and not at all when the session has gone.
        if (onClick) onClick();
    });
}

}  // namespace

Section<Radio> toolbarViewStyle(model::FFI& ffi) {
    // Nothing can be shown before the core has answered, so the section starts empty and is filled
    // by the reader. The same holds for the quality, codec and cursor sections.
    return sectionOf<Radio>({}, readViewStyle(ffi.weak_from_this()), "toolbarViewStyle");
}

Section<Radio> toolbarImageQuality(const QString&, model::FFI& ffi) {
    return sectionOf<Radio>({}, readImageQuality(ffi.weak_from_this()), "toolbarImageQuality");
}

Section<Radio> toolbarCodec(model::FFI& ffi) {
    return sectionOf<Radio>({}, readCodecs(ffi.weak_from_this()), "toolbarCodec");
}

// Entries whose values can be read without waiting are made here, in menu order; those of
// readScreenToggles follow once the local screens are known. In view-only mode the entries that
// would affect the peer's input or clipboard are shown disabled, not left out.
Section<TToggleMenu> toolbarDisplayToggle(const QString& id, model::FFI& ffi) {
    model::FfiModel& state = *ffi.ffiModel;
    const model::PeerInfo& pi = *state.pi;
    model::SessionShell& shell = ffi.shell();
    bridge::QuillmarImpl& bridge = ffi.bridge();
    const bool desktop = ffi.connType == model::ConnType::defaultConn;
    const bool viewOnly = state.viewOnly;
    std::vector<TToggleMenu> v;

    v.push_back(toggleOptionEntry(ffi, shell.translate(QStringLiteral("Show quality monitor")),
                                  QStringLiteral("show-quality-monitor"), true, [](model::FFI& s) {
                                      // The monitor's model is told to look at the option again
                                      // only after the core has answered the toggle.
                                      utils::spawn(s.qualityMonitorModel->checkShowQualityMonitor(s.sessionId),
                                                   "checkShowQualityMonitor");
                                  }));
    if (desktop && granted(state, "audio")) {
        v.push_back(
            toggleOptionEntry(ffi, shell.translate(QStringLiteral("Mute")), QStringLiteral("disable-audio"), true));
    }
    // Both sides must support it: the local core through mainHasFileClipboard, the peer through
    // its version and the reported key. Only the presence of the key counts, not its value.
    const bool fileClipboard = shell.versionCmp(pi.version, QStringLiteral("1.2.4")) >= 0 &&
                               bridge.mainHasFileClipboard() &&
                               pi.platformAdditions.contains(QStringLiteral("has_file_clipboard"));
    if (desktop && state.keyboard() && granted(state, "file") && fileClipboard) {
        v.push_back(toggleOptionEntry(ffi, shell.translate(QStringLiteral("Enable file copy and paste")),
                                      QStringLiteral("enable-file-copy-paste"), !viewOnly));
    }
    if (desktop && state.keyboard() && granted(state, "clipboard")) {
        TToggleMenu entry = toggleOptionEntry(ffi, shell.translate(QStringLiteral("Disable clipboard")),
                                              QStringLiteral("disable-clipboard"), !viewOnly);
        // In view-only mode the entry is shown checked whatever the stored option says. Only this
        // record changes; the option itself is left as it is, so the user's own setting comes back
        // when the mode ends.
        if (viewOnly) entry.value = true;
        v.push_back(std::move(entry));
    }
    if (desktop && state.keyboard() && pi.platform != QLatin1String("Android")) {
        v.push_back(toggleOptionEntry(ffi, shell.translate(QStringLiteral("Lock after session end")),
                                      QStringLiteral("lock-after-session-end"), !viewOnly));
    }
    // Hidden while a privacy mode is in force, for a peer with one display, and unless the user's
    // default for the monitors toolbar is "Y".
    if (pi.isSupportMultiUiSession && shared_state::PrivacyModeState::find(ffi.instance(), id).value().isEmpty() &&
        pi.displaysCount.value() > 1 &&
        bridge.mainGetUserDefaultOption(QStringLiteral("show_monitors_toolbar")) == QLatin1String("Y")) {
        v.push_back(yesNoEntry(ffi, shell.translate(QStringLiteral("Show displays as individual windows")),
                               bridge.sessionGetDisplaysAsIndividualWindows(ffi.sessionId) == QLatin1String("Y"),
                               &bridge::QuillmarImpl::sessionSetDisplaysAsIndividualWindows));
    }
    return sectionOf<TToggleMenu>(std::move(v), readScreenToggles(ffi.weak_from_this()), "toolbarDisplayToggle");
}

Section<TToggleMenu> toolbarCursor(const QString& id, model::FFI& ffi) {
    return sectionOf<TToggleMenu>({}, readCursorToggles(ffi.weak_from_this(), id), "toolbarCursor");
}

// The shape depends on the peer's list: two or more usable implementations give one entry each,
// one gives a single entry that sends its key, and no list at all gives a single entry that
// toggles a plain option.
std::vector<TToggleMenu> toolbarPrivacyMode(const QString& privacyModeState, model::FFI& ffi) {
    const model::PeerInfo& pi = *ffi.ffiModel->pi;
    const QJsonValue impls = pi.platformAdditions.value(QStringLiteral("supported_privacy_mode_impl"));
    std::vector<std::pair<QString, QString>> pairs;
    // An absent list reads as an empty array. Each item should be a pair of strings, key and
    // label; items of another form are skipped without affecting the rest.
    for (const QJsonValue& pair : impls.toArray()) {
        const QJsonArray items = pair.toArray();
        if (items.size() >= 2 && items[0].isString() && items[1].isString())
            pairs.emplace_back(items[0].toString(), items[1].toString());
    }
    // A list that is present but has no usable pair means there is nothing to offer. An absent
    // list goes on to the single entry below, which is why the two cases are told apart by
    // isUndefined().
    if (!impls.isUndefined() && pairs.empty()) return {};
    if (pairs.size() >= 2) {
        std::vector<TToggleMenu> v;
        // The state holds the key of the mode in force, so at most the entries with that key are
        // checked, and each press sends its own key with the new state.
        for (const auto& pair : pairs) {
            // A named copy: a lambda cannot capture a structured binding in every compiler.
            const QString key = pair.first;
            v.push_back({.child = ffi.shell().translate(pair.second),
                         .value = privacyModeState == key,
                         .onChanged = withSession(ffi, [key](model::FFI& f, std::optional<bool> value) {
                             if (!value) return;
                             stampPrivacyModeTime(f);
                             runThen(f, [key, on = *value](model::FFI& s) {
                                 return s.bridge().sessionTogglePrivacyMode(s.sessionId, key, on);
                             });
                         })});
        }
        return v;
    }
    // Without a list of implementations the option toggles the peer's default one.
    std::optional<QString> implKey;
    if (!pairs.empty()) implKey = pairs.front().first;
    TToggleMenu entry{.child = ffi.shell().translate(QStringLiteral("Privacy mode")),
                      .value = !privacyModeState.isEmpty()};
    if (!ffi.ffiModel->viewOnly) {
        // The direction is fixed when the menu is built: with no mode in force the entry switches
        // on, otherwise off. The value given to the callback is only tested for null.
        const bool switchOn = privacyModeState.isEmpty();
        entry.onChanged = withSession(ffi, [implKey, switchOn](model::FFI& f, std::optional<bool> value) {
            if (!value) return;
            const int display = f.ffiModel->pi->currentDisplay;
            // The message counts displays from 1, the index from 0: index 0 is Display 1 and
            // passes, as does -1 for all displays, while index 1 gets the message and sends
            // nothing.
            if (display != 0 && display != -1) {
                f.shell().msgBox({.sessionId = f.sessionId,
                                  .type = QStringLiteral("custom-nook-nocancel-hasclose"),
                                  .title = QStringLiteral("info"),
                                  .text = QStringLiteral("Please switch to Display 1 first"),
                                  .link = QString()});
                return;
            }
            if (implKey) {
                runThen(f, [key = *implKey, switchOn](model::FFI& s) {
                    return s.bridge().sessionTogglePrivacyMode(s.sessionId, key, switchOn);
                });
            } else {
                runThen(f, [](model::FFI& s) {
                    // This request has no direction of its own, so `switchOn` plays no part here;
                    // the core flips whatever is set.
                    return s.bridge().sessionToggleOption(s.sessionId, QStringLiteral("privacy-mode"));
                });
            }
            // Reached only when a request was made, so a press refused because of the display
            // leaves the time as it was.
            stampPrivacyModeTime(f);
        });
    }
    return {std::move(entry)};
}

bool showVirtualDisplayMenu(model::FFI& ffi) {
    const model::PeerInfo& pi = *ffi.ffiModel->pi;
    // "is_installed" has to be exactly true; a peer that does not report it gets no menu. One of
    // the two driver kinds must also be present, and the builder below relies on that: what is not
    // the first kind is treated as the counted one.
    return pi.platform == QLatin1String("Windows") &&
           pi.platformAdditions.value(QStringLiteral("is_installed")) == QJsonValue(true) &&
           (pi.isQuillmarIdd() || pi.isCountedIdd());
}

std::vector<VirtualDisplayEntry> getVirtualDisplayMenuChildren(model::FFI& ffi, const QString& id,
                                                               std::function<void()> onClick) {
    if (!showVirtualDisplayMenu(ffi)) return {};
    const model::PeerInfo& pi = *ffi.ffiModel->pi;
    model::SessionShell& shell = ffi.shell();
    // While a privacy mode is in force the entries still show the present state, but none of them
    // gets a callback.
    const bool privacyOff = shared_state::PrivacyModeState::find(ffi.instance(), id).value().isEmpty();
    std::vector<VirtualDisplayEntry> v;
    if (pi.isQuillmarIdd()) {
        // This driver tells which displays are plugged in: with 1 and 3 in the list, entries 1 and
        // 3 are checked and 2 and 4 are not.
        const QList<int> plugged = pi.QuillmarVirtualDisplays();
        for (int n = 1; n <= 4; ++n) {
            TToggleMenu entry{
                .child = shell.translate(QStringLiteral("Virtual display")) + QLatin1Char(' ') + QString::number(n),
                .value = plugged.contains(n)};
            if (privacyOff) {
                entry.onChanged = withSession(ffi, [n, onClick](model::FFI& f, std::optional<bool> value) {
                    // The request is made and run at once; a null value is dropped before that. It
                    // looks the session up again by itself.
                    if (value) virtualDisplayRequest(f, n, *value, onClick)();
                });
            }
            v.emplace_back(std::move(entry));
        }
        v.emplace_back(TTextMenu{.child = QString(), .onPressed = [] {}, .divider = true});
        // This stays enabled when nothing is plugged in, whereas the counted menu below disables
        // it at zero.
        v.emplace_back(TTextMenu{.child = shell.translate(QStringLiteral("Plug out all")),
                                 .onPressed = privacyOff ? virtualDisplayRequest(ffi, -1, false, onClick) : nullptr});
        return v;
    }
    // This driver reports only how many displays there are, so a row with minus and plus replaces
    // the numbered entries. At 0 the minus is disabled, at 4 the plus; at 2 both work as long as
    // privacy mode is off.
    const int count = pi.countedVirtualDisplayCount();
    v.emplace_back(
        TCountRow{.count = count,
                  .onMinus = privacyOff && count != 0 ? virtualDisplayRequest(ffi, 0, false, onClick) : nullptr,
                  .onPlus = privacyOff && count != 4 ? virtualDisplayRequest(ffi, 0, true, onClick) : nullptr});
    v.emplace_back(TTextMenu{.child = QString(), .onPressed = [] {}, .divider = true});
    v.emplace_back(
        TTextMenu{.child = shell.translate(QStringLiteral("Plug out all")),
                  .onPressed = privacyOff && count != 0 ? virtualDisplayRequest(ffi, -1, false, onClick) : nullptr});
    return v;
}

}  // namespace quillmar::toolbar
