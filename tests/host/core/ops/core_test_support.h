#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/reply.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/host/core/ops/fake_service.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"

// Running QuillmarCore in the test program: every message it posts is kept by port, as the user
// interface would receive it.
namespace quillmar::core::testing {

nlohmann::json toJson(const QuillmarValue* v);

// The messages posted so far, by port.
std::vector<nlohmann::json> postedOn(int64_t port);
void clearPosted();
// The posting function the tests register with the core.
bool capturePost(int64_t port, const QuillmarValue* message);

inline int64_t portOf(int64_t window, int64_t serial) { return (window << 40) | serial; }

// A core over a store in a temporary HOME with a FakeService; SetUp makes it with the default
// setup, remake() with another one.
class CoreOpsTest : public ::testing::Test {
  protected:
    CoreOpsTest();
    ~CoreOpsTest() override;

    // A setup over `service` with a short refresh interval and init limit.
    CoreSetup setupWith(std::shared_ptr<FakeService> fake);
    void remake(CoreSetup setup);
    void remake() { remake(setupWith(service)); }

    // Calls `op` with a Reply<T> on a new port of `window` and answers the reply message
    // ([0, payload] or [1, code, message, details]), waiting for it up to a deadline. The reply
    // carries `operation` as its name, as the exports give each reply the name of its operation.
    template <class T>
    nlohmann::json call(const std::function<void(Reply<T>)>& op, int64_t window = 0, const char* operation = "op") {
        int64_t port = portOf(window, ++m_serial);
        op(Reply<T>(operation, port));
        return waitForReply(port);
    }
    nlohmann::json waitForReply(int64_t port, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Opens the global streams of windows 0 ("main"), 2 ("remote,2") and 3 ("remote,3").
    void openStreams();
    // The global events delivered to a window's stream so far, decoded.
    std::vector<nlohmann::json> eventsOf(int64_t window);
    std::vector<std::string> eventNamesOf(int64_t window);

    vorn_common::config::Store store;
    quillmar::testing::TempHome home{store};
    std::shared_ptr<quillmar::testing::FakeSystemFacts> facts;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::unique_ptr<QuillmarCore> core;

  private:
    int64_t m_serial = 1000;
};

// A ServiceLink that forwards to a shared FakeService (the core owns its link).
class SharedFakeLink : public state::ServiceLink {
  public:
    explicit SharedFakeLink(std::shared_ptr<FakeService> fake) : m_fake(std::move(fake)) {}
    vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data& message, bool expectReply,
                                                       std::chrono::milliseconds timeout) override {
        return m_fake->send(message, expectReply, timeout);
    }

  private:
    std::shared_ptr<FakeService> m_fake;
};

}  // namespace quillmar::core::testing
