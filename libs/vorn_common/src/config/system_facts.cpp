/*
 * Asks the operating system for the facts through POSIX and Linux calls, and reads the machine
 * identifier from files. A source that fails gives none or an error value, so callers choose their
 * own fallback. The methods keep no state in the object, which is why one shared instance can
 * serve several stores and threads.
 */
#include "libs/vorn_common/src/config/system_facts.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::config {

std::optional<std::string> SystemFacts::env_home() const {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return std::string(home);
}

std::optional<std::string> SystemFacts::account_home() const {
    long recommended = sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` gives -1 when the system names no size, hence the fallback of 512. The strings of
    // the record live in this buffer, so the path is copied before it goes away.
    std::vector<char> buffer(recommended > 0 ? static_cast<size_t>(recommended) : 512);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account is not an error for `getpwuid_r`: it returns 0 and leaves `found` null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

Result<std::string> SystemFacts::host_name() const {
    char buffer[256] = {};
    // The last byte of the zeroed buffer is never offered to the call, so the text ends in a zero
    // even when the name is cut.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return make_error(ErrorKind::Other, std::strerror(errno));
    std::string name(buffer);
    if (!json_text::is_valid_utf8(name)) return make_error(ErrorKind::InvalidData, "host name is not valid UTF-8");
    return name;
}

std::optional<std::vector<std::vector<uint8_t>>> SystemFacts::hardware_addresses() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<std::vector<uint8_t>> out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // `sll_halen` can exceed the 8 bytes of `sll_addr`: a 20-byte InfiniBand address is cut to
        // its first 8. A length of 0 adds an empty address.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        out.emplace_back(link->sll_addr, link->sll_addr + length);
    }
    freeifaddrs(list);
    return out;
}

std::optional<std::string> SystemFacts::machine_id() const {
    if (auto id = read_identifier_file("/etc/machine-id")) return id;
    return read_identifier_file("/var/lib/dbus/machine-id");
}

int64_t SystemFacts::realtime_ns() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // `tv_nsec` counts forward even before 1970: 1.5 seconds before the epoch is -2 s plus
    // 500,000,000 ns, which gives -1,500,000,000.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::shared_ptr<const SystemFacts> real_system_facts() {
    static const auto facts = std::make_shared<const SystemFacts>();
    return facts;
}

std::optional<std::string> read_identifier_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    // Only the first line counts: an empty file fails here, and a blank first line gives none even
    // when text follows. "abc" with a CR LF line end gives "abc".
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace vorn_common::config
