// The core's requests of the service in the service's message forms, and the worker that runs
// them.

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/service/service_client.h"
#include "host/core/state/worker.h"
#include "tests/host/core/state/service_message_json.h"

namespace quillmar::core::state {
namespace {

using nlohmann::json;

// Records what is sent and answers from a script of replies.
class ScriptedLink : public ServiceLink {
  public:
    // Logs the call before looking at the script, so the three vectors stay in step, index for
    // index, even when the send ends in an error.
    vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data& message, bool expectReply,
                                                       std::chrono::milliseconds timeout) override {
        sent.push_back(testing::messageJson(message));
        expected.push_back(expectReply);
        timeouts.push_back(timeout);
        // A send that waits for no reply takes none from the script, so `replies` needs entries
        // only for the calls that wait.
        if (!expectReply) return std::optional<ipc::Data>();
        if (replies.empty()) return vorn_common::Error{vorn_common::ErrorKind::TimedOut, "no reply"};
        json reply = replies.front();
        replies.erase(replies.begin());
        // The scripted value passes through the service's own reader, so one that it cannot read
        // ends as an error of the send, before the client sees a message.
        auto answer = testing::messageOfJson(reply);
        if (!answer) return answer.error();
        return std::optional<ipc::Data>(std::move(*answer));
    }
    std::vector<json> sent;
    std::vector<bool> expected;
    std::vector<std::chrono::milliseconds> timeouts;
    std::vector<json> replies;
};

TEST(ServiceClient, SpeaksTheServicesMessages) {
    ScriptedLink link;
    ServiceClient client(link);
    // Seven replies serve nine calls, taken from the front in call order, because the last two
    // calls wait for none. The second one, Options with null content, is the answer to
    // writeOptions.
    link.replies = {json::parse(R"({"t":"Options","c":{"a":"1"}})"),
                    json::parse(R"({"t":"Options","c":null})"),
                    json::parse(R"({"t":"Config","c":["id","123"]})"),
                    json::parse(R"({"t":"Config","c":["pin",null]})"),
                    json::parse(R"({"t":"Socks","c":{"proxy":"socks5://h:1","username":"u","password":"p"}})"),
                    json::parse(R"({"t":"Socks","c":null})"),
                    json::parse(R"({"t":"VideoConnCount","c":3})")};
    EXPECT_EQ(client.readOptions().value(), (OptionMap{{"a", "1"}}));
    EXPECT_TRUE(client.writeOptions({{"k", "v"}}).ok());
    EXPECT_EQ(client.config("id").value(), "123");
    EXPECT_EQ(client.config("pin").value(), std::nullopt);
    EXPECT_EQ(client.socks().value(), (ProxySettings{"socks5://h:1", "u", "p"}));
    EXPECT_EQ(client.socks().value(), std::nullopt);
    EXPECT_EQ(client.videoConnCount().value(), 3);
    EXPECT_TRUE(client.clearTrustedDevices().ok());
    EXPECT_TRUE(client.removeTrustedDevices({{1, 2}}).ok());
    // Null content asks for a value and filled content writes it, so the first two messages differ
    // in their content alone.
    const std::vector<json> wanted = {
        json::parse(R"({"t":"Options","c":null})"),
        json::parse(R"({"t":"Options","c":{"k":"v"}})"),
        json::parse(R"({"t":"Config","c":["id",null]})"),
        json::parse(R"({"t":"Config","c":["pin",null]})"),
        json::parse(R"({"t":"Socks","c":null})"),
        json::parse(R"({"t":"Socks","c":null})"),
        json::parse(R"({"t":"VideoConnCount","c":null})"),
        json::parse(R"({"t":"ClearTrustedDevices"})"),
        json::parse(R"({"t":"RemoveTrustedDevices","c":[[1,2]]})"),
    };
    EXPECT_EQ(link.sent, wanted);
    // The two trusted-device messages are sent without waiting, so ok() on them cannot tell what
    // the service did with them.
    EXPECT_EQ(link.expected, (std::vector<bool>{true, true, true, true, true, true, true, false, false}));
}

TEST(ServiceClient, ASetIsReadBackOnTheSameLinkWithinOneTimeOut) {
    ScriptedLink link;
    ServiceClient client(link);
    // One reply for two sends: the set must not wait, or it would take this reply and the read
    // after it would time out.
    link.replies = {json::parse(R"({"t":"Config","c":["unlock-pin","42"]})")};
    auto stored = client.setConfig("unlock-pin", "42", std::chrono::milliseconds(700));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), "42");
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0], json::parse(R"({"t":"Config","c":["unlock-pin","42"]})"));
    EXPECT_EQ(link.sent[1], json::parse(R"({"t":"Config","c":["unlock-pin",null]})"));
    // Neither send may be given more time than the caller allowed for the whole set.
    EXPECT_LE(link.timeouts[0], std::chrono::milliseconds(700));
    EXPECT_LE(link.timeouts[1], std::chrono::milliseconds(700));
}

TEST(ServiceClient, RepliesOfAnotherShapeAreRefused) {
    // An option map holds only texts: one other value refuses the whole map, as the service's own
    // reader does.
    const char* replies[] = {R"({"t":"Options","c":[1]})",     R"({"t":"Options","c":{"a":"1","n":5}})",
                             R"({"t":"Options","c":null})",    R"({"t":"Config","c":["other","1"]})",
                             R"({"t":"Config","c":["id",1]})", R"({"t":"SystemInfo","c":"x"})"};
    for (const char* text : replies) {
        // A new link for each text, so no reply is left over from the case before.
        ScriptedLink link;
        ServiceClient client(link);
        link.replies = {json::parse(text)};
        // Texts with "Options" go to readOptions() and the others to config("id"). So the Config
        // reply for "other" is refused because it names a key that was not asked for, and the null
        // Options, which does answer a write, is refused as the answer to a read.
        bool refused = std::string_view(text).find("Options") != std::string_view::npos ? !client.readOptions().ok()
                                                                                        : !client.config("id").ok();
        EXPECT_TRUE(refused) << text;
    }
}

TEST(Worker, RunsTasksInOrderOffTheCallersThreadAndGoesOnAfterAFailure) {
    // Filled on the worker's thread without a lock, which works because the test reads it only
    // after the worker's scope has ended. It is declared outside that scope so that it outlives
    // the queued tasks that refer to it.
    std::vector<int> order;
    std::promise<std::thread::id> ranOn;
    {
        Worker worker;
        worker.post([&] { ranOn.set_value(std::this_thread::get_id()); });
        // `i` is captured by value, since a task may run after the loop has moved on.
        for (int i = 0; i < 50; ++i) worker.post([&, i] { order.push_back(i); });
        // An exception that left the thread's function would end the process through
        // std::terminate, so the worker has to catch it. The task posted next shows that the queue
        // goes on.
        worker.post([] { throw std::runtime_error("boom"); });
        worker.post([&] { order.push_back(50); });
    }  // destruction runs what is queued
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
    // The loop gives 0 to 49 and the task after the throw gives 50, so 51 entries; the first task
    // and the throwing one add nothing.
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

}  // namespace
}  // namespace quillmar::core::state
