/*
 * Runs a core made from a JSON fixture inside the test process and drives its sessions through the
 * bridge. Input goes out through `impl`; what a session stream delivers comes back through a
 * listener into a `Heard` record, which decodes it on request. Peers run on a manual clock, so
 * time passes for them when `advance` moves it, and `settle` lets the resulting work and Qt
 * deliveries through. `make` has to come before anything that uses `impl` or `core`, then a
 * session is added, then started.
 */
#include "tests/host/core/session/session_harness.h"

#include <QCoreApplication>

#include "host/core/runtime/exported_symbols.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::core::testing {

using nlohmann::json;
namespace harness = quillmar::testing;

// The bare word "close" is no JSON, so it gets an object of its own and callers can treat it like
// the rest. Parsing does not throw: malformed text becomes a discarded value, on which the `value`
// calls of `names` and `named` then throw.
std::vector<json> Heard::events() const {
    std::vector<json> out;
    for (const auto& item : items) {
        if (!item.isEvent()) continue;
        if (item.text() == QStringLiteral("close")) {
            out.push_back({{"name", "close"}});
            continue;
        }
        out.push_back(json::parse(item.text().toStdString(), nullptr, false));
    }
    return out;
}

std::vector<std::string> Heard::names() const {
    std::vector<std::string> out;
    for (const auto& event : events()) out.push_back(event.value("name", ""));
    return out;
}

std::vector<json> Heard::named(const std::string& name) const {
    std::vector<json> out;
    for (const auto& event : events())
        if (event.value("name", "") == name) out.push_back(event);
    return out;
}

int Heard::frames(int64_t display) const {
    int n = 0;
    for (const auto& item : items) n += item.isRgba() && item.display() == display;
    return n;
}

int Heard::textures(int64_t display) const {
    int n = 0;
    for (const auto& item : items) n += item.isTexture() && item.display() == display && !item.gpu();
    return n;
}

uint32_t frameCounterOf(const uint8_t* bgra, int64_t width, int64_t stride) {
    uint32_t counter = 0;
    for (int64_t bit = 0; bit < 32; ++bit) {
        // Samples the second pixel of a cell's second row, most significant bit first: bit 0 is at
        // x = 9, bit 31 at x = 133. Cells beyond the width count as 0, so a 64-pixel picture
        // yields just its upper 14 bits (bit 13 is at x = 61, bit 14 would be at 65).
        int64_t x = 8 + bit * 4 + 1;
        counter = counter << 1 | uint32_t(x < width && bgra[stride + x * 4] == 0xff);
    }
    return counter;
}

// Needs a picture of at least two rows, since the counter is read from row 1. The centre of a 64 x
// 48 picture is row 24, column 32, and is noted for format 1 alone.
void CountingSink::write(void* ctx, const uint8_t* px, int32_t w, int32_t h, int32_t stride, int32_t format) {
    auto* self = static_cast<CountingSink*>(ctx);
    const uint8_t* p = px + size_t(h / 2) * size_t(stride) + size_t(w / 2) * 4;
    if (format == 1) self->centre = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    std::unique_lock lock(self->m_mutex);
    self->m_counters.push_back(frameCounterOf(px, w, stride));
    ++self->writes;
    self->m_waiting = self->m_held;
    self->m_changed.notify_all();
    // Waiting gives up the mutex, so `hold`, `waiting` and `counters` can be called from another
    // thread meanwhile. When the sink is not held the condition is already true and the write
    // returns at once.
    self->m_changed.wait_for(lock, std::chrono::seconds(10), [self] { return !self->m_held; });
    self->m_waiting = false;
}

void CountingSink::hold(bool held) {
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_changed.notify_all();
}

