#include "platform/input/key_translator.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>

#if QUILLMAR_HAVE_XCB_XKB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
// The extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cstdlib>
#include <cstring>
#endif

namespace quillmar::platform::input {

namespace {

// The X11 keycodes are the kernel's key codes plus 8.
constexpr uint32_t kX11KeycodeOffset = 8;

// X keysyms that tell the two sides of a modifier apart.
KeySide sideOf(uint32_t keysym, uint32_t usage) {
    switch (keysym) {
        case 0xffe2:  // Shift_R
        case 0xffe4:  // Control_R
        case 0xffe8:  // Meta_R
        case 0xffea:  // Alt_R
        case 0xffec:  // Super_R
        case 0xffee:  // Hyper_R
        case 0xfe03:  // ISO_Level3_Shift, the right Alt of layouts with a third level
            return KeySide::right;
        case 0xffe1:  // Shift_L
        case 0xffe3:  // Control_L
        case 0xffe7:  // Meta_L
        case 0xffe9:  // Alt_L
        case 0xffeb:  // Super_L
        case 0xffed:  // Hyper_L
            return KeySide::left;
        default:
            break;
    }
    // No keysym that says: the key's position does (the right modifiers are 0xE4 to 0xE7).
    const bool rightModifier =
        hidPage(usage) == kHidKeyboardPage && (usage & 0xFFFF) >= 0xE4 && (usage & 0xFFFF) <= 0xE7;
    return rightModifier ? KeySide::right : KeySide::left;
}

// Control characters are not text a key types (Qt gives "\r" for Enter, "\x03" for Ctrl+C).
std::optional<QString> typedText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return std::nullopt;
    return text;
}

#if QUILLMAR_HAVE_XCB_XKB
// The X server's lock indicators, read through the keyboard extension on Qt's own connection.
class XkbLockStates final : public LockStateSource {
  public:
    // None when the application does not run on X11 or the server lacks the extension.
    static std::unique_ptr<XkbLockStates> open() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return nullptr;
        auto* use = xcb_xkb_use_extension_reply(
            connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        if (!supported) return nullptr;
        std::array<xcb_intern_atom_cookie_t, 3> cookies;
        const char* names[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
        for (size_t i = 0; i < cookies.size(); ++i)
            cookies[i] = xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(names[i])), names[i]);
        auto source = std::unique_ptr<XkbLockStates>(new XkbLockStates(connection));
        for (size_t i = 0; i < cookies.size(); ++i) {
            auto* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            source->m_indicators[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        return source;
    }

    // One round trip to the server for the three indicators; an indicator the server does not
    // have, or a failed request, reads as the last answer.
    LockStates current() override {
        std::array<xcb_xkb_get_named_indicator_cookie_t, 3> cookies{};
        for (size_t i = 0; i < cookies.size(); ++i)
            if (m_indicators[i] != XCB_ATOM_NONE)
                cookies[i] =
                    xcb_xkb_get_named_indicator(m_connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                                XCB_XKB_ID_DFLT_XI_ID, m_indicators[i]);
        bool* states[] = {&m_last.capsLock, &m_last.numLock, &m_last.scrollLock};
        for (size_t i = 0; i < cookies.size(); ++i) {
            if (m_indicators[i] == XCB_ATOM_NONE) continue;
            auto* reply = xcb_xkb_get_named_indicator_reply(m_connection, cookies[i], nullptr);
            if (reply && reply->found) *states[i] = reply->on != 0;
            std::free(reply);
        }
        return m_last;
    }
    void observe(const KeyEventData&) override {}

  private:
    explicit XkbLockStates(xcb_connection_t* connection) : m_connection(connection) {}

    xcb_connection_t* m_connection;
    std::array<xcb_atom_t, 3> m_indicators{};
    LockStates m_last;
};
#endif

std::unique_ptr<LockStateSource> makeProcessSource() {
#if QUILLMAR_HAVE_XCB_XKB
    if (auto xkb = XkbLockStates::open()) return xkb;
#endif
    return std::make_unique<TrackedLockStates>();
}

LockStateSource* g_installed = nullptr;

}  // namespace

LockStateSource& LockStateSource::process() {
    if (g_installed) return *g_installed;
    static const std::unique_ptr<LockStateSource> source = makeProcessSource();
    return *source;
}

LockStateSource* LockStateSource::install(LockStateSource* source) {
    LockStateSource* previous = g_installed;
    g_installed = source;
    return previous;
}

void TrackedLockStates::observe(const KeyEventData& event) {
    if (event.type != KeyEventType::down) return;
    if (event.logicalKey.is(NamedKey::capsLock)) m_states.capsLock = !m_states.capsLock;
    if (event.logicalKey.is(NamedKey::numLock)) m_states.numLock = !m_states.numLock;
    if (event.logicalKey.is(NamedKey::scrollLock)) m_states.scrollLock = !m_states.scrollLock;
}

std::optional<KeyEventData> KeyTranslator::translate(const QKeyEvent& event) const {
    KeyEventData data;
    if (event.type() == QEvent::KeyPress) {
        data.type = event.isAutoRepeat() ? KeyEventType::repeat : KeyEventType::down;
    } else if (event.type() == QEvent::KeyRelease) {
        if (event.isAutoRepeat()) return std::nullopt;
        data.type = KeyEventType::up;
    } else {
        return std::nullopt;
    }
    const uint32_t keycode = event.nativeScanCode();
    const uint32_t keysym = event.nativeVirtualKey();
    data.physicalKey = hidUsageFromX11Keycode(keycode);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    data.logicalKey =
        LogicalKey::fromQt(event.key(), modifiers.testFlag(Qt::KeypadModifier), sideOf(keysym, data.physicalKey));
    data.character = typedText(event.text());
    data.timeStampMs = static_cast<int64_t>(event.timestamp());
    data.altPressed = modifiers.testFlag(Qt::AltModifier);
    data.controlPressed = modifiers.testFlag(Qt::ControlModifier);
    data.shiftPressed = modifiers.testFlag(Qt::ShiftModifier);
    data.metaPressed = modifiers.testFlag(Qt::MetaModifier);
    data.raw = RawKeyData{.platform = QStringLiteral("Linux"), .keyCode = keysym, .scanCode = keycode};
    m_locks->observe(data);
    data.locks = m_locks->current();
    return data;
}

uint32_t KeyTranslator::hidUsageFromX11Keycode(uint32_t keycode) {
    if (keycode < kX11KeycodeOffset) return 0;
    return hidUsageFromEvdev(keycode - kX11KeycodeOffset);
}

}  // namespace quillmar::platform::input
