/*
 * Plays the service's end of the core's link in memory. send() first applies the simulated faults
 * and the gate, then turns the message into JSON, records it, lets handle() read or change the
 * maps, and converts the answer back. The gate has a mutex of its own, so tests can still lock the
 * state and read it while messages wait there. A message stopped by a fault is never recorded in
 * received.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/net/proxy_settings.h"
#include "host/core/state/service/service_link.h"
#include "tests/host/core/state/service_message_json.h"

namespace quillmar::core::testing {

// A service for unit tests of the core: answers the IPC messages the core sends ({"t", "c"})
// from a few maps, as the service's dispatcher does (an Options map replaces the whole map, a
// Config set has no reply, an unknown Config name reads as null). `down` makes every message
// fail at once (nobody listens); `stalled` makes it wait out its time-out.
class FakeService : public state::ServiceLink {
  public:
    vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data& data, bool expectReply,
                                                       std::chrono::milliseconds timeout) override {
        // Tested before down, so with both set a message still waits out its time-out. No lock is
        // held while sleeping, so other senders are not blocked.
        if (stalled) {
            std::this_thread::sleep_for(timeout);
            return vorn_common::Error{vorn_common::ErrorKind::TimedOut, "the fake service stalls"};
        }
        if (down) return vorn_common::Error{vorn_common::ErrorKind::ConnectionRefused, "the fake service is down"};
        {
            // The block ends before the state is locked, so the gate's mutex is never held
            // together with the other one. A message that waited here is handled even if down was
            // set meanwhile.
            std::unique_lock gate(m_gateMutex);
            m_gate.wait(gate, [this] { return !m_held; });
        }
        // From here on messages are handled one at a time, and handle() relies on this lock.
        std::lock_guard lock(mutex);
        const nlohmann::json message = messageJson(data);
        received.push_back(message);
        auto reply = handle(message);
        // Success without a payload, even if handle() made an answer; the message has had its
        // effect by now.
        if (!expectReply) return std::optional<ipc::Data>();
        // A message that has no answer fails at once for a sender that wants one, without waiting
        // for the time-out.
        if (!reply) return vorn_common::Error{vorn_common::ErrorKind::TimedOut, "no reply"};
        auto answer = messageOfJson(*reply);
        if (!answer) return answer.error();
        return std::optional<ipc::Data>(std::move(*answer));
    }

    // While held, messages wait (as a busy service's do) until release().
    void hold() {
        std::lock_guard lock(m_gateMutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_gateMutex);
            m_held = false;
        }
        // Several threads may be waiting at the gate, so all are woken.
        m_gate.notify_all();
    }

    // What the tests set and read, under `mutex`.
    std::mutex mutex;
    // A read of Options answers this whole map, and a write replaces it.
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> config{{"id", "123456789"},
                                              {"temporary-password", "tmp111"},
                                              {"permanent-password", ""},
                                              {"unlock-pin", ""},
                                              {"fingerprint", "01ab cdef"},
                                              {"trusted-devices", ""},
                                              {"hide_cm", "false"}};
    std::optional<state::ProxySettings> socks;
    std::vector<std::vector<uint8_t>> removedHwids;
    bool clearedTrustedDevices = false;
    int64_t mouseMoveTime = 1700000000123, clickTime = 1700000000456, videoConnCount = 2;
    // Counts the changes and numbers the passwords made by them.
    int temporaryPasswordChanges = 0;
    std::vector<nlohmann::json> received;
    // These two are atomic because send() reads them before it takes any lock, so a test can
    // switch them at any time.
    std::atomic<bool> down{false};
    std::atomic<bool> stalled{false};

  private:
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_held = false;

    // Called with mutex held. An empty result means that the message has no reply, which also
    // covers a tag that is not known here.
    std::optional<nlohmann::json> handle(const nlohmann::json& message) {
        using nlohmann::json;
        std::string tag = message.value("t", "");
        // A missing "c" and a null one are treated alike; for Options and Socks both mean a read.
        json payload = message.contains("c") ? message["c"] : json();
        if (tag == "Options") {
            if (payload.is_null()) return json{{"t", "Options"}, {"c", options}};
            // Cleared first so that keys absent from the message disappear: with a and b stored, a
            // message holding only a leaves only a.
            options.clear();
            for (const auto& [k, v] : payload.items()) options[k] = v.get<std::string>();
            // Unlike the other writes, this one is answered, with a null payload.
            return json{{"t", "Options"}, {"c", nullptr}};
        }
        if (tag == "Config") {
            // The payload is a pair of name and value, and a null value makes it a read.
            std::string name = payload[0];
            if (payload[1].is_null()) {
                auto it = config.find(name);
                return json{{"t", "Config"}, {"c", {name, it == config.end() ? json() : json(it->second)}}};
            }
            // The value sent is ignored here and a new password is made: the first change gives
            // "tmp1", the second "tmp2", both different from the initial "tmp111".
            if (name == "temporary-password")
                config[name] = "tmp" + std::to_string(++temporaryPasswordChanges);
            else
                config[name] = payload[1].get<std::string>();
            return std::nullopt;
        }
        if (tag == "Socks") {
            if (payload.is_null())
                return json{{"t", "Socks"},
                            {"c", socks ? json{{"proxy", socks->address}, {"username", socks->username},
                                               {"password", socks->password}}
                                        : json()}};
            std::string proxy = payload.value("proxy", "");
            // An empty address removes the proxy, after which a read answers null.
            socks = proxy.empty() ? std::nullopt
                                  : std::optional(state::ProxySettings{proxy, payload.value("username", ""),
                                                                       payload.value("password", "")});
            return std::nullopt;
        }
        if (tag == "RemoveTrustedDevices") {
            // Each id arrives as an array of byte values; they are added to those of earlier
            // messages.
            for (const auto& hwid : payload) removedHwids.push_back(hwid.get<std::vector<uint8_t>>());
            return std::nullopt;
        }
        if (tag == "ClearTrustedDevices") {
            clearedTrustedDevices = true;
            return std::nullopt;
        }
        if (tag == "MouseMoveTime") return json{{"t", tag}, {"c", mouseMoveTime}};
        if (tag == "ClickTime") return json{{"t", tag}, {"c", clickTime}};
        if (tag == "VideoConnCount") return json{{"t", tag}, {"c", videoConnCount}};
        return std::nullopt;
    }
};

}  // namespace quillmar::core::testing
