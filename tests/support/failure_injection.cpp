/*
 * Makes file operations fail on demand in three ways: by occupying a path with an entry of the
 * wrong kind, by lowering the file size limit of the process, and by swapping a store's file calls
 * for ones that fail at a chosen step. The last two are scoped objects that save what they find
 * and put it back when destroyed, so overlapping ones must end in reverse order. What the occupy
 * functions create stays in place, and whatever was at the path before is deleted.
 */
#include "tests/support/failure_injection.h"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>

namespace quillmar::testing {

void occupy_with_file(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove_all(path);
    std::ofstream out(path);
    out << "not a directory\n";
    if (!out) throw std::runtime_error("cannot create " + path.string());
}

void occupy_with_directory(const std::filesystem::path& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "occupied");
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
    sigaction(SIGXFSZ, &ignore, &previous_action_);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes back before the signal action, so no write meets the lowered limit while
    // SIGXFSZ can end the process.
    setrlimit(RLIMIT_FSIZE, &previous_);
    sigaction(SIGXFSZ, &previous_action_, nullptr);
}

// Each override either fails or passes the call to the base class. They are const, so the counter
// and the descriptor set are mutable, and the mutex guards both against calls from several
// threads.
class FileCallFailure::Calls final : public vorn_common::config::FileCalls {
  public:
    Calls(FileStep step, int error, std::optional<int> times) : step_(step), error_(error), times_(times) {}

    int create_new(const std::filesystem::path& path, mode_t mode) const override {
        return fails(FileStep::CreateNew) ? -1 : FileCalls::create_new(path, mode);
    }
    int set_mode(int fd, mode_t mode) const override {
        return fails(FileStep::SetMode) ? -1 : FileCalls::set_mode(fd, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) const override {
        return fails(FileStep::Write) ? -1 : FileCalls::write(fd, data, size);
    }
    int sync(int fd) const override {
        // Files and directories share this call; the set filled by open_directory tells which of
        // the two steps it is.
        return fails(is_directory(fd) ? FileStep::SyncDirectory : FileStep::Sync) ? -1 : FileCalls::sync(fd);
    }
    int close(int fd) const override {
        // Forgotten before the real close: afterwards another thread could get the same number for
        // a new directory, and this would erase that entry.
        forget_directory(fd);
        // The real close runs even when failure is wanted, so no descriptor leaks, and it runs
        // first so that it cannot overwrite the errno set by `fails`.
        const int rc = FileCalls::close(fd);
        return fails(FileStep::Close) ? -1 : rc;
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) const override {
        return fails(FileStep::Rename) ? -1 : FileCalls::rename(from, to);
    }
    int open_directory(const std::filesystem::path& path) const override {
        if (fails(FileStep::OpenDirectory)) return -1;
        const int fd = FileCalls::open_directory(path);
        std::lock_guard lock(mu_);
        if (fd >= 0) directories_.insert(fd);
        return fd;
    }

    int reached() const {
        std::lock_guard lock(mu_);
        return reached_;
    }

  private:
    // Counts a call of `step` and tells whether it fails, with errno set when it does.
    bool fails(FileStep step) const {
        if (step != step_) return false;
        std::lock_guard lock(mu_);
        // Counted before `times_` is compared: with `times` 2, calls one and two fail, the third
        // goes through, and reached() gives 3.
        ++reached_;
        if (times_ && reached_ > *times_) return false;
        errno = error_;
        return true;
    }
    bool is_directory(int fd) const {
        std::lock_guard lock(mu_);
        return directories_.count(fd) > 0;
    }
    void forget_directory(int fd) const {
        std::lock_guard lock(mu_);
        directories_.erase(fd);
    }

    const FileStep step_;
    const int error_;
    const std::optional<int> times_;
    mutable std::mutex mu_;
    mutable int reached_ = 0;
    mutable std::set<int> directories_;
};

FileCallFailure::FileCallFailure(FileStep step, int error, std::optional<int> times, vorn_common::config::Store& store)
    : store_(store), previous_(store.file_calls()), calls_(std::make_shared<Calls>(step, error, times)) {
    // The earlier calls were saved in the initialiser list, before this replaces them.
    store_.set_file_calls(calls_);
}

// The store is held by reference, so it has to outlive this object.
FileCallFailure::~FileCallFailure() { store_.set_file_calls(previous_); }

int FileCallFailure::reached() const { return calls_->reached(); }

}  // namespace quillmar::testing
