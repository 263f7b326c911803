#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_link.h"

namespace quillmar::core::peer {

// The scripted steps of the fixture: each runs its actions `after_ms` after its trigger, for the
// first `times` triggers of a connection. The actions themselves are carried out by the peer
// that owns the steps (`Apply`), which hands each to the facet it concerns.
class PeerSteps {
  public:
    // Carries out a step's actions, on one connection (or on all, for none).
    using Apply = std::function<void(Link* only, const nlohmann::json& actions)>;

    PeerSteps(PeerContext& context, Apply apply);

    // Fires the steps on `on` (an operation's name, "connect" or "connected"). Answers whether
    // one of them ends the attempt ("fail" or "drop"), now or later: the request that triggered
    // it is then not carried out.
    bool trigger(Link& link, const std::string& on);

  private:
    PeerContext& m_context;
    Apply m_apply;
};

}  // namespace quillmar::core::peer
