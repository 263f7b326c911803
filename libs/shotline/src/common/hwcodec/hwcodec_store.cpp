#include "libs/shotline/src/common/hwcodec/hwcodec_store.h"

#include <mutex>

#include "libs/shotline/src/common/hwcodec/hwcodec_file.h"
#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/settings_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace shotline::common::hwcodec {
namespace {

constexpr const char* kTarget = "shotline::common::hwcodec";

struct StoredRecord {
    std::mutex mu;
    std::optional<HwCodecConfig> config;
};

StoredRecord& stored_record() {
    static StoredRecord r;
    return r;
}

struct ReceivedFlag {
    std::mutex mu;
    bool received = false;
};

ReceivedFlag& received_flag() {
    static ReceivedFlag f;
    return f;
}

}  // namespace

void set_hwcodec_config(std::string_view json) {
    auto parsed = hwcodec_config_from_json(json);
    HwCodecConfig config = parsed ? std::move(*parsed) : HwCodecConfig{};
    VORN_INFO(kTarget, "set hwcodec config");
    VORN_DEBUG(kTarget, "{}", debug_text(config));
    auto pretty = hwcodec_config_to_pretty_json(config);
    const HwCodecConfigFile file{pretty ? std::move(*pretty) : std::string()};
    vorn_common::config::store_settings_text(vorn_common::config::kHwcodecSuffix, hwcodec_file_toml(file));
    {
        auto& r = stored_record();
        std::lock_guard lock(r.mu);
        r.config = std::move(config);
    }
    auto& f = received_flag();
    std::lock_guard lock(f.mu);
    f.received = true;
}

std::optional<HwCodecConfig> get_hwcodec_config() {
    if (!hwcodec_config_received()) return std::nullopt;
    auto& r = stored_record();
    std::lock_guard lock(r.mu);
    return r.config;
}

bool hwcodec_config_received() {
    auto& f = received_flag();
    std::lock_guard lock(f.mu);
    return f.received;
}

}  // namespace shotline::common::hwcodec
