#include "libs/vorn_common/src/config/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::config {
namespace {

constexpr mode_t kIpcDirMode = 01777;

// Joins like a path push: an absolute `name` replaces `base`; otherwise one "/" separates them.
std::string join(std::string base, std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    if (base.empty()) return std::string(name);
    if (base.back() != '/') base.push_back('/');
    base.append(name);
    return base;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The directory name: the qualifier (empty), the organisation id and the application name, each
// with spaces replaced by "-", the empty ones left out, joined with ".".
std::string directory_name(const std::string& org, const std::string& app) {
    std::string out;
    for (const std::string* part : {&org, &app}) {
        if (part->empty()) continue;
        if (!out.empty()) out.push_back('.');
        out.append(replace_all(*part, " ", "-"));
    }
    return out;
}

// Opens `dir` without following a link and, when it is a directory that this user or root owns,
// gives it the mode 01777. A root-owned directory that this user cannot change passes only when
// others cannot replace what it holds (sticky, or not writable by group and others).
bool secure_ipc_dir(const std::string& dir) {
    int fd;
    do {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool passed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (st.st_uid == ::geteuid()) {
            int rc;
            do {
                rc = ::fchmod(fd, kIpcDirMode);
            } while (rc != 0 && errno == EINTR);
            passed = rc == 0;
        } else if (st.st_uid == 0) {
            passed = (st.st_mode & S_ISVTX) || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        }
    }
    ::close(fd);
    return passed;
}

}  // namespace

SharedText& app_name_static(Store& store) { return store.app_name(); }

std::optional<std::string> home_dir(Store& store) {
    auto facts = store.facts();
    if (auto env = facts->env_home(); env && !env->empty()) return env;
    if (auto account = facts->account_home(); account && !account->empty()) return account;
    return std::nullopt;
}

std::filesystem::path config_dir_join(std::string_view name, Store& store) {
    const std::string org = store.org_id();
    return store.app_name().read([&](const std::string& app) -> std::filesystem::path {
        const std::string dir_name = directory_name(org, app);
        auto home = home_dir(store);
        if (!home) return {};
        std::string dir = join(join(*home, "Library/Application Support"), dir_name);
        if (json_text::is_valid_utf8(dir)) dir = replace_all(std::move(dir), "Application Support", "Preferences");
        return join(std::move(dir), name);
    });
}

std::filesystem::path config_file_path(std::string_view suffix, Store& store) {
    std::string file_name = store.app_name().get();
    file_name.append(suffix);
    std::string path = config_dir_join(file_name, store).string();
    if (path.empty()) return {};
    // The extension is added, never replaced: "My.App" gives "My.App.toml".
    return path + ".toml";
}

std::filesystem::path log_dir(Store& store) {
    if (auto home = home_dir(store)) return join(*home, "Library/Logs/" + store.app_name().get());
    std::filesystem::path dir = config_dir_join("", store);
    // The parent of "<dir>/" is the directory that contains <dir>.
    std::filesystem::path parent = dir.parent_path().parent_path();
    if (dir.empty() || parent.empty()) return {};
    return parent / "log";
}

std::string ipc_path(std::string_view postfix, Store& store) {
    const std::string dir = "/tmp/" + store.app_name().get();
    ::mkdir(dir.c_str(), 0777);  // an existing directory is checked below like a new one
    store.record_ipc_dir(dir, secure_ipc_dir(dir));
    std::string path = dir + "/ipc";
    path.append(postfix);
    if (!json_text::is_valid_utf8(path)) return {};
    return path;
}

bool ipc_dir_trusted(std::string_view path, Store& store) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    return store.ipc_dir_passed(path.substr(0, slash));
}

}  // namespace vorn_common::config
