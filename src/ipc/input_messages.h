/*
 * Defines five small variants that `Data` nests, each under its own tag, so every one of these
 * messages has an outer tag for the group and an inner tag for the action. The aliases sit in one
 * namespace per group because names recur: `GetKeyState` carries a key in `keyboard` but a boolean
 * in `keyboard_response`, and `Mouse` exists both here and in `Data`. Each variant also gets a
 * `tagged_type_name` of its own.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "src/ipc/key_json.h"
#include "src/ipc/tagged.h"

// The keyboard, mouse, control and portable-service messages that travel inside `Data`. The
// service decodes them strictly and acts on none of them.
namespace quillmar::ipc {

namespace keyboard {
using Sequence = Tagged<"Sequence", Text>;
using KeyDown = Tagged<"KeyDown", KeyKind>;
using KeyUp = Tagged<"KeyUp", KeyKind>;
using KeyClick = Tagged<"KeyClick", KeyKind>;
using GetKeyState = Tagged<"GetKeyState", KeyKind>;
}  // namespace keyboard
using DataKeyboard =
    std::variant<keyboard::Sequence, keyboard::KeyDown, keyboard::KeyUp, keyboard::KeyClick, keyboard::GetKeyState>;
template <>
inline constexpr std::string_view tagged_type_name<DataKeyboard> = "DataKeyboard";

namespace keyboard_response {
using GetKeyState = Tagged<"GetKeyState", Bool>;
}
using DataKeyboardResponse = std::variant<keyboard_response::GetKeyState>;
// The variant has a single alternative but is still a variant, so its message keeps the inner tag
// and is coded like the other groups.
template <>
inline constexpr std::string_view tagged_type_name<DataKeyboardResponse> = "DataKeyboardResponse";

using I32 = Int<int32_t>;

namespace mouse {
using MoveTo = Tagged<"MoveTo", Pair<I32, I32>>;
using MoveRelative = Tagged<"MoveRelative", Pair<I32, I32>>;
using Down = Tagged<"Down", MouseButtonKind>;
using Up = Tagged<"Up", MouseButtonKind>;
using Click = Tagged<"Click", MouseButtonKind>;
using ScrollX = Tagged<"ScrollX", I32>;
using ScrollY = Tagged<"ScrollY", I32>;
using Refresh = Tagged<"Refresh", Unit>;
}  // namespace mouse
using DataMouse = std::variant<mouse::MoveTo, mouse::MoveRelative, mouse::Down, mouse::Up, mouse::Click, mouse::ScrollX,
                               mouse::ScrollY, mouse::Refresh>;
template <>
inline constexpr std::string_view tagged_type_name<DataMouse> = "DataMouse";

// Two ranges, one for each axis, as signed numbers, so negative coordinates fit. Nothing in the
// type makes a minimum smaller than its maximum.
struct Resolution {
    int32_t minx = 0;
    int32_t maxx = 0;
    int32_t miny = 0;
    int32_t maxy = 0;
    bool operator==(const Resolution&) const = default;
};
// The fields go minimum then maximum, first for x and then for y. All four share one kind, so a
// mixed-up member pointer would compile.
template <>
struct RecordInfo<Resolution> {
    static constexpr std::string_view name = "Resolution";
    using fields = FieldList<Field<"minx", I32, &Resolution::minx>, Field<"maxx", I32, &Resolution::maxx>,
                             Field<"miny", I32, &Resolution::miny>, Field<"maxy", I32, &Resolution::maxy>>;
};

namespace control {
using Resolution = Tagged<"Resolution", Record<ipc::Resolution>>;
}
using DataControl = std::variant<control::Resolution>;
// Another variant with one alternative. Its alias writes `ipc::Resolution` to name the struct,
// since the alias itself is called `Resolution` too.
template <>
inline constexpr std::string_view tagged_type_name<DataControl> = "DataControl";

namespace portable {
using Ping = Tagged<"Ping", Unit>;
using Pong = Tagged<"Pong", Unit>;
using ConnCount = Tagged<"ConnCount", Optional<Int<uint64_t>>>;
using Mouse = Tagged<"Mouse", Pair<Bytes, I32>>;
using Pointer = Tagged<"Pointer", Pair<Bytes, I32>>;
using Key = Tagged<"Key", Bytes>;
using RequestStart = Tagged<"RequestStart", Unit>;
using WillClose = Tagged<"WillClose", Unit>;
using CmShowElevation = Tagged<"CmShowElevation", Bool>;
}  // namespace portable
using DataPortableService =
    std::variant<portable::Ping, portable::Pong, portable::ConnCount, portable::Mouse, portable::Pointer, portable::Key,
                 portable::RequestStart, portable::WillClose, portable::CmShowElevation>;
// `ConnCount` in this group has an optional payload, so it can be sent with or without a number.
template <>
inline constexpr std::string_view tagged_type_name<DataPortableService> = "DataPortableService";

}  // namespace quillmar::ipc
