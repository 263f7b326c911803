#pragma once

#include <chrono>
#include <optional>

#include "libs/vorn_common/src/result.h"
#include "src/ipc/data.h"

namespace quillmar::core::state {

// The way to the running service: one message of its IPC protocol (a `Data` value, carried in the
// service's own JSON form) at a time. Messages sent over one link reach the service in the order
// they were sent, so a read sent after a write sees the write.
class ServiceLink {
  public:
    virtual ~ServiceLink() = default;

    // Sends `message`; with `expectReply`, waits for the service's answer and returns it. Fails
    // when the service cannot be reached or does not answer within `timeout`.
    virtual vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data& message, bool expectReply,
                                                               std::chrono::milliseconds timeout) = 0;
};

// The link of a build that has no IPC client: every message fails with that reason.
class NoServiceLink : public ServiceLink {
  public:
    vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data&, bool, std::chrono::milliseconds) override {
        return vorn_common::Error{vorn_common::ErrorKind::Unsupported, "this build has no IPC client for the service"};
    }
};

}  // namespace quillmar::core::state
