#include "host/core/peer/sim_client.h"

#include <future>

#include "host/core/runtime/overloaded.h"

namespace quillmar::core::peer {

using nlohmann::json;

SimClient::SimClient(std::string id, state::ClientFixture fixture, Clock& clock)
    : m_id(std::move(id)), m_fixture(std::move(fixture)), m_loop(clock, "client " + m_id) {}

SimClient::~SimClient() {
    m_loop.stop();
    if (m_conn) m_conn->close();
}

std::string SimClient::connect(const std::shared_ptr<IncomingAcceptor>& acceptor) {
    std::promise<std::string> answer;
    m_loop.post([&] {
        if (m_conn && !m_conn->closed()) return answer.set_value("the client " + m_id + " is connected already");
        m_conn = std::make_shared<IncomingConnection>(
            std::weak_ptr<IncomingAcceptor>(acceptor),
            incoming::Hello{.clientId = m_id, .name = m_fixture.name, .platform = m_fixture.platform});
        m_endedBy.clear();
        m_heard.clear();
        // What the acceptor says arrives on its thread and is kept on the client's.
        m_conn->setListener(
            [this](IncomingEvent&& event) {
                m_loop.post(
                    [this, shared = std::make_shared<IncomingEvent>(std::move(event))] { heard(std::move(*shared)); });
            },
            [this, conn = std::weak_ptr(m_conn)] {
                m_loop.post([this, conn] {
                    if (conn.lock() == m_conn) m_endedBy = "acceptor";
                });
            });
        acceptor->accepted(m_conn);
        m_conn->request(incoming::Login{m_fixture.password});
        answer.set_value("");
    });
    return answer.get_future().get();
}

void SimClient::close() {
    std::promise<void> done;
    m_loop.post([&] {
        if (m_conn && !m_conn->closed()) {
            m_conn->close();
            m_endedBy = "client";
        }
        done.set_value();
    });
    done.get_future().get();
}

void SimClient::heard(IncomingEvent&& event) {
    std::visit(
        Overloaded{
            [&](incoming::LoginAnswer& e) {
                m_heard.push_back({{"event", "login"}, {"error", e.error}});
            },
        },
        event);
}

json SimClient::state() {
    std::promise<json> answer;
    m_loop.post([&] {
        answer.set_value({{"connected", m_conn && !m_conn->closed()}, {"ended_by", m_endedBy}, {"heard", m_heard}});
    });
    return answer.get_future().get();
}

}  // namespace quillmar::core::peer
