#include "host/core/runtime/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "libs/redact/redact.h"

namespace quillmar::core::trace {
namespace {

using Json = nlohmann::ordered_json;

struct TraceFile {
    std::mutex mutex;
    int fd = -1;
    bool opened = false;

    void open() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        const char* path = std::getenv(kEnvironmentVariable);
        if (path && *path) {
            fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
            // A file that already existed keeps its mode on open; the trace may hold peer IDs.
            if (fd >= 0) ::fchmod(fd, 0600);
        }
        opened = true;
    }
};

TraceFile& file() {
    static auto* f = new TraceFile();
    return *f;
}

// Operations whose argument "value" is a secret though its name says nothing of it: the OS
// password that session_input_os_password types on the peer, and the text session_input_string
// types (often a password pasted from the clipboard).
bool valueIsSecret(const Json& line) {
    return line["op"] == "session_input_os_password" || line["op"] == "session_input_string";
}

// Byte arguments carry texts (the UI-to-plugin message), so they are traced as text.
std::string bytesAsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

bool enabled() {
    auto& f = file();
    std::lock_guard lock(f.mutex);
    if (!f.opened) f.open();
    return f.fd >= 0;
}

void reopen() {
    auto& f = file();
    std::lock_guard lock(f.mutex);
    f.open();
}

Call::Call(const char* operation, const char* mode, std::optional<int64_t> port) {
    m_line["op"] = operation;
    m_line["mode"] = mode;
    m_line["window"] = port ? Json(*port >> 40) : Json(nullptr);
    m_line["args"] = Json::object();
}

void Call::arg(const char* name, const std::string& value) { m_line["args"][name] = value; }
void Call::arg(const char* name, const std::optional<std::string>& value) {
    m_line["args"][name] = value ? Json(*value) : Json(nullptr);
}
void Call::arg(const char* name, const std::vector<std::string>& value) { m_line["args"][name] = value; }
void Call::arg(const char* name, const std::vector<uint8_t>& value) { m_line["args"][name] = bytesAsText(value); }
void Call::arg(const char* name, const SessionId& value) { m_line["args"][name] = value.text(); }
void Call::arg(const char* name, const std::vector<int32_t>& value) { m_line["args"][name] = value; }
void Call::arg(const char* name, bool value) { m_line["args"][name] = value; }
void Call::arg(const char* name, int32_t value) { m_line["args"][name] = value; }
void Call::arg(const char* name, int64_t value) { m_line["args"][name] = value; }
void Call::arg(const char* name, uint64_t value) { m_line["args"][name] = value; }

void Call::write() {
    // Every text argument goes through the redactor; the pair rule needs the raw texts together.
    auto& args = m_line["args"];
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto& [name, value] : args.items())
        if (value.is_string()) texts.emplace_back(name, value.get<std::string>());
    for (auto& [name, value] : redact::redact_arguments(texts)) args[name] = value;
    if (valueIsSecret(m_line) && args.contains("value") && args["value"] != "")
        args["value"] = std::string(redact::kMask);
    for (auto& [name, value] : args.items()) {
        if (value.is_array() && redact::is_secret_name(name)) {
            value = std::string(redact::kMask);
        } else if (value.is_array()) {
            for (auto& item : value)
                if (item.is_string()) item = redact::redact_text(item.get<std::string>());
        }
    }
    std::string line = m_line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    auto& f = file();
    std::lock_guard lock(f.mutex);
    if (!f.opened) f.open();
    if (f.fd < 0) return;
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(f.fd, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace quillmar::core::trace
