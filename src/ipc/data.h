/*
 * Builds the message type in three layers. A plain struct holds the values, its `RecordInfo` lists
 * for the codec which JSON key goes with which member, and a `Tagged` alias binds a variant name
 * to a payload kind; `Data` then gathers the aliases into one `std::variant`. Payloads that need
 * no struct name their kind directly, such as `Text` or `Optional<...>`. The codec and the
 * dispatcher both work from these types, so a new message needs its alias, its place in `Data` and
 * a new count in the assertion.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/ipc/fs_message.h"
#include "src/ipc/input_messages.h"
#include "src/ipc/privacy_mode_state.h"
#include "src/ipc/record_kinds.h"
#include "src/ipc/tagged.h"

// `Data`, the one message type of the service's IPC socket: 49 variants, each request and each
// reply one value, carried as the JSON text of one tagged message per frame.
namespace quillmar::ipc {

// The defaulted comparison covers all members, so two values are equal only when every field
// matches. A member added here joins the comparison by itself, but the field list in
// `RecordInfo<Login>` is separate and has to name it too.
struct Login {
    int32_t id = 0;
    bool is_file_transfer = false;
    bool is_view_camera = false;
    std::string peer_id;
    std::string name;
    bool authorized = false;
    std::string port_forward;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool file_transfer_enabled = false;
    bool restart = false;
    bool recording = false;
    bool block_input = false;
    bool from_switch = false;
    bool operator==(const Login&) const = default;
};
// Each entry joins a JSON key, a payload kind and a member pointer, and the kind has to fit the
// member's type: `Int<int32_t>` for `id`, `Text` for the strings, `Bool` for the flags. The keys
// are literals, so renaming a C++ member does not change the key. The entries follow the order of
// the struct's members.
template <>
struct RecordInfo<Login> {
    static constexpr std::string_view name = "Login";
    using fields =
        FieldList<Field<"id", Int<int32_t>, &Login::id>, Field<"is_file_transfer", Bool, &Login::is_file_transfer>,
                  Field<"is_view_camera", Bool, &Login::is_view_camera>, Field<"peer_id", Text, &Login::peer_id>,
                  Field<"name", Text, &Login::name>, Field<"authorized", Bool, &Login::authorized>,
                  Field<"port_forward", Text, &Login::port_forward>, Field<"keyboard", Bool, &Login::keyboard>,
                  Field<"clipboard", Bool, &Login::clipboard>, Field<"audio", Bool, &Login::audio>,
                  Field<"file", Bool, &Login::file>,
                  Field<"file_transfer_enabled", Bool, &Login::file_transfer_enabled>,
                  Field<"restart", Bool, &Login::restart>, Field<"recording", Bool, &Login::recording>,
                  Field<"block_input", Bool, &Login::block_input>, Field<"from_switch", Bool, &Login::from_switch>>;
};

// Although it holds a single text, this is coded as a record with a named field, unlike `CmErr` or
// `Theme`, whose payload is the bare text.
struct ChatMessageRecord {
    std::string text;
    bool operator==(const ChatMessageRecord&) const = default;
};
// The key `text` belongs to the message format; taking this record away for a plain `Text` payload
// would change the shape that the peer has to send.
template <>
struct RecordInfo<ChatMessageRecord> {
    // The text name lacks the `Record` ending of the C++ type and equals the tag in
    // `data::ChatMessage`. Both are literals, so renaming the struct leaves them as they are.
    static constexpr std::string_view name = "ChatMessage";
    using fields = FieldList<Field<"text", Text, &ChatMessageRecord::text>>;
};

// A name with its new state. The dispatcher has no case for it, so the message gets neither an
// action nor a reply there.
struct SwitchPermissionRecord {
    std::string name;
    bool enabled = false;
    bool operator==(const SwitchPermissionRecord&) const = default;
};
// Two different kinds in one record: `name` is coded as text and `enabled` as a boolean, matching
// the member types above.
template <>
struct RecordInfo<SwitchPermissionRecord> {
    static constexpr std::string_view name = "SwitchPermission";
    using fields = FieldList<Field<"name", Text, &SwitchPermissionRecord::name>,
                             Field<"enabled", Bool, &SwitchPermissionRecord::enabled>>;
};

// The variants, in declaration order: the position is the variant's index.
namespace data {
using Login = Tagged<"Login", Record<ipc::Login>>;
using ChatMessage = Tagged<"ChatMessage", Record<ChatMessageRecord>>;
using SwitchPermission = Tagged<"SwitchPermission", Record<SwitchPermissionRecord>>;
using SystemInfo = Tagged<"SystemInfo", Optional<Text>>;
using ClickTime = Tagged<"ClickTime", Int<int64_t>>;
using MouseMoveTime = Tagged<"MouseMoveTime", Int<int64_t>>;
using Authorize = Tagged<"Authorize", Unit>;
using Close = Tagged<"Close", Unit>;
using UserSid = Tagged<"UserSid", Optional<Int<uint32_t>>>;
using OnlineStatus = Tagged<"OnlineStatus", Optional<Pair<Int<int64_t>, Bool>>>;
using Config = Tagged<"Config", Pair<Text, Optional<Text>>>;
using Options = Tagged<"Options", Optional<StringMap>>;
using NatType = Tagged<"NatType", Optional<Int<int32_t>>>;
using ConfirmedKey = Tagged<"ConfirmedKey", Optional<Pair<Bytes, Bytes>>>;
using RawMessage = Tagged<"RawMessage", Bytes>;
using Socks = Tagged<"Socks", Optional<SocksKind>>;
using FS = Tagged<"FS", Nested<ipc::FS>>;
using Test = Tagged<"Test", Unit>;
using SyncConfig = Tagged<"SyncConfig", Optional<ConfigPairKind>>;
using ClipboardFileEnabled = Tagged<"ClipboardFileEnabled", Bool>;
using PrivacyModeState = Tagged<"PrivacyModeState", Triple<Int<int32_t>, PrivacyModeStateKind, Text>>;
using TestRendezvousServer = Tagged<"TestRendezvousServer", Unit>;
using Keyboard = Tagged<"Keyboard", Nested<DataKeyboard>>;
using KeyboardResponse = Tagged<"KeyboardResponse", Nested<DataKeyboardResponse>>;
using Mouse = Tagged<"Mouse", Nested<DataMouse>>;
using Control = Tagged<"Control", Nested<DataControl>>;
using Theme = Tagged<"Theme", Text>;
using Language = Tagged<"Language", Text>;
using Empty = Tagged<"Empty", Unit>;
using Disconnected = Tagged<"Disconnected", Unit>;
using DataPortableService = Tagged<"DataPortableService", Nested<ipc::DataPortableService>>;
using SwitchSidesRequest = Tagged<"SwitchSidesRequest", Text>;
using SwitchSidesBack = Tagged<"SwitchSidesBack", Unit>;
using UrlLink = Tagged<"UrlLink", Text>;
using VoiceCallIncoming = Tagged<"VoiceCallIncoming", Unit>;
using StartVoiceCall = Tagged<"StartVoiceCall", Unit>;
using VoiceCallResponse = Tagged<"VoiceCallResponse", Bool>;
using CloseVoiceCall = Tagged<"CloseVoiceCall", Text>;
using FileTransferLog = Tagged<"FileTransferLog", Pair<Text, Text>>;
using CmErr = Tagged<"CmErr", Text>;
using CheckHwcodec = Tagged<"CheckHwcodec", Unit>;
using VideoConnCount = Tagged<"VideoConnCount", Optional<Int<uint64_t>>>;
using WaylandScreencastRestoreToken = Tagged<"WaylandScreencastRestoreToken", Pair<Text, Text>>;
using HwCodecConfig = Tagged<"HwCodecConfig", Optional<Text>>;
using RemoveTrustedDevices = Tagged<"RemoveTrustedDevices", List<Buffer>>;
using ClearTrustedDevices = Tagged<"ClearTrustedDevices", Unit>;
using InstallOption = Tagged<"InstallOption", Optional<Pair<Text, Text>>>;
using ControllingSessionCount = Tagged<"ControllingSessionCount", Int<uint64_t>>;
using SocksWs = Tagged<"SocksWs", Optional<Pair<Optional<SocksKind>, Text>>>;
}  // namespace data

using Data = std::variant<data::Login, data::ChatMessage, data::SwitchPermission, data::SystemInfo, data::ClickTime,
                          data::MouseMoveTime, data::Authorize, data::Close, data::UserSid, data::OnlineStatus,
                          data::Config, data::Options, data::NatType, data::ConfirmedKey, data::RawMessage, data::Socks,
                          data::FS, data::Test, data::SyncConfig, data::ClipboardFileEnabled, data::PrivacyModeState,
                          data::TestRendezvousServer, data::Keyboard, data::KeyboardResponse, data::Mouse,
                          data::Control, data::Theme, data::Language, data::Empty, data::Disconnected,
                          data::DataPortableService, data::SwitchSidesRequest, data::SwitchSidesBack, data::UrlLink,
                          data::VoiceCallIncoming, data::StartVoiceCall, data::VoiceCallResponse, data::CloseVoiceCall,
                          data::FileTransferLog, data::CmErr, data::CheckHwcodec, data::VideoConnCount,
                          data::WaylandScreencastRestoreToken, data::HwCodecConfig, data::RemoveTrustedDevices,
                          data::ClearTrustedDevices, data::InstallOption, data::ControllingSessionCount, data::SocksWs>;
// Catches an alternative added or dropped by mistake, but sees only the count. Swapping two
// entries still gives 49 while changing their indexes: `Login` is 0, `ChatMessage` is 1 and
// `SocksWs`, the last, is 48.
static_assert(std::variant_size_v<Data> == 49);
// Names the variant as a whole, apart from the names of its alternatives. The specialization has
// to stand before the first use of `tagged_type_name<Data>`, and `inline` lets several source
// files include this header.
template <>
inline constexpr std::string_view tagged_type_name<Data> = "Data";

// The 49 variant names in index order.
inline constexpr const auto& data_variant_names = variant_names<Data>;

// The complete JSON text of one message: "t" first, no whitespace. Cannot fail.
std::string data_to_json(const Data& message);
// Reads the complete text of one frame as exactly one message; whitespace may surround it.
Result<Data> data_from_json(std::string_view text);
// The index of the variant named exactly `name`; any other text is an error listing all names.
Result<size_t> data_variant_from_name(std::string_view name);

}  // namespace quillmar::ipc
