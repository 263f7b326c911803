/*
 * Builds the submenu that changes the resolution of the peer's current display, and carries out
 * the choice. items() decides from the session's state which entries exist, and build() turns them
 * into menu entries. A radio choice passes through onChanged(), while the two text entries go
 * straight to changeResolution(), which sends the request and, if the display's rectangle has the
 * requested size after a delay, has the window adjusted. The local resolution is read from a
 * zero-delay timer after construction, so until then no fit entry is offered. Callbacks that may
 * run after the menu is gone hold a weak m_lifetime and test it before touching members.
 */
#include "ui/desktop/widgets/toolbar_menus/resolutions_menu.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <cmath>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/widgets/toolbar_menus/screen_adjustor.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::remote_toolbar {

namespace {

using Radio = toolbar::TRadioMenu<QString>;

// The result serves both as label and as radio value, and onChanged() splits it at the 'x' again,
// so the two have to agree on the format.
QString sizeText(int width, int height) { return QString::number(width) + QLatin1Char('x') + QString::number(height); }

// An empty field, letters or a number beyond int give none, which callers can tell from a real 0.
std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

state_model::StateGlobal& stateOf(model::FFI& ffi) { return common::ShellWindow::of(ffi.instance()).stateGlobal(); }

QLineEdit* sizeField(const QString& objectName, const QString& text, std::function<void(const QString&)> onEdit) {
    // The text is set before textChanged is connected, so the initial value is not reported as an
    // edit.
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setFrame(false);
    field->setFixedWidth(42);
    field->setMaxLength(ResolutionsMenu::kCustomFieldDigits);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also matches empty text, so a field can be cleared while typing; onChanged()
    // then sends nothing because parseInt() fails.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
    QObject::connect(field, &QLineEdit::textChanged, field, [onEdit](const QString& value) { onEdit(value); });
    return field;
}

}  // namespace

// The adjustor is kept by reference and has to outlive this menu.
ResolutionsMenu::ResolutionsMenu(const std::shared_ptr<model::FFI>& ffi, ScreenAdjustor& adjustor)
    : m_ffi(ffi), m_adjustor(adjustor) {
    // After the first frame of the menu's state.
    QTimer::singleShot(0, [this, guard = std::weak_ptr<int>(m_lifetime)] {
        // The timer has no context object, so it fires even if the menu was destroyed in the
        // meantime; the guard keeps `this` from being used then.
        if (!guard.expired()) readLocalResolution();
    });
}

// Fills m_localResolution, which bestFit() and remoteFitsLocal() compare with the peer. Under
// Wayland the size comes from the screen that holds this window, elsewhere from the JSON
// description of the main display.
void ResolutionsMenu::readLocalResolution() {
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    bridge::QuillmarImpl& bridge = ffi->bridge();
    if (bridge.mainCurrentIsWayland()) {
        host_api::WindowService& windows = ffi->instance().host().windows();
        const std::optional<QRectF> frame = windows.frame(ffi->instance().windowId());
        for (const host_api::ScreenInfo& screen : windows.screens()) {
            // The window's centre decides, so a window that spans two screens counts for one of
            // them. Without a frame no screen matches and m_localResolution stays as it was.
            if (frame && screen.frame.contains(frame->center())) {
                m_localResolution =
                    model::Resolution{static_cast<int>(screen.frame.width()), static_cast<int>(screen.frame.height())};
                return;
            }
        }
        return;
    }
    // Cleared first, so that each early return below leaves no local resolution, which in turn
    // hides the fit entry.
    m_localResolution.reset();
    const QString text = bridge.mainGetMainDisplay();
    if (text.isEmpty()) return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    const auto fail = [&text](const QString& why) {
        VORN_DEBUG("ui::toolbar", "Failed to decode {}, {}", text.toStdString(), why.toStdString());
    };
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object"));
        return;
    }
    const QJsonValue w = document.object().value(QStringLiteral("w"));
    const QJsonValue h = document.object().value(QStringLiteral("h"));
    // A missing key ends quietly, whereas a value of the wrong kind is logged below.
    if (w.isUndefined() || h.isUndefined()) return;
    // JSON has one number type, so 1920 passes while 1920.5 and the string "1920" are refused.
    // Without this test toInt() would turn the refused ones into 0.
    const auto whole = [](const QJsonValue& v) { return v.isDouble() && std::floor(v.toDouble()) == v.toDouble(); };
    if (!whole(w) || !whole(h)) {
        fail(QStringLiteral("not an integer"));
        return;
    }
    m_localResolution = model::Resolution{w.toInt(), h.toInt()};
}

