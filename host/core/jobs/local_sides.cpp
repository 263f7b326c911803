// This machine's file system as either end of a job. Every call does its disk work at once, on
// the thread that calls it (the runner's transfer thread), and answers before it returns.

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "host/core/jobs/job_sides.h"

namespace quillmar::core::jobs {
namespace {

namespace fs = std::filesystem;

// A job on a single file uses the empty relative name. Joining it would add a trailing slash,
// "/d/a.txt" becoming "/d/a.txt/", which the system resolves as a directory, so the base is
// returned as it is.
fs::path below(const std::string& base, const std::string& relative) {
    return relative.empty() ? fs::path(base) : fs::path(base) / relative;
}

class LocalReader : public ChunkReader {
  public:
    explicit LocalReader(std::unique_ptr<FileReader> file) : m_file(std::move(file)) {}
    // The result of the read is passed on whole, so a failed read reaches the callback as its
    // error and not as an empty chunk.
    void read(Then<std::string> then) override { then(m_file->read()); }

  private:
    std::unique_ptr<FileReader> m_file;
};

class LocalWriter : public ChunkWriter {
  public:
    explicit LocalWriter(std::unique_ptr<TemporaryFile> file) : m_file(std::move(file)) {}
    void write(std::string bytes, Finished then) override { then(m_file->write(bytes)); }
    void commit(Finished then) override { then(m_file->commit()); }
    // With keep set nothing is discarded here, so that a later probe can report the temporary's
    // size and a later open can go on from it.
    void abandon(bool keep) override {
        if (!keep) m_file->discard();
    }

  private:
    std::unique_ptr<TemporaryFile> m_file;
};

class LocalSource : public JobSource {
  public:
    LocalSource(std::string path, bool includeHidden) : m_path(std::move(path)), m_includeHidden(includeHidden) {}

    void list(Then<JobListing> then) override {
        struct stat info {};
        // stat follows symbolic links, so a link to a directory is listed as a directory. A path
        // that cannot be examined ends the listing with the system's error.
        if (::stat(m_path.c_str(), &info) != 0) return then(systemError(errno, m_path));
        JobListing listing;
        if (!S_ISDIR(info.st_mode)) {
            // below() turns the empty name back into m_path, so inspect and open reach this same
            // file. A 10-byte file gives the single entry {"", 10}.
            listing.files.push_back({"", uint64_t(info.st_size)});
            return then(std::move(listing));
        }
        // The flag, not the number of entries, tells a directory from a file: a directory without
        // files answers with an empty list and this set.
        listing.directory = true;
        auto files = filesUnder(m_path, m_includeHidden);
        if (!files.ok()) return then(files.error());
        for (auto& file : files.value()) listing.files.push_back({std::move(file.name), file.size});
        then(std::move(listing));
    }
    void inspect(const JobFile& file, std::optional<uint64_t> prefix, Then<FileState> then) override {
        then(inspectFile(below(m_path, file.relative), prefix));
    }
    void open(const JobFile& file, uint64_t offset, Then<std::unique_ptr<ChunkReader>> then) override {
        auto reader = FileReader::open(below(m_path, file.relative), offset);
        if (!reader.ok()) return then(reader.error());
        then(std::unique_ptr<ChunkReader>(std::make_unique<LocalReader>(std::move(reader.value()))));
    }

  private:
    std::string m_path;
    bool m_includeHidden;
};

class LocalDestination : public JobDestination {
  public:
    explicit LocalDestination(std::string path) : m_path(std::move(path)) {}

    std::string pathOf(const std::string& relative) const override { return below(m_path, relative).string(); }
    void probe(const std::string& relative, Then<TargetState> then) override {
        fs::path path = below(m_path, relative);
        auto file = inspectFile(path, std::nullopt);
        if (!file.ok()) return then(file.error());
        // The two failures count differently: an error on the target fails the probe, while one on
        // the temporary means 0 bytes to resume from. A 4096-byte temporary is reported as 4096.
        auto temporary = inspectFile(TemporaryFile::temporaryOf(path), std::nullopt);
        then(TargetState{file.value(), temporary.ok() ? temporary.value().size : 0});
    }
    void inspect(const std::string& relative, bool temporary, uint64_t prefix, Then<FileState> then) override {
        fs::path path = below(m_path, relative);
        // The caller names the final target in both cases; the temporary's path is derived from it
        // here, by the same rule that probe uses.
        then(inspectFile(temporary ? TemporaryFile::temporaryOf(path) : path, prefix));
    }
    void open(const std::string& relative, uint64_t keep, uint64_t, Then<std::unique_ptr<ChunkWriter>> then) override {
        auto file = TemporaryFile::open(below(m_path, relative), keep);
        if (!file.ok()) return then(file.error());
        then(std::unique_ptr<ChunkWriter>(std::make_unique<LocalWriter>(std::move(file.value()))));
    }

  private:
    std::string m_path;
};

}  // namespace

std::unique_ptr<JobSource> localSource(std::string path, bool includeHidden) {
    return std::make_unique<LocalSource>(std::move(path), includeHidden);
}

std::unique_ptr<JobDestination> localDestination(std::string path) {
    return std::make_unique<LocalDestination>(std::move(path));
}

}  // namespace quillmar::core::jobs
