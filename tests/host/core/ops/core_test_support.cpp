/*
 * Copies each message the core posts into JSON, files it by port and lets the fixture read it
 * back. capturePost() fills the map, waitForReply() polls a reply port until something is there,
 * and eventsOf() decodes what came on a window's stream port. The map is shared by the whole
 * process and guarded by one mutex, since the core may post from other threads. The fixture
 * therefore registers the function and empties the map before it makes a core.
 */
#include "tests/host/core/ops/core_test_support.h"

namespace quillmar::core::testing {

using nlohmann::json;

namespace {

std::mutex g_mutex;
std::map<int64_t, std::vector<json>> g_posted;

}  // namespace

json toJson(const QuillmarValue* v) {
    switch (v->type) {
        case QUILLMAR_VALUE_BOOL:
            return v->value.as_bool;
        case QUILLMAR_VALUE_INT64:
            return v->value.as_int64;
        case QUILLMAR_VALUE_DOUBLE:
            return v->value.as_double;
        case QUILLMAR_VALUE_STRING:
            // The length is given separately, so the text may hold zero bytes.
            return std::string(v->value.as_string.ptr, static_cast<size_t>(v->value.as_string.len));
        case QUILLMAR_VALUE_ARRAY: {
            auto list = json::array();
            for (int64_t i = 0; i < v->value.as_array.len; ++i) list.push_back(toJson(v->value.as_array.values[i]));
            return list;
        }
        default:
            // Null and any type not handled above both read as JSON null.
            return nullptr;
    }
}

bool capturePost(int64_t port, const QuillmarValue* message) {
    std::lock_guard lock(g_mutex);
    g_posted[port].push_back(toJson(message));
    return true;
}

std::vector<json> postedOn(int64_t port) {
    std::lock_guard lock(g_mutex);
    // Returns a copy made under the lock, so later posts cannot disturb the reader. An unknown
    // port gives an empty list.
    return g_posted[port];
}

void clearPosted() {
    std::lock_guard lock(g_mutex);
    g_posted.clear();
}

CoreOpsTest::CoreOpsTest() : facts(quillmar::testing::FakeSystemFacts::install(store)) {
    registerPostFunction(&capturePost);
    // Serials start over in each test, the first call using 1001, so a message left from an
    // earlier test would pass for a reply.
    clearPosted();
    remake();
}

CoreOpsTest::~CoreOpsTest() { core.reset(); }

CoreSetup CoreOpsTest::setupWith(std::shared_ptr<FakeService> fake) {
    CoreSetup setup;
    setup.service = std::make_unique<SharedFakeLink>(std::move(fake));
    setup.refreshInterval = std::chrono::milliseconds(50);
    setup.initLimit = std::chrono::milliseconds(500);
    return setup;
}

void CoreOpsTest::remake(CoreSetup setup) {
    // The old core goes first; the assignment alone would build the new one while the old still
    // used the store.
    core.reset();
    core = std::make_unique<QuillmarCore>(store, std::move(setup));
}

json CoreOpsTest::waitForReply(int64_t port, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto messages = postedOn(port);
        if (!messages.empty()) return messages.back();
        // A null json stands for no reply within the limit.
        if (std::chrono::steady_clock::now() > deadline) return json();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CoreOpsTest::openStreams() {
    // Serial 1 is kept for streams; call() numbers its ports from 1001, so they never meet.
    core->startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(0, 1)), "main");
    core->startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(2, 1)), "remote,2");
    core->startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(3, 1)), "remote,3");
}

std::vector<json> CoreOpsTest::eventsOf(int64_t window) {
    std::vector<json> events;
    for (const auto& message : postedOn(portOf(window, 1)))
        if (message.is_array() && message.size() == 2 && message[0] == 0)
            events.push_back(json::parse(message[1].get<std::string>()));
    return events;
}

std::vector<std::string> CoreOpsTest::eventNamesOf(int64_t window) {
    std::vector<std::string> names;
    for (const auto& event : eventsOf(window)) names.push_back(event.value("name", ""));
    return names;
}

}  // namespace quillmar::core::testing
