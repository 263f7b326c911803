/*
 * Reads and replaces TOML settings files, turning each failure into one logged line. A load opens
 * the file, reads all bytes, checks the encoding, parses, and hands the table to the record's
 * reader. A store writes a private temporary file in the same directory, syncs and closes it,
 * renames it over the old file and then syncs the directory; that order is what keeps the old file
 * whole until the new one is complete. The writing steps go through the store's `FileCalls`, so
 * they can be substituted, while loading calls the system directly.
 */
#include "libs/vorn_common/src/config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "libs/vorn_common/src/config/file_calls.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::config {
namespace {

constexpr std::string_view kTarget = "vorn_common::config";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Names already taken by other writers are skipped; this many in a row means something is wrong.
constexpr uint64_t kMaxTemporaryNameAttempts = 1000;

// Repeats `f` while a signal interrupts it. Nothing runs between the last try and the return, so
// the caller may still read errno for the cause.
template <class F>
auto retry_on_eintr(F f) {
    decltype(f()) rc;
    do {
        rc = f();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Owns a descriptor; closes it through `calls` when given, else with close(2).
class Fd {
  public:
    explicit Fd(int fd, const FileCalls* calls = nullptr) : fd_(fd), calls_(calls) {}
    ~Fd() {
        // After an explicit close the number is -1, so a descriptor that was already given back is
        // not closed again.
        if (fd_ >= 0) close();
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The descriptor is gone afterwards whatever the answer.
    bool close() {
        // Not retried on EINTR: Linux frees the number even then, and a second call could close a
        // file that another thread has just opened.
        const int rc = calls_ ? calls_->close(fd_) : ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    int fd_;
    const FileCalls* calls_;
};

std::optional<SettingsFileError> read_whole_file(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        // `out` may already hold earlier chunks when a later read fails, so the caller must ignore
        // it on an error.
        const ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) return SettingsFileError::Read;
        if (n == 0) return std::nullopt;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool write_all(const FileCalls& calls, int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = retry_on_eintr([&] { return calls.write(fd, text.data(), text.size()); });
        // A short write is normal: if 4 of 10 bytes are taken, the next round offers the other 6.
        // Zero counts as a failure, as a call that makes no progress could loop forever.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool sync_directory(const FileCalls& calls, const std::filesystem::path& dir) {
    const int fd = retry_on_eintr([&] { return calls.open_directory(dir); });
    if (fd < 0) return false;
    Fd guard(fd, &calls);
    // When the sync fails, close() is skipped here and the guard's destructor closes the
    // descriptor.
    return calls.sync(fd) == 0 && guard.close();
}

// Creates a new temporary file beside `path` that nobody else can have opened: exclusive
// creation with mode 0600, never through a link; a name already taken gets a new stamp.
std::optional<SettingsFileError> create_temporary(const std::filesystem::path& path, Store& store,
                                                  const FileCalls& calls, std::filesystem::path& temporary, int& fd) {
    // The stem drops the last extension, so "name.toml" gives "name.". remove_stale_temporaries
    // builds the same prefix to recognise these files, so the two must change together.
    const std::string prefix = path.stem().string() + ".";
    for (uint64_t attempt = 1; attempt <= kMaxTemporaryNameAttempts; ++attempt) {
        // The clock is read anew for each attempt, which is what normally makes the next name
        // differ.
        temporary = path.parent_path() / (prefix + temporary_file_stamp(store.facts()->realtime_ns(), attempt));
        fd = retry_on_eintr([&] { return calls.create_new(temporary, 0600); });
        if (fd >= 0) return std::nullopt;
        // Only a taken name is worth another try; an error such as a missing permission would just
        // repeat.
        if (errno != EEXIST) break;
    }
    return SettingsFileError::OpenForStore;
}

std::optional<SettingsFileError> store_text(const std::filesystem::path& path, std::string_view text, Store& store) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return SettingsFileError::BadDirectory;
    std::error_code ec;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(parent, ec);
    if (ec) return SettingsFileError::Directory;

    // Declared before `fd` and so destroyed after it: Fd holds only a raw pointer, and
    // set_file_calls may replace the store's own object in the meantime.
    const std::shared_ptr<const FileCalls> calls = store.file_calls();
    std::filesystem::path temporary;
    int raw_fd = -1;
    if (auto error = create_temporary(path, store, *calls, temporary, raw_fd)) return error;
    Fd fd(raw_fd, calls.get());
    // Up to the rename a failure removes the temporary file, so no half-written copy stays behind
    // and the previous settings file is untouched.
    auto fail = [&](SettingsFileError kind) {
        ::unlink(temporary.c_str());
        return kind;
    };
    // The mode given at creation is subject to the process's umask. Setting it on the open
    // descriptor, before any text is written, makes it exactly 0600.
    if (retry_on_eintr([&] { return calls->set_mode(fd.get(), 0600); }) != 0) {
        return fail(SettingsFileError::Permissions);
    }
    if (!write_all(*calls, fd.get(), text)) return fail(SettingsFileError::Write);
    // Must come before the rename: otherwise a crash could leave the settings name pointing at
    // data that never reached the disk.
    if (calls->sync(fd.get()) != 0) return fail(SettingsFileError::Write);
    // Closed by hand because some file systems report a write error only at this point, and the
    // destructor would drop it.
    if (!fd.close()) return fail(SettingsFileError::Write);
    if (calls->rename(temporary, path) != 0) return fail(SettingsFileError::Write);
    // The rename is durable only once the directory entry is on disk. The new file is in place
    // either way, so a failure here is reported, and nothing is undone.
    if (!sync_directory(*calls, parent)) return SettingsFileError::Write;
    return std::nullopt;
}

}  // namespace

std::string settings_file_error_text(SettingsFileError kind, const std::filesystem::path& path) {
    switch (kind) {
        case SettingsFileError::BadData:
            return "Bad TOML data";
        case SettingsFileError::Directory:
            return "Failed to create directory";
        case SettingsFileError::OpenForLoad:
            return "Failed to load configuration file";
        case SettingsFileError::BadDirectory:
            return "Bad configuration directory: " + path.string() + " is a root or prefix";
        case SettingsFileError::Serialise:
            return "Failed to serialize configuration data into TOML";
        case SettingsFileError::Write:
            return "Failed to write configuration file";
        case SettingsFileError::Read:
            return "Failed to read configuration file";
        case SettingsFileError::OpenForStore:
            return "Failed to open configuration file";
        case SettingsFileError::Permissions:
            return "Failed to set configuration file permissions";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "Failed to write configuration file";
}

std::optional<SettingsFileError> parse_settings_text(std::string_view bytes, const TableReader& read) {
    // Checked ahead of the parser, so wrong encoding is reported as Read and not as BadData. A
    // byte order mark passes, being valid UTF-8 itself, and is cut off next.
    if (!json_text::is_valid_utf8(bytes)) return SettingsFileError::Read;
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    toml::table table;
    try {
        table = toml::parse(bytes);
    } catch (const toml::parse_error&) {
        return SettingsFileError::BadData;
    }
    // `read` may have filled part of its record before refusing, so callers must discard that
    // record, as load_settings_file does.
    if (!read(table)) return SettingsFileError::BadData;
    return std::nullopt;
}

bool load_settings_table(std::string_view suffix, const TableReader& read, Store& store) {
    const std::filesystem::path path = config_file_path(suffix, store);
    const int raw_fd = retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    // errno has to be read before any other call can change it. A missing file is the normal state
    // before the first store, hence no log line.
    if (raw_fd < 0 && errno == ENOENT) return false;
    std::optional<SettingsFileError> error;
    if (raw_fd < 0) {
        error = SettingsFileError::OpenForLoad;
    } else {
        Fd fd(raw_fd);
        std::string bytes;
        error = read_whole_file(fd.get(), bytes);
        if (!error) error = parse_settings_text(bytes, read);
    }
    if (!error) return true;
    VORN_ERROR(kTarget, "Failed to load config '{}': {}", path.string(), settings_file_error_text(*error, path));
    return false;
}

void store_settings_text(std::string_view suffix, std::string_view toml_text, Store& store) {
    // Counts attempts, so a store that fails below is included.
    store.count_store(suffix);
    const std::filesystem::path path = config_file_path(suffix, store);
    if (auto error = store_text(path, toml_text, store))
        VORN_ERROR(kTarget, "Failed to store {} config: {}", suffix, settings_file_error_text(*error, path));
}

void store_settings_file(std::string_view suffix, const Result<std::string>& rendered, Store& store) {
    if (rendered) return store_settings_text(suffix, *rendered, store);
    // The branch above counts inside store_settings_text; this line covers the rendering error, so
    // each call counts once.
    store.count_store(suffix);
    VORN_ERROR(kTarget, "Failed to store {} config: {}", suffix,
               settings_file_error_text(SettingsFileError::Serialise));
}

uint64_t current_thread_number() {
    static std::atomic<uint64_t> next{1};
    // Initialised once per thread, at its first call here, and constant afterwards. The number
    // keeps temporary names of two threads apart even when both read the same clock value.
    thread_local const uint64_t number = next.fetch_add(1);
    return number;
}

std::string temporary_file_stamp(int64_t realtime_ns, uint64_t attempt) {
    // With pid 812 on the first thread, a clock of 5000 gives "812_ThreadId(1)_5000", and a clock
    // of -5 on attempt 2 gives "812_ThreadId(1)_2". A minus sign must not appear, because the
    // clean-up in stale_temporaries.cpp accepts digits only.
    const std::string time = realtime_ns >= 0 ? std::to_string(realtime_ns) : std::to_string(attempt);
    return fmt::format("{}_ThreadId({})_{}", ::getpid(), current_thread_number(), time);
}

}  // namespace vorn_common::config