bool CountingSink::waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::vector<uint32_t> CountingSink::counters() {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

CountingSink& SessionTest::newSink() {
    m_sinks.push_back(std::make_unique<CountingSink>());
    // Each sink is allocated on its own because its `sink` member carries `this` as context: the
    // address has to stay the same while the vector grows.
    return *m_sinks.back();
}

std::string onePeer(const std::string& id, const std::string& peer) {
    return R"({"peers": {")" + id + R"(": )" + peer + "}}";
}

SessionTest::SessionTest() : facts(quillmar::testing::FakeSystemFacts::install(store)) { harness::ensureQtApp(); }

// Subscriptions are cancelled first because their listeners write through plain pointers into
// `m_heard`. The bridge object goes before the core it talks to.
SessionTest::~SessionTest() {
    for (auto& subscription : m_subscriptions) subscription.cancel();
    impl.reset();
    m_installation.reset();
}

// May be called again within a test: it takes the old core down in the destructor's order and
// builds a new one on the same store, so stored settings carry over. `m_heard` and the clock are
// left as they are, which keeps references from `start` valid.
void SessionTest::make(const std::string& fixture) {
    for (auto& subscription : m_subscriptions) subscription.cancel();
    m_subscriptions.clear();
    impl.reset();
    m_installation.reset();
    auto parsed = state::parseFixture(fixture);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    CoreSetup setup;
    setup.fixture = std::move(parsed.value());
    setup.peerClock = &clock;
    setup.copyImage = [this](const std::vector<uint8_t>& png) {
        copiedImages.push_back(png);
        return true;
    };
    auto made = std::make_unique<QuillmarCore>(store, std::move(setup));
    core = made.get();
    m_installation.emplace(std::move(made));
    impl = std::make_unique<bridge::QuillmarImpl>(harness::inProcessCore(), 0);
}

QString SessionTest::add(const QUuid& session, const std::string& peer, const std::string& password,
                         std::optional<std::string> token) {
    std::optional<QString> connToken;
    if (token) connToken = QString::fromStdString(*token);
    // The four flags after the peer select the kind of session: file transfer, camera, port
    // forward and, with the latter, RDP. With none set it is a remote desktop.
    return impl->sessionAddSync(session, QString::fromStdString(peer), false, false, false, false, QString(), false,
                                QString::fromStdString(password), false, connToken);
}

QString SessionTest::addPortForward(const QUuid& session, const std::string& peer, Forwarding forwarding,
                                    const std::string& password) {
    return impl->sessionAddSync(session, QString::fromStdString(peer), false, false, true,
                                forwarding == Forwarding::Rdp, QString(), false, QString::fromStdString(password),
                                false, std::nullopt);
}

QString SessionTest::addFileTransfer(const QUuid& session, const std::string& peer, const std::string& password) {
    return impl->sessionAddSync(session, QString::fromStdString(peer), true, false, false, false, QString(), false,
                                QString::fromStdString(password), false, std::nullopt);
}

Heard& SessionTest::start(const QUuid& session, const std::string& peer) {
    m_heard.push_back(std::make_unique<Heard>());
    // The listener captures the record itself, not its place in the vector, so later `start` calls
    // do not disturb it.
    Heard* heard = m_heard.back().get();
    m_subscriptions.push_back(impl->sessionStart(session, QString::fromStdString(peer))
                                  .listen([heard](const bridge::EventToUI& item) { heard->items.push_back(item); },
                                          harness::appendErrorTo(heard->errors), [heard] { heard->ended = true; }));
    settle();
    return *heard;
}

void SessionTest::settle() {
    // Deliveries made in one round can give the sessions new work, hence several rounds.
    for (int round = 0; round < 3; ++round) {
        core->settleSessions();
        QCoreApplication::processEvents();
        harness::drainEvents(1);
    }
}

// With the default step, 25 ms become moves of 10, 10 and 5 ms, with a settle after each. The step
// must be positive or the loop does not end.
void SessionTest::advance(std::chrono::milliseconds by, std::chrono::milliseconds step) {
    settle();
    while (by.count() > 0) {
        auto now = std::min(by, step);
        clock.advance(now);
        settle();
        by -= now;
    }
}

std::vector<uint8_t> SessionTest::readFrame(const QUuid& session, int64_t display) {
    uint64_t size = impl->sessionGetRgbaSize(session, uint64_t(display));
    std::vector<uint8_t> bytes;
    if (size > 0) {
        auto reader = reinterpret_cast<QuillmarGetRgbaFn>(findExportedSymbol(QUILLMAR_SYMBOL_GET_RGBA));
        std::string id = session.toString(QUuid::WithoutBraces).toStdString();
        if (const uint8_t* pixels = reader(id.c_str(), int32_t(display))) bytes.assign(pixels, pixels + size);
    }
    // Comes after the copy, because the pixels belong to the core and the frame is handed back
    // here. It is called even when there was no frame to read.
    impl->sessionNextRgba(session, uint64_t(display));
    return bytes;
}

}  // namespace quillmar::core::testing
