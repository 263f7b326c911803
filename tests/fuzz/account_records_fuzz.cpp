// Feeds the peer-list decoder and the account payloads' decoders what the core and the account
// server may send: a peer list's text (an array of full-form records) or one payload object.
// Invariants: a failed decode is one of the two decode errors and nothing else; a record read
// back from its own full form writes the same form again; the custom form has six keys, or seven
// with "hash" last; a user's status writes -1, 0 or 1; a device that decoded becomes a peer or
// fails as a peer record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/common/vorns/vorns.h"
#include "ui/models/peer_model.h"

namespace {

using namespace quillmar;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "account_records_fuzz: %s\n", what);
    std::abort();
}

void checkPeer(const nlohmann::json& element) {
    model::Peer peer;
    try {
        peer = model::Peer::fromJson(element);
    } catch (const model::PeerRecordError&) {
        return;
    }
    const nlohmann::ordered_json full = peer.toJson();
    if (model::Peer::fromJson(full).toJson() != full) fail("the full form does not read back the same");
    if (peer.toCustomJson(false).size() != 6) fail("the custom form has not six keys");
    const nlohmann::ordered_json withHash = peer.toCustomJson(true);
    if (withHash.size() != 7 || withHash.items().begin().key() != "id" || std::prev(withHash.end()).key() != "hash")
        fail("the custom form with the hash is out of order");
}

template <class Record>
void decode(const nlohmann::json& json, void (*check)(const Record&)) {
    try {
        check(Record::fromJson(json));
    } catch (const vorns::PayloadError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    if (json.is_array()) {
        for (const auto& element : json) checkPeer(element);
        return 0;
    }
    checkPeer(json);
    decode<vorns::UserPayload>(json, [](const vorns::UserPayload& user) {
        const int status = user.toJson()["status"].get<int>();
        if (status < -1 || status > 1) fail("a user's status writes another value");
    });
    decode<vorns::PeerPayload>(json, [](const vorns::PeerPayload& device) {
        if (!device.info.is_object()) fail("a device's info is not an object");
        try {
            (void)device.toPeer();
        } catch (const model::PeerRecordError&) {
        }
    });
    decode<vorns::DeviceGroupPayload>(json, [](const vorns::DeviceGroupPayload&) {});
    decode<vorns::AbProfile>(json, [](const vorns::AbProfile& profile) {
        if (vorns::AbProfile::fromJson(nlohmann::json(profile.toJson())).toJson() != profile.toJson())
            fail("a profile does not read back the same");
    });
    decode<vorns::AbTag>(json, [](const vorns::AbTag& tag) {
        if (vorns::AbTag::fromJson(nlohmann::json(tag.toJson())).color != tag.color) fail("a tag's colour changed");
    });
    decode<vorns::LoginResponse>(json, [](const vorns::LoginResponse&) {});
    return 0;
}
