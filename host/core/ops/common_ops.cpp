// The common channel: transfer job numbers, the update check and the download of update
// packages, the printer driver.

#include <sys/utsname.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core {
namespace {

using nlohmann::ordered_json;

// What follows either prefix in a key is its argument: "download-file-1.4" asks about the tag
// "1.4".
constexpr std::string_view kDownloadFile = "download-file-";
constexpr std::string_view kDownloadData = "download-data-";

std::string machineName() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
}

bool isWebUrl(const std::string& url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace

// Made on first use, under the lock so that two threads cannot both make it. With create false the
// result is null until a download has been asked for, and callers must test for that. The object
// stays owned by m_downloads.
state::Downloads* QuillmarCore::downloads(bool create) {
    std::lock_guard lock(m_stateMutex);
    if (!m_downloads && create) {
        // A directory of its own that only this user can enter (mode 0700), made fresh by
        // mkdtemp so no other user can have prepared it.
        std::error_code ec;
        auto temp = std::filesystem::temp_directory_path(ec);
        // mkdtemp writes the chosen name over the X's in this string and returns a pointer into
        // it, so the string must be writable and outlive the copy into m_downloadDir.
        std::string pattern = (temp / (m_profile.appName() + "-downloads-XXXXXX")).string();
        char* made = ec ? nullptr : ::mkdtemp(pattern.data());
        // m_downloads is still null here, so the next call with create set tries again.
        if (!made) {
            VORN_WARN(kLogTarget, "cannot make a directory for downloads");
            return nullptr;
        }
        m_downloadDir = made;
        // The proxy is passed as a function, so it can be read when needed instead of being fixed
        // now.
        m_downloads = std::make_unique<state::Downloads>(m_downloadDir, [this] { return proxy(); });
    }
    return m_downloads.get();
}

SyncResult<std::string> QuillmarCore::mainGetCommonSync(std::string key) {
    if (key == "transfer-job-id") {
        auto next = m_jobs.next();
        if (!next.ok()) {
            // The caller then counts on from its own last number.
            VORN_WARN(kLogTarget, "no transfer job number: {}", next.error().text);
            return std::string();
        }
        return std::to_string(next.value());
    }
    if (key.starts_with(kDownloadFile)) {
        std::string tag = key.substr(kDownloadFile.size());
        // This error is ordinary text in a successful answer, unlike the unknown key at the end,
        // which fails the call.
        if (tag.empty()) return std::string("error:no release tag");
        return m_profile.appName() + "-" + tag + "-" + machineName() + ".dmg";
    }
    if (key.starts_with(kDownloadData)) {
        // Asking for progress must not make the directory, hence false; before any download the
        // answer is kNotFound.
        auto* all = downloads(false);
        return all ? all->data(key.substr(kDownloadData.size())) : std::string(state::Downloads::kNotFound);
    }
    // This core takes no printer driver.
    if (key == "is-support-printer-driver" || key == "is-printer-installed") return std::string("false");
    return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, "main_get_common_sync: unknown key " + key};
}

void QuillmarCore::mainGetCommon(Reply<std::string> reply, std::string key) {
    auto value = mainGetCommonSync(key);
    // An unknown key is the only failure of the call above, so the message is built anew to name
    // this operation.
    if (!value.ok()) return reply.error(kBadArgumentCode, "main_get_common: unknown key " + key);
    reply.ok(value.value());
}

void QuillmarCore::mainSetCommon(Reply<void> reply, std::string key, std::string value) {
    // Read before the reply is answered or moved away, since the events below are sent after that.
    int64_t window = reply.windowId();
    if (key == "download-new-version") {
        // The call is answered at once, and the outcome follows as an event to the calling window,
        // with either the download's "id" or an "error".
        reply.ok();
        if (!isWebUrl(value)) {
            m_events.toWindow(window, eventJson("download-new-version", {{"error", "not a web link"}}));
            return;
        }
        auto* all = downloads(true);
        m_events.toWindow(window, all ? eventJson("download-new-version", {{"id", all->start(value)}})
                                      : eventJson("download-new-version", {{"error", "cannot store downloads"}}));
        return;
    }
    if (key == "cancel-downloader" || key == "remove-downloader") {
        // With no downloads there is nothing to cancel or remove, and the call still succeeds.
        if (auto* all = downloads(false)) key == "cancel-downloader" ? all->cancel(value) : all->remove(value);
        return reply.ok();
    }
    if (key == "update-me") {
        // The link is captured by value because the work may outlast this call's own parameters.
        later(std::move(reply), [this, value](Reply<void>& r) {
            // Nothing downloaded is ever run unchecked: the package must carry a detached
            // signature ("<link>.sig") made with the build's key. Installing is then still not
            // possible on this platform.
            auto* all = downloads(false);
            auto package = all ? all->finishedFileOf(value) : std::nullopt;
            if (!package) return r.error(kBadArgumentCode, "update-me: the package is not downloaded");
            auto signature = state::performHttp({value + ".sig", "get", std::nullopt, {}}, proxy(),
                                                m_setup.httpTimeout, std::atomic<bool>(false));
            std::filesystem::path signatureFile = package->string() + ".sig";
            // A failed fetch or a status other than 200 writes no file and is not reported here.
            // The check below still runs and alone decides whether the package is refused.
            if (signature.ok() && signature->statusCode == 200)
                if (auto written = state::replaceFile(signatureFile, signature->body); !written.ok())
                    return fail(r, written.error());
            if (auto verified = state::verifyPackageSignature(*package, signatureFile, m_setup.packageKey);
                !verified.ok()) {
                VORN_WARN(kLogTarget, "refusing the update package: {}", verified.error().text);
                return r.error(kInternalCode, "update-me: " + verified.error().text);
            }
            // Even a package that passes the check ends with this error.
            notSupported(r);
        });
        return;
    }
    if (key == "install-printer") {
        reply.ok();
        // The call itself succeeds; the refusal travels in the event, with "success" false.
        m_events.toWindow(window, eventJson("install-printer-res", {{"success", false}, {"msg", kNotSupported}}));
        return;
    }
    reply.error(kBadArgumentCode, "main_set_common: unknown key " + key);
}

void QuillmarCore::mainGetSoftwareUpdateUrl(Reply<void> reply) {
    // No release server is known to this core; a fixture names the newer release.
    int64_t window = reply.windowId();
    reply.ok();
    // The event is sent in either case, with an empty "url" when no release is named.
    m_events.toWindow(window, eventJson("check_software_update_finish", {{"url", m_facts.releaseUrl().value_or("")}}));
}

SyncResult<std::string> QuillmarCore::mainGetNewVersion() { return m_facts.releaseVersion(); }

}  // namespace quillmar::core
