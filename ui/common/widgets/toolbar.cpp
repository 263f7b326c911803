/*
 * Runs session requests in two steps: start one and wait, then go on only if the session is still
 * there. Two helpers spawn the same coroutine and differ in whether the follow-up is itself
 * awaited; the toggle builder uses the plain one in its callback. The starting value of the
 * window's privacy-mode time is also set here.
 */
#include "ui/common/widgets/toolbar.h"

#include "ui/common/widgets/toolbar_support.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::toolbar {

namespace {

constexpr std::int64_t kOneHourMs = 3600 * 1000;

QCoro::Task<> awaitThen(std::weak_ptr<model::FFI> weak, detail::Start start,
                        std::function<QCoro::Task<>(model::FFI&)> nextAsync, std::function<void(model::FFI&)> next) {
    model::Alive alive(std::move(weak));
    auto ffi = alive.lock();
    if (!ffi) co_return;
    async::Future<void> started = start(*ffi);
    // The strong reference is dropped for the wait, so a slow answer does not keep a closed
    // session alive; the second lock decides whether the follow-up runs.
    ffi.reset();
    co_await started;
    ffi = alive.lock();
    if (!ffi) co_return;
    if (next) next(*ffi);
    if (!nextAsync) co_return;
    QCoro::Task<> task = nextAsync(*ffi);
    ffi.reset();
    co_await std::move(task);
}

}  // namespace

ToolbarWindowState::ToolbarWindowState(UiInstance&)
    : togglePrivacyModeTimeMs(utils::Timers::process().nowMs() - kOneHourMs) {}

std::int64_t togglePrivacyModeTime(UiInstance& instance) {
    return instance.component<ToolbarWindowState>().togglePrivacyModeTimeMs;
}

namespace detail {

bool granted(const model::FfiModel& model, const char* permission) {
    // A permission missing from the map counts as granted; only a stored false denies it.
    return model.permissions->value(QString::fromLatin1(permission), true);
}

void runThenTask(model::FFI& ffi, Start start, std::function<QCoro::Task<>(model::FFI&)> next, std::string what) {
    utils::spawn(awaitThen(ffi.weak_from_this(), std::move(start), std::move(next), {}), std::move(what));
}

void runThen(model::FFI& ffi, Start start, std::function<void(model::FFI&)> next, std::string what) {
    utils::spawn(awaitThen(ffi.weak_from_this(), std::move(start), {}, std::move(next)), std::move(what));
}

TToggleMenu toggleOptionEntry(model::FFI& ffi, QString label, const QString& key, bool enabled,
                              std::function<void(model::FFI&)> afterToggle) {
    TToggleMenu entry{.child = std::move(label), .value = ffi.bridge().sessionGetToggleOptionSync(ffi.sessionId, key)};
    if (enabled) {
        // The request carries only the key, not the new state; a null state or a lost session
        // sends nothing.
        entry.onChanged = [weak = ffi.weak_from_this(), key, afterToggle](std::optional<bool> value) {
            auto session = weak.lock();
            if (!value || !session) return;
            runThen(
                *session, [key](model::FFI& f) { return f.bridge().sessionToggleOption(f.sessionId, key); },
                afterToggle, "toggle " + key.toStdString());
        };
    }
    return entry;
}

}  // namespace detail

}  // namespace quillmar::toolbar