// Only the size is divided by the display's scale; the position stays as the model has it. A
// rectangle of 3840 by 2160 at scale 2 gives 1920 by 1080.
std::optional<QRectF> ResolutionsMenu::scaledRect(model::FFI& ffi) const {
    const std::optional<QRectF>& rect = ffi.ffiModel->rect;
    if (!rect) return std::nullopt;
    const double s = ffi.ffiModel->pi->scaleOfDisplay(ffi.ffiModel->pi->currentDisplay);
    return QRectF(rect->left(), rect->top(), rect->width() / s, rect->height() / s);
}

// Chooses which radio is marked. A remembered "custom" for this display wins over the actual size,
// so the custom radio stays marked even when the size also appears in the peer's list.
void ResolutionsMenu::setGroupValue(model::FFI& ffi) {
    const int display = ffi.ffiModel->pi->currentDisplay;
    if (display == -1) return;
    if (stateOf(ffi).getLastResolutionGroupValue(ffi.id, display) == QStringLiteral("custom")) {
        m_groupValue = QStringLiteral("custom");
        return;
    }
    const std::optional<QRectF> rect = scaledRect(ffi);
    // The casts cut fractions off: 1366 wide at scale 1.25 is 1092.8 and becomes "1092". A radio
    // is marked only if its text equals this one exactly.
    m_groupValue = rect ? sizeText(static_cast<int>(rect->width()), static_cast<int>(rect->height())) : sizeText(0, 0);
}

// A virtual display gets the local size itself, listed or not. Otherwise only an exact match
// counts and no nearest size is picked: with 1920x1080 here and 1920x1200 and 1280x720 on the
// peer, the result is none.
std::optional<model::Resolution> ResolutionsMenu::bestFit(model::FFI& ffi) const {
    if (!m_localResolution) return std::nullopt;
    if (ffi.ffiModel->isVirtualDisplayResolution()) return m_localResolution;
    for (const model::Resolution& r : ffi.ffiModel->pi->resolutions)
        if (r == *m_localResolution) return r;
    return std::nullopt;
}

// Also true when there is nothing to offer, because items() shows the fit entry only on false. If
// a best fit exists but the display has no rectangle, the answer is false and the entry appears.
bool ResolutionsMenu::remoteFitsLocal(model::FFI& ffi) const {
    if (!m_localResolution) return true;
    const std::optional<model::Resolution> best = bestFit(ffi);
    if (!best) return true;
    const std::optional<QRectF> rect = scaledRect(ffi);
    return rect && best->width == static_cast<int>(rect->width()) && best->height == static_cast<int>(rect->height());
}

void ResolutionsMenu::ensureCustomFields(model::FFI& ffi) {
    // Having a value at all marks both fields as filled, even if it is an empty string. Text the
    // user typed or erased therefore survives the next items() call.
    if (m_customWidth) return;
    const std::optional<QRectF> rect = scaledRect(ffi);
    m_customWidth = rect ? QString::number(static_cast<int>(rect->width())) : QString();
    m_customHeight = rect ? QString::number(static_cast<int>(rect->height())) : QString();
}

