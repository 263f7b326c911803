#pragma once

// The two ends of a transfer job as the job runner sees them: a source that lists and reads the
// job's files and a destination that writes them. Each end is this machine's file system or the
// peer, reached over a connection; every call answers through its callback, which may run on
// any thread, at once or later (the runner takes it back to its own thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/jobs/local_files.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::jobs {

template <class T>
using Then = std::function<void(vorn_common::Result<T>)>;
using Finished = std::function<void(vorn_common::Status)>;

// One file of a job: its path below the job's source ("" for a job of one file), with "/"
// between the parts, and its size.
struct JobFile {
    std::string relative;
    uint64_t size = 0;
};

struct JobListing {
    bool directory = false;
    std::vector<JobFile> files;
};

// The bytes of one file, in order.
class ChunkReader {
  public:
    virtual ~ChunkReader() = default;  // stops reading
    // The next chunk (at most kChunkSize bytes); an empty one at the end.
    virtual void read(Then<std::string> then) = 0;
};

// Where the bytes of one file go: a temporary until commit().
class ChunkWriter {
  public:
    virtual ~ChunkWriter() = default;
    virtual void write(std::string bytes, Finished then) = 0;
    // Every byte is written: the file replaces the destination.
    virtual void commit(Finished then) = 0;
    // No more bytes: the temporary stays for a resume (`keep`) or goes.
    virtual void abandon(bool keep) = 0;
};

class JobSource {
  public:
    virtual ~JobSource() = default;
    virtual void list(Then<JobListing> then) = 0;
    // The file with the digest of its first `prefix` bytes (none: no digest).
    virtual void inspect(const JobFile& file, std::optional<uint64_t> prefix, Then<FileState> then) = 0;
    virtual void open(const JobFile& file, uint64_t offset, Then<std::unique_ptr<ChunkReader>> then) = 0;
};

// The destination's file of one name and its temporary.
struct TargetState {
    FileState file;
    uint64_t partial = 0;  // bytes of a temporary left by an earlier attempt
};

class JobDestination {
  public:
    virtual ~JobDestination() = default;
    // The destination path of a file, as the user interface names it.
    virtual std::string pathOf(const std::string& relative) const = 0;
    virtual void probe(const std::string& relative, Then<TargetState> then) = 0;
    // The file (or its temporary) with the digest of its first `prefix` bytes.
    virtual void inspect(const std::string& relative, bool temporary, uint64_t prefix, Then<FileState> then) = 0;
    // A writer whose temporary keeps its first `keep` bytes; `size` is the file's whole size.
    virtual void open(const std::string& relative, uint64_t keep, uint64_t size,
                      Then<std::unique_ptr<ChunkWriter>> then) = 0;
};

struct JobSides {
    std::unique_ptr<JobSource> source;
    std::unique_ptr<JobDestination> destination;
};

// This machine's file system as a source (`path`: a file, or a directory whose files go) and
// as a destination (`path`: the destination of the job's one file, or the directory that
// receives a directory's files).
std::unique_ptr<JobSource> localSource(std::string path, bool includeHidden);
std::unique_ptr<JobDestination> localDestination(std::string path);

}  // namespace quillmar::core::jobs
