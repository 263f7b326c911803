// Files through a file-transfer session window over the stand-in core, beside a baseline measured
// in the same run: a job is asked for as a pane's Send asks for it and timed until its last
// "job_done" has reached the session's JobController, against a plain loop copying the same
// files with 64 KiB read/write, an fsync of each file and the same rename of a temporary over the
// destination. The sandbox of the peer and the local directory lie in one directory under the
// build tree, on a disk: on a tmpfs the program stops and says so.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_model.h"
#include "ui/models/peer_info.h"

namespace {

using namespace quillmar;
namespace fs = std::filesystem;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "135791113";
constexpr size_t kChunk = 64 * 1024;
constexpr uint64_t kMiB = 1024 * 1024;
// Longer than a pane waits before it opens its home when its first directory did not open.
constexpr int kPanesSettleMs = 1200;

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

size_t countFiles(const fs::path& directory) {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) files += entry.is_regular_file();
    return files;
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

// Where a job's source lies.
enum class Side { peer, here };

// Removes its directory, with everything in it, when it goes.
struct TemporaryDirectory {
    fs::path path;
    ~TemporaryDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A file-transfer session window of the user interface, logged in to a peer whose sandbox is
// `root()`. A job is asked for as a pane's Send asks for it and timed until its "job_done" has
// gone core → peer → core → the window's dispatcher → the session's JobController.
class Transfers {
  public:
    Transfers()
        : m_base{makeBase()},
          core(fixture(root())),
          window(QString::fromLatin1(kPeer), 1280, 800, {.isFileTransfer = true}) {
        window.start();
        harness::PeerControl control;
        if (!harness::waitUntil([&] {
                harness::drainEvents(1);
                auto connections = control.state(kPeer)["connections"];
                return !connections.empty() && connections[0]["phase"] == "connected" &&
                       window.ffi->ffiModel->pi->isSet.value();
            }))
            throw std::runtime_error("the file-transfer session did not log in");
        // The panes open their first directories once the peer is known; the benchmark opens its
        // own only after that, and after the pane's second look for its home.
        model::FileModel& files = *window.ffi->fileModel;
        if (!harness::waitUntil([&] {
                return !files.localController.directory.value().path.isEmpty() &&
                       !files.remoteController.directory.value().path.isEmpty();
            }))
            throw std::runtime_error("the panes did not open");
        harness::drainEvents(kPanesSettleMs);
    }

    fs::path root() const { return m_base.path / "sandbox"; }
    fs::path local() const { return m_base.path / "local"; }

    // Opens the source's pane at the source's directory and the other pane at `into`, and
    // selects the source there.
    void select(const fs::path& source, const fs::path& into, Side from) {
        model::FileModel& files = *window.ffi->fileModel;
        m_from = from == Side::peer ? &files.remoteController : &files.localController;
        open(*m_from, source.parent_path());
        open(files.otherPane(*m_from), into);
        m_from->selectedItems.clear();
        for (const model::Entry& entry : m_from->directory.value().entries)
            if (entry.name.toStdString() == source.filename().string()) m_from->selectedItems.add(entry);
        if (!m_from->selectedItems.valid()) throw std::runtime_error("the pane does not list " + source.string());
    }

    // Sends the selection into the other pane's directory; returns once its row is finished.
    void transfer() {
        model::FileModel& files = *window.ffi->fileModel;
        model::JobController& jobs = files.jobController;
        const qsizetype rows = jobs.jobTable.value().size();
        m_from->sendFiles(m_from->selectedItems, files.otherPane(*m_from).directoryData());
        if (jobs.jobTable.value().size() != rows + 1) throw std::runtime_error("the send made no job");
        const int id = jobs.jobTable.value().back().id;
        const auto state = [&] { return jobs.jobTable.value()[jobs.getJob(id)].state; };
        harness::waitUntil([&] { return state() != model::JobState::inProgress; }, 600000);
        if (state() != model::JobState::done)
            throw std::runtime_error("the job did not finish: " +
                                     jobs.jobTable.value()[jobs.getJob(id)].err.toStdString());
    }

  private:
    static void open(model::FileController& pane, const fs::path& path) {
        harness::runTask(pane.openDirectory(QString::fromStdString(path.string())));
        if (pane.directory.value().path.toStdString() != path.string())
            throw std::runtime_error("the pane did not open " + path.string());
    }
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

    // Goes last, after the session that works in it.
    TemporaryDirectory m_base;

  public:
    bench::PeerCore core;
    bench::SessionWindow window;

  private:
    model::FileController* m_from = nullptr;
};

void ReceiveFile256MiB(benchmark::State& state) {
    Transfers t;
    auto source = t.root() / "home" / "user" / "big.bin";
    writeFile(source, 256 * kMiB);
    auto through = t.local() / "big.bin", plain = t.local() / "big-plain.bin";
    t.select(source, t.local(), Side::peer);
    bench::compare(
        state,
        [&] {
            fs::remove(through);
            t.transfer();
        },
        [&] {
            fs::remove(plain);
            plainCopy(source, plain);
        });
    if (fs::file_size(through) != 256 * kMiB) state.SkipWithError("the file did not arrive where it was sent");
    state.SetBytesProcessed(state.iterations() * int64_t(256 * kMiB));
}
BENCHMARK(ReceiveFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SendFile256MiB(benchmark::State& state) {
    Transfers t;
    auto source = t.local() / "up.bin";
    writeFile(source, 256 * kMiB);
    auto through = t.root() / "home" / "user" / "up.bin", plain = t.root() / "home" / "user" / "up-plain.bin";
    t.select(source, through.parent_path(), Side::here);
    bench::compare(
        state,
        [&] {
            fs::remove(through);
            t.transfer();
        },
        [&] {
            fs::remove(plain);
            plainCopy(source, plain);
        });
    if (fs::file_size(through) != 256 * kMiB) state.SkipWithError("the file did not arrive where it was sent");
    state.SetBytesProcessed(state.iterations() * int64_t(256 * kMiB));
}
BENCHMARK(SendFile256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ReceiveDirectory1000x4KiB(benchmark::State& state) {
    Transfers t;
    auto source = t.root() / "home" / "user" / "many";
    for (int i = 0; i < 1000; ++i) writeFile(source / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i)), 4096);
    auto through = t.local() / "many", plain = t.local() / "many-plain";
    t.select(source, t.local(), Side::peer);
    bench::compare(
        state,
        [&] {
            fs::remove_all(through);
            t.transfer();
        },
        [&] {
            fs::remove_all(plain);
            plainCopyTree(source, plain);
        });
    if (countFiles(through) != 1000) state.SkipWithError("the directory did not arrive where it was sent");
}
BENCHMARK(ReceiveDirectory1000x4KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
