// The rules of a connection, the same both ways: typed messages, either end may end it, nothing
// passes after that.

#include "host/core/peer/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::core::peer {
namespace {

using namespace std::chrono_literals;

struct Ping {
    int n = 0;
};
struct Pong {
    int n = 0;
};
struct ToyProtocol {
    using Hello = std::string;
    using Up = Ping;
    using Down = Pong;
};
using ToyConnection = Connection<ToyProtocol>;

// An answering end that answers every ping at once with a pong of the same number.
class Echo : public Endpoint<ToyProtocol> {
  public:
    void receive(std::shared_ptr<ToyConnection> from, Ping ping) override {
        received.push_back(ping.n);
        from->deliver(Pong{ping.n});
    }
    void hungUp(std::shared_ptr<ToyConnection>) override { ++hangUps; }
    std::vector<int> received;
    int hangUps = 0;
};

struct Dialled {
    std::shared_ptr<Echo> echo = std::make_shared<Echo>();
    std::shared_ptr<ToyConnection> conn = std::make_shared<ToyConnection>(echo, "hello");
    std::vector<int> heard;
    int ended = 0;
    Dialled() {
        conn->setListener([this](Pong&& pong) { heard.push_back(pong.n); }, [this] { ++ended; });
    }
};

TEST(Connection, AClosedConnectionCarriesNothingEitherWayAndTellsTheAnsweringEndOnce) {
    Dialled d;
    EXPECT_EQ(d.conn->params(), "hello");
    d.conn->request(Ping{1});
    EXPECT_EQ(d.heard, std::vector<int>{1});
    d.conn->close();
    d.conn->close();
    EXPECT_EQ(d.echo->hangUps, 1);
    EXPECT_EQ(d.ended, 0);  // the end that closed is not told
    d.conn->request(Ping{2});
    d.conn->deliver(Pong{3});
    EXPECT_EQ(d.echo->received, std::vector<int>{1});
    EXPECT_EQ(d.heard, std::vector<int>{1});
    EXPECT_TRUE(d.conn->closed());
}

TEST(Connection, TheAnsweringEndMayEndItAndTheDiallingEndIsToldOnce) {
    Dialled d;
    d.conn->request(Ping{1});
    d.conn->end();
    d.conn->end();
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(d.echo->hangUps, 0);
    d.conn->request(Ping{2});
    d.conn->deliver(Pong{3});
    d.conn->close();
    EXPECT_EQ(d.echo->received, std::vector<int>{1});
    EXPECT_EQ(d.heard, std::vector<int>{1});
    EXPECT_EQ(d.echo->hangUps, 0);
}

TEST(Connection, CloseWaitsForADeliveryUnderWayAndMayBeCalledFromInsideOne) {
    auto echo = std::make_shared<Echo>();
    auto conn = std::make_shared<ToyConnection>(echo, "");
    std::promise<void> inside, leave;
    auto left = leave.get_future().share();
    std::atomic<bool> returned{false};
    conn->setListener([&](Pong&& pong) {
        if (pong.n == 1) {
            inside.set_value();
            left.wait();
            EXPECT_FALSE(returned.load());  // close() is still waiting for this call
        }
    });
    std::thread answering([&] { conn->deliver(Pong{1}); });
    inside.get_future().wait();
    std::thread closing([&] {
        conn->close();
        returned = true;
    });
    // The closing thread has shut the connection and cannot return before the delivery has.
    while (!conn->closed()) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned.load());
    leave.set_value();
    answering.join();
    closing.join();
    EXPECT_TRUE(returned.load());

    // A listener that closes its own connection does not wait for itself.
    auto self = std::make_shared<ToyConnection>(echo, "");
    int calls = 0;
    self->setListener([&](Pong&&) {
        ++calls;
        self->close();
    });
    self->deliver(Pong{1});
    self->deliver(Pong{2});
    EXPECT_EQ(calls, 1);
}

TEST(Connection, AGoneAnsweringEndTakesNothing) {
    auto echo = std::make_shared<Echo>();
    auto conn = std::make_shared<ToyConnection>(echo, "");
    echo.reset();
    conn->request(Ping{1});
    conn->close();
    EXPECT_TRUE(conn->closed());
}

}  // namespace
}  // namespace quillmar::core::peer