// Not a plain query: it refreshes m_groupValue and may fill the custom fields as it collects the
// entries.
std::optional<ResolutionsMenu::Items> ResolutionsMenu::items() {
    auto ffi = m_ffi.lock();
    if (!ffi) return std::nullopt;
    model::FfiModel& m = *ffi->ffiModel;
    const model::PeerInfo& pi = *m.pi;
    const bool virtualDisplay = m.isVirtualDisplayResolution();
    // A list with a single resolution leaves no choice, so it is enough only on a virtual display,
    // where a size can be typed.
    if (!m.keyboard() || !(virtualDisplay || pi.resolutions.size() > 1) || pi.currentDisplay == -1) return std::nullopt;
    const bool showOriginal = m.isOriginalResolutionSet() && !m.isOriginalResolution();
    const bool showFit = !remoteFitsLocal(*ffi);
    // Has to run before the radios are made below, since each copies m_groupValue as its selected
    // value.
    setGroupValue(*ffi);
    model::SessionShell& shell = ffi->shell();
    std::weak_ptr<int> guard = m_lifetime;
    Items items;
    const std::optional<model::Display> display = pi.tryGetDisplayIfNotAllDisplay();
    if (display && showOriginal) {
        const model::Resolution original{display->originalWidth, display->originalHeight};
        bool offered = false;
        // The original size is offered only if the peer lists it among its resolutions.
        for (const model::Resolution& r : pi.resolutions) offered = offered || r == original;
        if (offered) {
            items.original = toolbar::TTextMenu{.child = shell.translate(QStringLiteral("resolution_original_tip")) +
                                                         QLatin1Char(' ') + sizeText(original.width, original.height),
                                                .onPressed = [this, guard, original] {
                                                    if (!guard.expired())
                                                        changeResolution(original.width, original.height);
                                                }};
        }
    }
    if (showFit) {
        // showFit implies a local resolution, as remoteFitsLocal() returns true without one, so
        // the fallback is never used.
        const model::Resolution local = m_localResolution.value_or(model::Resolution{});
        items.fitLocal = toolbar::TTextMenu{.child = shell.translate(QStringLiteral("resolution_fit_local_tip")) +
                                                     QLatin1Char(' ') + sizeText(local.width, local.height),
                                            .onPressed = [this, guard] {
                                                if (guard.expired()) return;
                                                auto session = m_ffi.lock();
                                                if (!session) return;
                                                // The fit is worked out again on the press, because
                                                // the display or its resolutions may have changed
                                                // since the label was made.
                                                if (const auto best = bestFit(*session))
                                                    changeResolution(best->width, best->height);
                                            }};
    }
    const auto choose = [this, guard](std::optional<QString> value) {
        if (!guard.expired()) onChanged(std::move(value));
    };
    if (virtualDisplay) {
        ensureCustomFields(*ffi);
        items.custom = Radio{.child = shell.translate(QStringLiteral("resolution_custom_tip")),
                             .value = QStringLiteral("custom"),
                             .selectedValue = m_groupValue,
                             .onChanged = choose};
    }
    items.divider = showOriginal || showFit || virtualDisplay;
    for (const model::Resolution& r : pi.resolutions) {
        const QString text = sizeText(r.width, r.height);
        items.supported.push_back(
            Radio{.child = text, .value = text, .selectedValue = m_groupValue, .onChanged = choose});
    }
    return items;
}

// The builder can run after this call returns, so it captures weak references and locks them
// itself. Typing only updates the stored strings; the request is made when the radio is chosen.
Entry ResolutionsMenu::customEntry(model::FFI& ffi, const Radio& record) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    std::weak_ptr<int> guard = m_lifetime;
    return WidgetEntry([this, weak, guard, record](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("toolbarCustomResolution"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 12, 0);
        layout->setSpacing(0);
        auto session = weak.lock();
        // Without a session or menu the row is returned empty rather than as null.
        if (guard.expired() || !session) return row;
        const auto route = std::dynamic_pointer_cast<desktop::MenuRoute>(host);
        Entry radio = RdoMenuButton(*session, record.child + QLatin1Char(' '), record.value, record.selectedValue,
                                    record.onChanged);
        for (QWidget* item : desktop::buildMenuItems(
                 contextOf(*session), {radio},
                 desktop::MenuConfig{.itemHeight = 32, .dividerHeight = 14, .boxWidth = std::nullopt}, route))
            layout->addWidget(item);
        // The field starts from the stored text and writes each edit back, so a rebuilt row shows
        // what was last typed.
        layout->addWidget(
            sizeField(QStringLiteral("toolbarCustomWidth"), customWidth(), [this, guard](const QString& v) {
                if (!guard.expired()) m_customWidth = v;
            }));
        auto* times = new QLabel(QStringLiteral(" x "));
        layout->addWidget(times);
        layout->addWidget(
            sizeField(QStringLiteral("toolbarCustomHeight"), customHeight(), [this, guard](const QString& v) {
                if (!guard.expired()) m_customHeight = v;
            }));
        return row;
    });
}

