/*
 * Translates between the peer's path texts and places under one root directory. resolve() parses a
 * text in the peer's style, normalises it and accepts it only if it lies under the root both as
 * written and once symbolic links are followed; textOf() goes the other way. links() offers the
 * same link test to directory listings, and drives() uses it when it lists the root.
 */
#include "host/core/peer/file_sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace quillmar::core::peer {
namespace {

namespace fs = std::filesystem;

// Whether `place` is `base` or below it (both lexically normal).
bool within(const fs::path& base, const fs::path& place) {
    // Compares whole path components, so "/srv/ab" is not within "/srv/a" although the text begins
    // alike.
    auto [b, p] = std::mismatch(base.begin(), base.end(), place.begin(), place.end());
    return b == base.end();
}

bool driveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

FileSandbox::FileSandbox(const fs::path& root, const std::string& home, bool windows) : m_windows(windows) {
    std::error_code ec;
    m_root = fs::weakly_canonical(root, ec);
    if (ec) m_root = root.lexically_normal();
    m_home = (m_root / home).lexically_normal();
}

bool FileSandbox::inside(const fs::path& place) const {
    std::error_code ec;
    // Symbolic links in the existing part of the path are followed: where they lead counts.
    auto real = fs::weakly_canonical(place, ec);
    return !ec && within(m_root, real);
}

std::optional<fs::path> FileSandbox::resolve(const std::string& text) const {
    if (text.empty()) return inside(m_home) ? std::optional(m_home) : std::nullopt;
    // System calls end a path at the first NUL, so they would act on a shorter path than the one
    // checked here.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    fs::path place;
    if (m_windows) {
        // "C:", "C:\dir\file" or "C:/dir": the root's directory "C" and below.
        if (text.size() < 2 || !driveLetter(text[0]) || text[1] != ':') return std::nullopt;
        if (text.size() > 2 && text[2] != '\\' && text[2] != '/') return std::nullopt;
        place = m_root / std::string(1, char(std::toupper(static_cast<unsigned char>(text[0]))));
        // The min() lets a bare "C:" give an empty rest, where substr(3) would throw.
        std::string rest = text.substr(std::min<size_t>(text.size(), 3));
        std::replace(rest.begin(), rest.end(), '\\', '/');
        // "C:\\etc" with two backslashes leaves "/etc" here, and appending an absolute path would
        // replace `place` altogether; relative_path() strips the leading slash.
        if (!rest.empty()) place /= fs::path(rest).relative_path();
    } else {
        fs::path given(text);
        if (!given.is_absolute()) return std::nullopt;
        place = given;
    }
    place = place.lexically_normal();
    // Normalising keeps a trailing slash as an empty last component; dropping it makes "/r/docs/"
    // and "/r/docs" the same place.
    if (!place.empty() && place.filename().empty()) place = place.parent_path();
    // A link below the root that leads outside passes the first test and fails the second. The
    // place returned still has its links unresolved.
    if (!within(m_root, place) || !inside(place)) return std::nullopt;
    return place;
}

std::vector<jobs::ListedEntry> FileSandbox::drives() const {
    std::vector<jobs::ListedEntry> drives;
    auto entries = jobs::listDirectory(m_root, false, links());
    if (!entries.ok()) return drives;
    for (const auto& entry : entries.value())
        if (jobs::isDirectoryType(entry.type) && entry.name.size() == 1 && driveLetter(entry.name[0]))
            drives.push_back({jobs::kDrive, entry.name + ":", 0, entry.modified});
    return drives;
}

std::string FileSandbox::textOf(const fs::path& place) const {
    if (!m_windows) return place.string();
    auto relative = place.lexically_relative(m_root);
    std::string text;
    // For the place C/dir/f below the root, the first part gives "C:" and the others add "\dir"
    // and "\f".
    for (const auto& part : relative) {
        if (text.empty()) {
            text = part.string() + ":";
            continue;
        }
        text += '\\' + part.string();
    }
    // Only a bare drive has two characters here; it becomes "C:\".
    if (text.size() == 2) text += '\\';
    return text;
}

jobs::LinkFilter FileSandbox::links() const {
    // The filter keeps a pointer to this sandbox, which must outlive it.
    return [this](const fs::path& link) { return inside(link); };
}

std::string FileSandbox::join(const std::string& dir, const std::string& name) const {
    if (dir.empty()) return name;
    if (dir.back() == '/' || (m_windows && dir.back() == '\\')) return dir + name;
    return dir + separator() + name;
}

}  // namespace quillmar::core::peer
