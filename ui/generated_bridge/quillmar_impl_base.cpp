/*
 * Implements the parts of the bridge that need no template: the claim of one bridge per window,
 * the unwrapping of synchronous results and the decoders from wire values to typed ones.
 * Construction claims the window, then gives the core the function that posts replies to ports. A
 * decoder that meets a wrong type throws WireTypeError; syncResult() turns that into an abort
 * error, while openReply() fails the future with it.
 */
#include "ui/generated_bridge/quillmar_impl_base.h"

#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace quillmar::bridge {
namespace {

// A local static is built on first use, so it is ready even for a bridge created during static
// initialization.
std::mutex& slotMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read and changed only while slotMutex() is held.
std::unordered_set<int64_t>& windowsWithBridge() {
    static std::unordered_set<int64_t> windows;
    return windows;
}

[[noreturn]] void typeError(const char* expected, const WireValue& value) {
    throw WireTypeError(QStringLiteral("type '%1' is not a subtype of type '%2'")
                            .arg(value.typeName(), QString::fromLatin1(expected))
                            .toStdString());
}

}  // namespace

QuillmarImplBase::WindowSlot::WindowSlot(int64_t windowId) : m_windowId(windowId) {
    std::lock_guard lock(slotMutex());
    // When the insert finds the window already present, the constructor throws and this object's
    // destructor never runs, so the first bridge keeps its claim.
    if (!windowsWithBridge().insert(windowId).second)
        throw std::runtime_error("a bridge already exists for window " + std::to_string(windowId));
}

QuillmarImplBase::WindowSlot::~WindowSlot() {
    std::lock_guard lock(slotMutex());
    windowsWithBridge().erase(m_windowId);
}

// m_slot is initialized before m_platform, following their declaration order. A second bridge for
// the window therefore fails before it builds a platform or reaches the core.
QuillmarImplBase::QuillmarImplBase(SymbolLookup library, int64_t windowId)
    : m_windowId(windowId),
      m_slot(windowId),
      m_platform(std::make_shared<QuillmarPlatform<QuillmarWire>>(QuillmarWire(std::move(library)))) {
    m_platform->wire().store_quillmar_post_fn(&PortRegistry::postFunction);
}

QuillmarImplBase::~QuillmarImplBase() = default;

std::exception_ptr QuillmarImplBase::closedBeforeAnswer() {
    return std::make_exception_ptr(
        BridgeError(BridgeError::kClosedCode, QStringLiteral("the window closed before the core answered")));
}

WireValue QuillmarImplBase::syncPayload(const WireValue& value) {
    if (!value.isList() || value.toList().size() != 2)
        throw WireTypeError("malformed synchronous result: " + value.toDisplayString().toStdString());
    const auto& list = value.toList();
    // Anything but a true flag counts as failure. The payload must then be text, otherwise the
    // decoder's WireTypeError is thrown instead.
    if (!list[1].isBool() || !list[1].toBool())
        throw BridgeError(BridgeError::kSyncErrorCode, _wire2api_String(list[0]));
    return list[0];
}

// Accepts a payload of any type, since there is no result to read.
void QuillmarImplBase::_wire2api_unit(const WireValue&) {}

QString QuillmarImplBase::_wire2api_String(const WireValue& value) {
    if (!value.isText()) typeError("String", value);
    return value.toText();
}

std::optional<QString> QuillmarImplBase::_wire2api_opt_String(const WireValue& value) {
    if (value.isNull()) return std::nullopt;
    return _wire2api_String(value);
}

bool QuillmarImplBase::_wire2api_bool(const WireValue& value) {
    if (!value.isBool()) typeError("bool", value);
    return value.toBool();
}

std::optional<bool> QuillmarImplBase::_wire2api_opt_box_autoadd_bool(const WireValue& value) {
    if (value.isNull()) return std::nullopt;
    return _wire2api_bool(value);
}

int32_t QuillmarImplBase::_wire2api_i32(const WireValue& value) {
    // The range is checked on the 64-bit value before the cast: 2147483648 is refused instead of
    // turning into a negative number.
    if (!value.isInt() || value.toInt() < std::numeric_limits<int32_t>::min() ||
        value.toInt() > std::numeric_limits<int32_t>::max())
        typeError("int", value);
    return static_cast<int32_t>(value.toInt());
}

std::optional<int32_t> QuillmarImplBase::_wire2api_opt_box_autoadd_i32(const WireValue& value) {
    if (value.isNull()) return std::nullopt;
    return _wire2api_i32(value);
}

int64_t QuillmarImplBase::_wire2api_i64(const WireValue& value) {
    if (!value.isInt()) typeError("int", value);
    return value.toInt();
}

uint64_t QuillmarImplBase::_wire2api_usize(const WireValue& value) {
    // A negative value is refused because the cast would make -1 into 18446744073709551615.
    if (!value.isInt() || value.toInt() < 0) typeError("int", value);
    return static_cast<uint64_t>(value.toInt());
}

double QuillmarImplBase::_wire2api_f64(const WireValue& value) {
    if (!value.isDouble()) typeError("double", value);
    return value.toDouble();
}

QStringList QuillmarImplBase::_wire2api_StringList(const WireValue& value) {
    if (!value.isList()) typeError("List<String>", value);
    QStringList texts;
    // One item that is not text fails the whole list.
    for (const auto& item : value.toList()) texts << _wire2api_String(item);
    return texts;
}

std::optional<QList<qint32>> QuillmarImplBase::_wire2api_opt_int_32_list(const WireValue& value) {
    if (value.isNull()) return std::nullopt;
    // Two forms are accepted: a packed list is copied as it is, while a general list is decoded
    // item by item with the range check of _wire2api_i32().
    if (value.isInt32List()) {
        const auto& items = value.toInt32List();
        return QList<qint32>(items.begin(), items.end());
    }
    if (!value.isList()) typeError("Int32List", value);
    QList<qint32> items;
    for (const auto& item : value.toList()) items << _wire2api_i32(item);
    return items;
}

EventToUI QuillmarImplBase::_wire2api_event_to_ui(const WireValue& value) {
    if (!value.isList() || value.toList().empty()) typeError("List", value);
    const auto& list = value.toList();
    const auto& tag = list[0];
    // Checks the index so that an item that is too short throws instead of reading past the end.
    // Surplus members are ignored.
    auto member = [&](size_t index) -> const WireValue& {
        if (index >= list.size()) throw WireTypeError("missing member of a session item");
        return list[index];
    };
    if (tag.isInt()) {
        switch (tag.toInt()) {
            case 0:
                return EventToUI::event(_wire2api_String(member(1)));
            case 1:
                return EventToUI::rgba(_wire2api_i64(member(1)));
            case 2:
                return EventToUI::texture(_wire2api_i64(member(1)), _wire2api_bool(member(2)));
            default:
                break;
        }
    }
    // Reached when the tag is not an integer or is outside 0 to 2.
    throw WireTypeError("unreachable");
}

}  // namespace quillmar::bridge
