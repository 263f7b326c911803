// The connection manager's operations: its clients (the fixture's simulated clients that dial
// in once cm_init has run), the decisions of its window, and the click and mouse guards.

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

// Answers a decision of the window: success, or the error naming the operation.
void answerDecision(Reply<void>& reply, const vorn_common::Status& status) {
    if (status.ok()) return reply.ok();
    reply.error(kBadArgumentCode, std::string(reply.operation()) + ": " + status.error().text);
}

}  // namespace

void QuillmarCore::cmInit(Reply<void> reply) {
    // Only this process takes incoming clients; the clients scripted to dial in at the start of
    // the connection manager do so now.
    m_network.setAcceptor(m_cm);
    m_network.triggerClients("cm_init");
    reply.ok();
}

void QuillmarCore::cmCheckClientsLength(Reply<std::optional<std::string>> reply, uint64_t length) {
    if (m_cm->count() == length) return reply.ok(std::optional<std::string>());
    reply.ok(std::optional<std::string>(m_cm->clientsJson()));
}

void QuillmarCore::cmGetClientsState(Reply<std::string> reply) { reply.ok(m_cm->clientsJson()); }

void QuillmarCore::cmGetClientsLength(Reply<uint64_t> reply) { reply.ok(uint64_t(m_cm->count())); }

void QuillmarCore::cmLoginRes(Reply<void> reply, int32_t connId, bool res) {
    answerDecision(reply, m_cm->loginResponse(connId, res));
}

void QuillmarCore::cmSwitchPermission(Reply<void> reply, int32_t connId, std::string name, bool enabled) {
    answerDecision(reply, m_cm->switchPermission(connId, name, enabled));
}

void QuillmarCore::cmCloseConnection(Reply<void> reply, int32_t connId) {
    answerDecision(reply, m_cm->closeConnection(connId));
}

void QuillmarCore::cmRemoveDisconnectedConnection(Reply<void> reply, int32_t connId) {
    answerDecision(reply, m_cm->removeDisconnected(connId));
}

void QuillmarCore::cmSendChat(Reply<void> reply, int32_t connId, std::string msg) {
    answerDecision(reply, m_cm->sendChat(connId, msg));
}

void QuillmarCore::cmHandleIncomingVoiceCall(Reply<void> reply, int32_t id, bool accept) {
    answerDecision(reply, m_cm->answerVoiceCall(id, accept));
}

void QuillmarCore::cmCloseVoiceCall(Reply<void> reply, int32_t id) { answerDecision(reply, m_cm->closeVoiceCall(id)); }

void QuillmarCore::cmElevatePortable(Reply<void> reply, int32_t connId) {
    answerDecision(reply, m_cm->elevate(connId));
}

void QuillmarCore::cmSwitchBack(Reply<void> reply, int32_t connId) { answerDecision(reply, m_cm->switchBack(connId)); }

SyncResult<bool> QuillmarCore::cmCanElevate() { return m_cm->canElevate(); }

// With scripted clients the clicks and moves on this machine are theirs; otherwise the service
// counts them (and on this platform nothing does, so its times stay 0).
void QuillmarCore::cmCheckClickTime(Reply<void> reply, int32_t connId) {
    if (!m_network.hasClients()) return fetchTime(std::move(reply), &state::ServiceClient::clickTime, m_clickTime);
    auto time = m_cm->clickTime(connId);
    if (!time.ok()) return reply.error(kBadArgumentCode, std::string(reply.operation()) + ": " + time.error().text);
    m_clickTime = double(time.value());
    reply.ok();
}

void QuillmarCore::cmGetClickTime(Reply<double> reply) { reply.ok(m_clickTime.load()); }

void QuillmarCore::mainCheckMouseTime(Reply<void> reply) {
    if (!m_network.hasClients()) return fetchTime(std::move(reply), &state::ServiceClient::mouseMoveTime, m_mouseTime);
    m_mouseTime = double(m_cm->moveTime());
    reply.ok();
}

void QuillmarCore::mainGetMouseTime(Reply<double> reply) { reply.ok(m_mouseTime.load()); }

}  // namespace quillmar::core
