#pragma once

// The file system work of transfers and listings on one machine's disk: directory listings in
// the form the user interface reads, recursive file lists, empty directories, removal, renaming,
// digests, a reader from an offset and a writer through a temporary file. Used for this
// machine's side of a file-transfer session and for the simulated peer's sandbox. Errors carry
// the system's reason.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::jobs {

// The bytes of one chunk of a transfer, each way.
inline constexpr size_t kChunkSize = 64 * 1024;

// The kinds of a listed entry: below 3 directories, 3 a drive, 4 and above files.
enum EntryType : int32_t { kDirectory = 0, kDirectoryLink = 1, kDrive = 3, kFile = 4, kFileLink = 5 };

inline bool isDirectoryType(int32_t type) { return type < kDrive; }

struct ListedEntry {
    int32_t type = kFile;
    std::string name;  // for recursive lists the path below the listed directory
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since the epoch
};

// Whether a symbolic link (given by its path) is listed and followed; none: every link is.
using LinkFilter = std::function<bool(const std::filesystem::path& link)>;

// The entries of a directory by name; hidden ones (a name beginning with ".") only with
// `includeHidden`. A link whose target is gone is listed as a file of size 0.
vorn_common::Result<std::vector<ListedEntry>> listDirectory(const std::filesystem::path& dir, bool includeHidden,
                                                            const LinkFilter& links = {});
// Every file below `dir`, through its directories (and the links `links` accepts), named by
// its path below `dir` with `separator` between the parts.
vorn_common::Result<std::vector<ListedEntry>> filesUnder(const std::filesystem::path& dir, bool includeHidden,
                                                         const LinkFilter& links = {}, char separator = '/');
// The directories below `dir` (itself included) that hold nothing a copy would carry: no file
// and no directory, hidden ones counted only with `includeHidden`.
vorn_common::Result<std::vector<std::filesystem::path>> emptyDirsUnder(const std::filesystem::path& dir,
                                                                       bool includeHidden,
                                                                       const LinkFilter& links = {});

// A listing as the user interface decodes it: {"id", "path", "entries": [{"entry_type",
// "modified_time", "name", "size"}]}.
nlohmann::ordered_json listingJson(int64_t id, const std::string& path, const std::vector<ListedEntry>& entries);

// Removes a file (or a link), never a directory.
vorn_common::Status removeFile(const std::filesystem::path& path);
// Removes the directories of the tree at `path` that hold no file, deepest first, `path` last;
// fails with the reason of the first one that cannot go.
vorn_common::Status removeEmptyDirs(const std::filesystem::path& path);
// Makes a directory and its missing parents.
vorn_common::Status createDirectory(const std::filesystem::path& path);
// Gives an entry a new name in the same directory; `newName` is one plain name.
vorn_common::Status renameEntry(const std::filesystem::path& path, const std::string& newName);

// Whether `name` is one plain name: not empty, ".", ".." and without "/" or NUL.
bool plainName(const std::string& name);

// A file as seen for a conflict or a resume: whether it exists, its size and (when asked) the
// SHA-256 of its first bytes as hexadecimal text.
struct FileState {
    bool exists = false;
    uint64_t size = 0;
    std::string digest;
};
// `prefix`: how many of the first bytes to digest (at most the size); none: no digest.
vorn_common::Result<FileState> inspectFile(const std::filesystem::path& path, std::optional<uint64_t> prefix);

// Reads a file from an offset.
class FileReader {
  public:
    static vorn_common::Result<std::unique_ptr<FileReader>> open(const std::filesystem::path& path, uint64_t offset);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The next bytes, at most `max`; empty at the end.
    vorn_common::Result<std::string> read(size_t max = kChunkSize);

  private:
    FileReader(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::filesystem::path m_path;
};

// Writes a file through a temporary beside it: the bytes go into the temporary, which commit()
// fsyncs and renames over the destination, so an existing destination keeps its bytes until the
// new ones are whole. discard() removes the temporary; an object destroyed without either keeps
// it, for a later resume.
class TemporaryFile {
  public:
    // The temporary of a destination: "." + its name + ".part", in the same directory.
    static std::filesystem::path temporaryOf(const std::filesystem::path& destination);
    // Opens the temporary keeping its first `keep` bytes (0: empty), after making the missing
    // directories above the destination; a new one gets `mode` (before the umask).
    static vorn_common::Result<std::unique_ptr<TemporaryFile>> open(const std::filesystem::path& destination,
                                                                    uint64_t keep, unsigned mode = 0666);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    vorn_common::Status write(std::string_view bytes);
    vorn_common::Status commit();
    void discard();

  private:
    TemporaryFile(int fd, std::filesystem::path destination, std::filesystem::path temporary)
        : m_fd(fd), m_destination(std::move(destination)), m_temporary(std::move(temporary)) {}
    void closeFile();

    int m_fd;
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
};

// "<reason>: <path>", the reason being the system's text of `error`.
vorn_common::Error systemError(int error, const std::filesystem::path& path);

}  // namespace quillmar::core::jobs
