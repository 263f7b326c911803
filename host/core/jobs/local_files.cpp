/*
 * Lists, digests, reads, writes, renames and removes files on the local disk through POSIX calls,
 * and hands failures back as values built from errno. One listing of a single directory underlies
 * both recursive walks, so they share its sorting, hidden-name rule and link filter. Reading and
 * writing go through two objects that each own one descriptor: a reader that advances from a
 * chosen offset, and a writer whose bytes stay in a temporary until they are committed. The writer
 * has to be opened, written and then committed or discarded in that order, since both endings
 * close the descriptor and later writes fail with EBADF.
 */
#include "host/core/jobs/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmar::core::jobs {
namespace {

namespace fs = std::filesystem;
using vorn_common::Error;
using vorn_common::ErrorKind;

bool hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// One directory's names, without "." and "..".
vorn_common::Result<std::vector<std::string>> namesIn(const fs::path& dir) {
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return systemError(errno, dir);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before the loop and saved before closedir can change it.
    errno = 0;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int error = errno;
    ::closedir(handle);
    if (error != 0) return systemError(error, dir);
    // readdir gives names in no particular order; sorting makes listings, and the walks built on
    // them, repeatable for an unchanged tree.
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of one name: its kind after following an accepted link. None: a link refused.
std::optional<ListedEntry> entryOf(const fs::path& dir, const std::string& name, const LinkFilter& links) {
    fs::path path = dir / name;
    struct stat own {};
    // An entry that cannot be examined, for instance because it vanished after its name was read,
    // is left out instead of failing the whole listing.
    if (::lstat(path.c_str(), &own) != 0) return std::nullopt;
    ListedEntry entry;
    entry.name = name;
    entry.modified = own.st_mtime;
    if (S_ISLNK(own.st_mode)) {
        // The filter sees the path of the link itself and is asked before stat, so the target of a
        // refused link is not touched.
        if (links && !links(path)) return std::nullopt;
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) return entry;  // a dangling link: a file of size 0
        // The kind decides how the walks go on: kDirectoryLink is below kDrive and is entered like
        // a real directory, while kFileLink counts as a file. Size and time come from the target.
        entry.type = S_ISDIR(target.st_mode) ? kDirectoryLink : kFileLink;
        entry.size = S_ISDIR(target.st_mode) ? 0 : uint64_t(target.st_size);
        entry.modified = target.st_mtime;
        return entry;
    }
    entry.type = S_ISDIR(own.st_mode) ? kDirectory : kFile;
    entry.size = S_ISDIR(own.st_mode) ? 0 : uint64_t(own.st_size);
    return entry;
}

vorn_common::Status collectFiles(const fs::path& dir, const std::string& prefix, bool includeHidden,
                                 const LinkFilter& links, char separator, int depth, std::vector<ListedEntry>& out) {
    // Links may form loops; a tree deeper than this is refused rather than followed forever.
    if (depth > 64) return Error{ErrorKind::InvalidData, "the directory tree is too deep: " + dir.string()};
    // An unreadable directory ends the whole walk with its error, so a caller does not take a
    // partial list for the full one.
    auto entries = listDirectory(dir, includeHidden, links);
    if (!entries.ok()) return entries.error();
    for (auto& entry : entries.value()) {
        // The names grow on the way down: with separator '/', the file "c.txt" in "b" in "a"
        // becomes "a/b/c.txt". The path on disk is built apart from this, from `dir` and the plain
        // entry name, so another separator does not affect it.
        std::string name = prefix.empty() ? entry.name : prefix + separator + entry.name;
        if (isDirectoryType(entry.type)) {
            auto below = collectFiles(dir / entry.name, name, includeHidden, links, separator, depth + 1, out);
            if (!below.ok()) return below;
        } else {
            entry.name = std::move(name);
            out.push_back(std::move(entry));
        }
    }
    return {};
}

// Whether the tree at `dir` holds nothing a copy would carry; adds its empty directories.
vorn_common::Result<bool> collectEmpty(const fs::path& dir, bool includeHidden, const LinkFilter& links, int depth,
                                       std::vector<fs::path>& out) {
    if (depth > 64) return Error{ErrorKind::InvalidData, "the directory tree is too deep: " + dir.string()};
    auto entries = listDirectory(dir, includeHidden, links);
    if (!entries.ok()) return entries.error();
    size_t before = out.size();
    bool empty = true;
    for (const auto& entry : entries.value()) {
        if (!isDirectoryType(entry.type)) {
            empty = false;
            continue;
        }
        auto below = collectEmpty(dir / entry.name, includeHidden, links, depth + 1, out);
        if (!below.ok()) return below.error();
        // A subdirectory counts as content even when it is empty itself: if "a" holds only an
        // empty "b", just "b" is reported. Names left out by the hidden rule or the link filter do
        // not count, so a directory holding only ".x" is reported unless `includeHidden` is set.
        empty = false;
    }
    if (empty) out.insert(out.begin() + std::ptrdiff_t(before), dir);
    return empty;
}

}  // namespace

