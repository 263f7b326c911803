// Feeds any bytes, as one received frame, to the Data decoder and, when they decode, to the
// dispatcher, with a store in a temporary home. A decoded message must also survive writing and
// reading back unchanged.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>

#include "libs/vorn_common/src/config/names.h"
#include "src/ipc/connection.h"
#include "src/ipc/dispatcher.h"

namespace {

using namespace quillmar::ipc;

// Nothing leaves the process: no tests, probes, relaunch, exit or pauses.
class ContainedHooks : public ServiceHooks {
  public:
    void test_nat_type_if_mode_changed(bool) override {}
    void test_rendezvous_server() override {}
    void start_hwcodec_check() override {}
    void relaunch_application() override {}
    void terminate_application() override {}
    void exit_process(int) override {}
    asio::awaitable<void> sleep(float) override { co_return; }
};

struct Dispatch {
    Dispatch() {
        std::string home = (std::filesystem::temp_directory_path() / "qm-fuzz-XXXXXX").string();
        if (!::mkdtemp(home.data())) std::abort();
        ::setenv("HOME", home.c_str(), 1);
        vorn_common::config::app_name_static().set("QuillmarFuzz" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::getenv("HOME"), ec);
            std::filesystem::remove_all("/tmp/" + vorn_common::config::app_name_static().get(), ec);
        });
        Socket a(ctx), b(ctx);
        asio::local::connect_pair(a, b);
        service.emplace(std::move(a));
        client.emplace(std::move(b));
    }
    // Throws away whatever the dispatcher answered.
    void drain() {
        char buf[65536];
        while (::recv(client->socket().native_handle(), buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }

    asio::io_context ctx{1};
    ContainedHooks hooks;
    std::optional<IpcConnection> service;
    std::optional<IpcConnection> client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Left alive until the process ends, as the store and the runtime it uses are.
    static Dispatch& dispatch = *new Dispatch;
    auto message = decode_frame(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message) return 0;
    auto again = data_from_json(data_to_json(*message));
    if (!again || !(*again == *message)) std::abort();
    asio::co_spawn(dispatch.ctx, ipc_handle(std::move(*message), *dispatch.service, dispatch.hooks), asio::detached);
    dispatch.ctx.restart();
    dispatch.ctx.run();
    dispatch.drain();
    return 0;
}
