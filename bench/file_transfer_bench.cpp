// Files through a file-transfer session of the stand-in core, beside a baseline measured in the
// same run: a job is asked for with session_send_files and timed until the core posts its last
// "job_done", against a plain loop copying the same files with 64 KiB read/write, an fsync of
// each file and the same rename of a temporary over the destination. The sandbox of the peer
// and the local directory lie in one directory under the build tree, on a disk: on a tmpfs the
// program stops and says so.
#include <QUuid>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace {

using namespace quillmar;
namespace fs = std::filesystem;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "135791113";
constexpr size_t kChunk = 64 * 1024;
constexpr uint64_t kMiB = 1024 * 1024;

void writeFile(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    std::string block(kChunk, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 % 251);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path.string());
    for (uint64_t left = size; left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, block.size()));
        std::fwrite(block.data(), 1, n, file);
        left -= n;
    }
    std::fclose(file);
}

// The baseline: one file copied with 64 KiB read/write into a temporary, fsynced, renamed.
void plainCopy(const fs::path& from, const fs::path& to) {
    fs::path temporary = to.parent_path() / ("." + to.filename().string() + ".part");
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open " + from.string());
    static char buffer[kChunk];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;)
        if (::write(out, buffer, size_t(got)) != got) throw std::runtime_error("short write");
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::rename(temporary.c_str(), to.c_str());
}

void plainCopyTree(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        auto target = to / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            plainCopy(entry.path(), target);
    }
}

// A logged-in file-transfer session of the stand-in core to a peer whose sandbox is `root`.
class Transfers {
  public:
    Transfers() : m_base(makeBase()), core(fixture(m_base / "sandbox")) {
        harness::ensureQtApp();
        session = QUuid::createUuid();
        impl.sessionAddSync(session, QString::fromLatin1(kPeer), true, false, false, false, QString(), false, QString(),
                            false, std::nullopt);
        subscription =
            impl.sessionStart(session, QString::fromLatin1(kPeer)).listen([this](const bridge::EventToUI& item) {
                if (!item.isEvent()) return;
                auto event = nlohmann::json::parse(item.text().toStdString(), nullptr, false);
                if (event.is_object() && event.value("name", "") == "job_done")
                    m_done = std::stoi(event.value("id", "0"));
                if (event.is_object() && event.value("name", "") == "job_error") m_failed = true;
            });
        harness::PeerControl control;
        if (!harness::waitUntil([&] {
                harness::drainEvents(1);
                auto connections = control.state(kPeer)["connections"];
                return !connections.empty() && connections[0]["phase"] == "connected";
            }))
            throw std::runtime_error("the file-transfer session did not log in");
    }
    ~Transfers() {
        harness::await(impl.sessionClose(session));
        subscription.cancel();
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    fs::path root() const { return m_base / "sandbox"; }
    fs::path local() const { return m_base / "local"; }

    // One job, timed until its "job_done".
    void transfer(const fs::path& path, const fs::path& to, bool fromPeer, bool isDir) {
        int32_t id = ++m_jobs;
        auto sent = impl.sessionSendFiles(session, id, QString::fromStdString(path.string()),
                                          QString::fromStdString(to.string()), 0, false, fromPeer, isDir);
        if (!harness::waitUntil(
                [&] {
                    harness::drainEvents(0);
                    return m_done == id || m_failed;
                },
                600000) ||
            m_failed)
            throw std::runtime_error("the job did not finish");
    }

  private:
    static fs::path makeBase() {
        fs::path build = QUILLMAR_BUILD_DIR;
        struct statfs info {};
        if (::statfs(build.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC)
            throw std::runtime_error("the build tree is on a tmpfs: the benchmark measures a disk");
        std::string pattern = (build / "bench-files-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory under the build tree");
        fs::create_directories(fs::path(pattern) / "sandbox" / "home" / "user");
        fs::create_directories(fs::path(pattern) / "local");
        return pattern;
    }
    static std::string fixture(const fs::path& root) {
        return nlohmann::json{{"peers", {{kPeer, {{"files", {{"root", root.string()}}}}}}}}.dump();
    }

    fs::path m_base;

  public:
    bench::PeerCore core;
    bridge::QuillmarImpl impl{harness::inProcessCore(), 1};
    QUuid session;
    bridge::StreamSubscription subscription;

  private:
    std::atomic<int32_t> m_done{0};
    std::atomic<bool> m_failed{false};
    int32_t m_jobs = 0;
};

void ReceiveFile256MiB(benchmark::State& state) {
    Transfers t;
    auto source = t.root() / "home" / "user" / "big.bin";
    writeFile(source, 256 * kMiB);
    auto through = t.local() / "big.bin", plain = t.local() / "big-plain.bin";
    bench::compare(
        state,
        [&] {
            fs::remove(through);
            t.transfer(source, through, true, false);
        },
        [&] {
            fs::remove(plain);
            plainCopy(source, plain);
        });
    state.SetBytesProcessed(state.iterations() * int64_t(256 * kMiB));
}
BENCHMARK(ReceiveFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SendFile256MiB(benchmark::State& state) {
    Transfers t;
    auto source = t.local() / "up.bin";
    writeFile(source, 256 * kMiB);
    auto through = t.root() / "home" / "user" / "up.bin", plain = t.root() / "home" / "user" / "up-plain.bin";
    bench::compare(
        state,
        [&] {
            fs::remove(through);
            t.transfer(source, through, false, false);
        },
        [&] {
            fs::remove(plain);
            plainCopy(source, plain);
        });
    state.SetBytesProcessed(state.iterations() * int64_t(256 * kMiB));
}
BENCHMARK(SendFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ReceiveDirectory1000x4KiB(benchmark::State& state) {
    Transfers t;
    auto source = t.root() / "home" / "user" / "many";
    for (int i = 0; i < 1000; ++i) writeFile(source / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i)), 4096);
    auto through = t.local() / "many", plain = t.local() / "many-plain";
    bench::compare(
        state,
        [&] {
            fs::remove_all(through);
            t.transfer(source, through, true, true);
        },
        [&] {
            fs::remove_all(plain);
            plainCopyTree(source, plain);
        });
}
BENCHMARK(ReceiveDirectory1000x4KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