// Takes the error number by value, so callers must pass errno before another call, such as close,
// can overwrite it.
vorn_common::Error systemError(int error, const fs::path& path) {
    ErrorKind kind = error == ENOENT                     ? ErrorKind::NotFound
                     : error == EACCES || error == EPERM ? ErrorKind::PermissionDenied
                                                         : ErrorKind::Other;
    return Error{kind, std::string(std::strerror(error)) + ": " + path.string()};
}

vorn_common::Result<std::vector<ListedEntry>> listDirectory(const fs::path& dir, bool includeHidden,
                                                            const LinkFilter& links) {
    auto names = namesIn(dir);
    if (!names.ok()) return names.error();
    std::vector<ListedEntry> entries;
    for (const auto& name : names.value()) {
        if (!includeHidden && hidden(name)) continue;
        if (auto entry = entryOf(dir, name, links)) entries.push_back(std::move(*entry));
    }
    return entries;
}

vorn_common::Result<std::vector<ListedEntry>> filesUnder(const fs::path& dir, bool includeHidden,
                                                         const LinkFilter& links, char separator) {
    std::vector<ListedEntry> files;
    auto collected = collectFiles(dir, {}, includeHidden, links, separator, 0, files);
    if (!collected.ok()) return collected.error();
    return files;
}

vorn_common::Result<std::vector<fs::path>> emptyDirsUnder(const fs::path& dir, bool includeHidden,
                                                          const LinkFilter& links) {
    std::vector<fs::path> dirs;
    auto collected = collectEmpty(dir, includeHidden, links, 0, dirs);
    if (!collected.ok()) return collected.error();
    return dirs;
}

nlohmann::ordered_json listingJson(int64_t id, const std::string& path, const std::vector<ListedEntry>& entries) {
    // Starting from an explicit array makes an empty directory give [] and not null.
    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        nlohmann::ordered_json e;
        e["entry_type"] = entry.type;
        e["modified_time"] = entry.modified;
        e["name"] = entry.name;
        e["size"] = entry.size;
        list.push_back(std::move(e));
    }
    nlohmann::ordered_json listing;
    listing["id"] = id;
    listing["path"] = path;
    listing["entries"] = std::move(list);
    return listing;
}

vorn_common::Status removeFile(const fs::path& path) {
    struct stat own {};
    // lstat looks at the link and not its target, so a link to a directory passes the check below
    // and only the link is removed.
    if (::lstat(path.c_str(), &own) != 0) return systemError(errno, path);
    if (S_ISDIR(own.st_mode)) return systemError(EISDIR, path);
    if (::unlink(path.c_str()) != 0) return systemError(errno, path);
    return {};
}

vorn_common::Status removeEmptyDirs(const fs::path& path) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) return systemError(errno, path);
    if (!S_ISDIR(own.st_mode)) return systemError(ENOTDIR, path);
    auto names = namesIn(path);
    if (!names.ok()) return names.error();
    for (const auto& name : names.value()) {
        struct stat child {};
        // Links to directories are not entered, so nothing outside the tree is removed. Files and
        // links stay where they are and make the rmdir of their directory fail.
        if (::lstat((path / name).c_str(), &child) == 0 && S_ISDIR(child.st_mode)) {
            auto removed = removeEmptyDirs(path / name);
            if (!removed.ok()) return removed;
        }
    }
    // rmdir itself enforces the emptiness. With an empty "a/b" and a file in "a/c", "b" goes, "c"
    // fails and "a" is not tried; what was removed before the failure is not restored.
    if (::rmdir(path.c_str()) != 0) return systemError(errno, path);
    return {};
}

vorn_common::Status createDirectory(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return systemError(ec.value(), path);
    // An existing directory, or a link to one, is accepted as success; a path that is something
    // else is an error.
    if (!fs::is_directory(path, ec)) return systemError(EEXIST, path);
    return {};
}

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

vorn_common::Status renameEntry(const fs::path& path, const std::string& newName) {
    if (!plainName(newName)) return Error{ErrorKind::InvalidInput, "not a valid name: " + newName};
    fs::path target = path.parent_path() / newName;
    struct stat existing {};
    // rename would silently replace an existing file, so a taken name is refused first. lstat also
    // counts a dangling link as taken, and the entry's own current name is refused too.
    if (::lstat(target.c_str(), &existing) == 0) return systemError(EEXIST, target);
    if (::rename(path.c_str(), target.c_str()) != 0) return systemError(errno, path);
    return {};
}

