#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/host/core/session/session_harness.h"

// The connection manager's side of a core, as its window meets it: the "cm" window's global
// stream, the cm operations through the bridge, and the fixture's simulated clients dialling in.
namespace quillmar::core::testing {

class CmTest : public SessionTest {
  protected:
    ~CmTest() override { m_stream.cancel(); }

    // A core of `fixture` with the connection manager's window stream open.
    void makeCm(const std::string& fixture) {
        make(fixture);
        m_stream = impl->startGlobalEventStream(QStringLiteral("cm")).listen([this](const QString& item) {
            m_events.push_back(nlohmann::json::parse(item.toStdString()));
        });
        settle();
    }
    void cmInit() {
        await(impl->cmInit());
        settle();
    }
    nlohmann::json clients() { return nlohmann::json::parse(await(impl->cmGetClientsState()).toStdString()); }
    // The events of the window's stream of that name, in order.
    std::vector<nlohmann::json> events(const std::string& name) {
        settle();
        std::vector<nlohmann::json> named;
        for (const auto& event : m_events)
            if (event.value("name", "") == name) named.push_back(event);
        return named;
    }
    // The client object of the event's "client" text.
    static nlohmann::json clientOf(const nlohmann::json& event) {
        return nlohmann::json::parse(event["client"].get<std::string>());
    }
    nlohmann::json client(const std::string& id) {
        settle();
        return control.clientState(id);
    }
    // What the client heard last (null before anything).
    nlohmann::json lastHeard(const std::string& id) {
        const nlohmann::json heard = client(id)["heard"];
        return heard.empty() ? nlohmann::json() : heard.back();
    }
    // Runs a simulated client's actions now; answers the control's error text (empty: none).
    std::string act(const std::string& id, const nlohmann::json& actions) {
        std::string error;
        try {
            control.clientAct(id, actions);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        settle();
        return error;
    }

  private:
    bridge::StreamSubscription m_stream;
    std::vector<nlohmann::json> m_events;
};

}  // namespace quillmar::core::testing
