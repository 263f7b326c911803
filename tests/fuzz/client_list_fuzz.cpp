// Reads the fuzzer's bytes as the connection manager reads the core's client list
// (`cm_get_clients_state`'s text, as the bridge hands it over: UTF-8 made a QString) and as an
// event's one record ("add_connection", "update_voice_call_state"). Invariants: a record read
// holds exactly the values of its element's eighteen keys, writes them back in their order, and
// reads back from what it wrote into the same record; every element is either read or reported
// failed; a record that fails alone fails inside a list too.
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/models/client.h"

namespace {

using quillmar::model::Client;
using quillmar::model::ClientRecordError;

constexpr const char* kKeys[] = {"id",          "authorized",    "is_file_transfer",   "is_view_camera", "port_forward",
                                 "name",        "peer_id",       "keyboard",           "clipboard",      "audio",
                                 "file",        "restart",       "recording",          "block_input",    "disconnected",
                                 "from_switch", "in_voice_call", "incoming_voice_call"};

void check(bool holds) {
    if (!holds) std::abort();
}

// The record written by `client` holds the element's values key by key, in the fixed order.
void checkRecord(const Client& client, const nlohmann::json& element) {
    const nlohmann::ordered_json written = client.toJson();
    check(written.size() == std::size(kKeys));
    size_t i = 0;
    for (const auto& [key, value] : written.items()) {
        check(key == kKeys[i++]);
        check(nlohmann::json(value) == element.at(key));
    }
    const Client again = Client::fromJson(nlohmann::json(written));
    check(again.toJson() == written);
    check(again.type() == client.type());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const nlohmann::json parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);

    try {
        const quillmar::model::ClientList list = quillmar::model::readClientList(text);
        check(parsed.is_array());
        check(list.clients.size() + list.failures.size() == parsed.size());
        size_t read = 0;
        for (const nlohmann::json& element : parsed) {
            try {
                const Client alone = Client::fromJson(element);
                check(read < list.clients.size());
                checkRecord(list.clients[read], element);
                check(list.clients[read].toJson() == alone.toJson());
                ++read;
            } catch (const ClientRecordError&) {
            }
        }
        check(read == list.clients.size());
    } catch (const ClientRecordError&) {
        // Only a text that is no JSON array fails as a whole: the list is kept as it was.
        check(!parsed.is_array());
    }

    try {
        const Client client = Client::fromJsonText(text);
        checkRecord(client, parsed);
    } catch (const ClientRecordError&) {
    }
    return 0;
}