// The order of the push_back calls is the order in the submenu. The finished list is copied into
// the lambda, so the submenu shows the state at build time.
Entry ResolutionsMenu::build() {
    auto ffi = m_ffi.lock();
    if (!ffi) return nullptr;
    std::optional<Items> shown = items();
    if (!shown) return nullptr;
    Entries children;
    if (shown->original) children.push_back(entryOf(*ffi, *shown->original));
    if (shown->fitLocal) children.push_back(entryOf(*ffi, *shown->fitLocal));
    if (shown->custom) children.push_back(customEntry(*ffi, *shown->custom));
    if (shown->divider) children.push_back(Divider());
    for (const Radio& radio : shown->supported) children.push_back(entryOf(*ffi, radio));
    return SubmenuButton(*ffi, ffi->shell().translate(QStringLiteral("Resolution")), [children] { return children; });
}

void ResolutionsMenu::onChanged(std::optional<QString> value) {
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    const int display = ffi->ffiModel->pi->currentDisplay;
    if (display == -1) return;
    // Stored before the value is parsed, so "custom" is remembered by setGroupValue() even if the
    // fields are empty and no request follows.
    stateOf(*ffi).setLastResolutionGroupValue(ffi->id, display, value);
    if (!value) return;
    std::optional<int> width;
    std::optional<int> height;
    if (*value == QLatin1String("custom")) {
        width = parseInt(customWidth());
        height = parseInt(customHeight());
    } else {
        // "1920x1080" gives two parts, 1920 and 1080. Another number of parts leaves both sizes
        // unset, and the check below ends the call.
        const QStringList parts = value->split(QLatin1Char('x'));
        if (parts.size() == 2) {
            width = parseInt(parts[0]);
            height = parseInt(parts[1]);
        }
    }
    if (!width || !height) return;
    const std::optional<QRectF> rect = scaledRect(*ffi);
    // Nothing is sent if the display already has this size, compared after scaling and truncation
    // just as in setGroupValue().
    if (rect && *width == static_cast<int>(rect->width()) && *height == static_cast<int>(rect->height())) return;
    changeResolution(*width, *height);
}

void ResolutionsMenu::changeResolution(int width, int height) {
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    const int display = ffi->ffiModel->pi->currentDisplay;
    if (display == -1) return;
    // The lambda captures nothing and takes its state as parameters: those are copied into the
    // coroutine's frame, while captures would die with the lambda object when this function
    // returns.
    auto change = [](std::weak_ptr<model::FFI> weak, ScreenAdjustor* adjustor, std::weak_ptr<int> guard, int display,
                     int width, int height, utils::Timers* timers) -> QCoro::Task<> {
        auto ffi = weak.lock();
        if (!ffi) co_return;
        // The request is started while the session is held, and the strong reference is dropped
        // before waiting, so that the coroutine does not keep the session alive through the delay.
        auto sent = ffi->bridge().sessionChangeResolution(ffi->sessionId, display, width, height);
        ffi.reset();
        co_await sent;
        co_await utils::delay(kAdjustAfterChangeMs, *timers);
        ffi = model::Alive(weak).lock();
        // The adjustor is a raw pointer, so the menu's guard is tested before its first use and
        // again after the next wait.
        if (guard.expired() || !ffi) co_return;
        const std::optional<QRectF>& rect = ffi->ffiModel->rect;
        // The window is left alone if the display's rectangle does not have the requested size by
        // now, for instance because the peer did not carry out the change.
        if (!rect || static_cast<int>(rect->width()) != width || static_cast<int>(rect->height()) != height) co_return;
        ffi.reset();
        if (!co_await adjustor->isWindowCanBeAdjusted()) co_return;
        if (guard.expired()) co_return;
        co_await adjustor->doAdjustWindow();
    };
    utils::spawn(change(m_ffi, &m_adjustor, m_lifetime, display, width, height,
                        &common::ShellWindow::of(ffi->instance()).context().timers),
                 "change resolution");
}

}  // namespace quillmar::remote_toolbar