vorn_common::Result<FileState> inspectFile(const fs::path& path, std::optional<uint64_t> prefix) {
    FileState state;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file is an answer and not an error: the state goes back with `exists` false.
        if (errno == ENOENT) return state;
        return systemError(errno, path);
    }
    state.exists = true;
    state.size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
    // A prefix of 0 differs from none: it still yields a digest, that of no bytes. Directories get
    // size 0 and no digest.
    if (!prefix || S_ISDIR(info.st_mode)) return state;
    auto reader = FileReader::open(path, 0);
    if (!reader.ok()) return reader.error();
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    // For a prefix of 100000 and a file of 70000 bytes, 70000 are digested: at most 65536 in the
    // first read, then the rest.
    uint64_t left = std::min(*prefix, state.size);
    while (left > 0) {
        auto chunk = reader.value()->read(size_t(std::min<uint64_t>(left, kChunkSize)));
        if (!chunk.ok()) return chunk.error();
        // The file may have shrunk since stat; without this stop the loop would not end, as `left`
        // would no longer fall.
        if (chunk.value().empty()) break;
        crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(chunk.value().data()),
                                  chunk.value().size());
        left -= chunk.value().size();
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    state.digest = hex;
    return state;
}

vorn_common::Result<std::unique_ptr<FileReader>> FileReader::open(const fs::path& path, uint64_t offset) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemError(errno, path);
    struct stat info {};
    // Opening a directory read-only succeeds, so it is refused here and not at the first read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return systemError(EISDIR, path);
    }
    if (offset > 0 && ::lseek(fd, off_t(offset), SEEK_SET) < 0) {
        int error = errno;
        ::close(fd);
        return systemError(error, path);
    }
    return std::unique_ptr<FileReader>(new FileReader(fd, path));
}

FileReader::~FileReader() { ::close(m_fd); }

vorn_common::Result<std::string> FileReader::read(size_t max) {
    std::string bytes(max, '\0');
    for (;;) {
        // One successful read is enough, so a chunk may be shorter than `max` before the end of
        // the file; only an empty one marks the end. An interrupted call transferred nothing and
        // is repeated.
        ssize_t got = ::read(m_fd, bytes.data(), max);
        if (got >= 0) {
            bytes.resize(size_t(got));
            return bytes;
        }
        if (errno != EINTR) return systemError(errno, m_path);
    }
}

fs::path TemporaryFile::temporaryOf(const fs::path& destination) {
    // "/d/a.txt" gives "/d/.a.txt.part". Sharing the directory keeps the final rename within one
    // file system, and the leading dot keeps the temporary out of listings without hidden names.
    return destination.parent_path() / ("." + destination.filename().string() + ".part");
}

vorn_common::Result<std::unique_ptr<TemporaryFile>> TemporaryFile::open(const fs::path& destination, uint64_t keep,
                                                                        unsigned mode) {
    if (destination.filename().empty()) return systemError(EISDIR, destination);
    // A bare name such as "a.txt" has an empty parent, meaning the current directory, and there is
    // nothing to make.
    if (auto parent = destination.parent_path(); !parent.empty()) {
        auto made = createDirectory(parent);
        if (!made.ok()) return made.error();
    }
    fs::path temporary = temporaryOf(destination);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keep == 0 ? O_TRUNC : 0);
    int fd = ::open(temporary.c_str(), flags, mode);
    if (fd < 0) return systemError(errno, temporary);
    // Bytes after `keep` are cut off and writing goes on from there. `keep` must not exceed the
    // temporary's size, because ftruncate would fill the difference with zeros.
    if (keep > 0 && (::ftruncate(fd, off_t(keep)) != 0 || ::lseek(fd, off_t(keep), SEEK_SET) < 0)) {
        int error = errno;
        ::close(fd);
        return systemError(error, temporary);
    }
    return std::unique_ptr<TemporaryFile>(new TemporaryFile(fd, destination, temporary));
}

TemporaryFile::~TemporaryFile() { closeFile(); }

void TemporaryFile::closeFile() {
    if (m_fd >= 0) ::close(m_fd);
    // The mark stops the destructor from closing the same number again after commit() or
    // discard(), when it may already belong to another file.
    m_fd = -1;
}

vorn_common::Status TemporaryFile::write(std::string_view bytes) {
    if (m_fd < 0) return systemError(EBADF, m_temporary);
    while (!bytes.empty()) {
        ssize_t put = ::write(m_fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return systemError(errno, m_temporary);
        }
        // write may accept only part: if 40000 of 65536 bytes go out, the next round sends the
        // remaining 25536. After an error, the bytes already accepted stay in the temporary.
        bytes.remove_prefix(size_t(put));
    }
    return {};
}

vorn_common::Status TemporaryFile::commit() {
    if (m_fd < 0) return systemError(EBADF, m_temporary);
    // The data must reach the disk before the rename; otherwise a crash could leave the
    // destination's name on incomplete contents. If fsync fails, the destination is untouched.
    if (::fsync(m_fd) != 0) return systemError(errno, m_temporary);
    closeFile();
    // When the rename fails the temporary is still there but closed: a second commit() gives
    // EBADF, while discard() can still remove it.
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) return systemError(errno, m_destination);
    return {};
}

void TemporaryFile::discard() {
    closeFile();
    ::unlink(m_temporary.c_str());
}

}  // namespace quillmar::core::jobs
