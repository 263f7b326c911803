/*
 * Turns the core's raw answers into the choices the display settings offer, and stored texts into
 * values and back. radioCards builds on hardwareCodecs to extend the fixed codec list, while the
 * other functions stand alone. Nothing here keeps state or throws on malformed JSON: a bad answer
 * is logged and yields a shorter list or none.
 */
#include "ui/desktop/pages/settings/display_rules.h"

#include <nlohmann/json.hpp>

#include <array>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::desktop::settings::display {

namespace {

constexpr const char* kTarget = "ui::settings";

std::vector<Choice> choices(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<Choice> out;
    for (const auto& [label, value] : pairs) {
        out.push_back({QString::fromLatin1(label), QString::fromLatin1(value)});
    }
    return out;
}

}  // namespace

QStringList hardwareCodecs(const QString& supportedHwdecodings) {
    static constexpr std::array<std::pair<const char*, const char*>, 2> kHardware{{{"h264", "h264"}, {"h265", "h265"}}};
    QStringList codecs;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so takes the warning path below.
    const nlohmann::json decoded = nlohmann::json::parse(supportedHwdecodings.toStdString(), nullptr, false);
    if (!decoded.is_object()) {
        VORN_WARN(kTarget, "failed to parse supported hwdecodings, err=not a JSON object: {}",
                  supportedHwdecodings.toStdString());
        return codecs;
    }
    // The table sets the order of the result, whatever the order in the JSON: {"h265": true,
    // "h264": true} still gives h264, then h265.
    for (const auto& [member, value] : kHardware) {
        const auto found = decoded.find(member);
        if (found == decoded.end()) {
            continue;
        }
        if (!found->is_boolean()) {
            VORN_WARN(kTarget, "failed to parse supported hwdecodings, err=\"{}\" is not a boolean", member);
            // Codecs found before the bad member are kept: {"h264": true, "h265": 1} gives only
            // h264, and {"h264": 1, "h265": true} gives an empty list.
            break;
        }
        if (found->get<bool>()) {
            codecs << QString::fromLatin1(value);
        }
    }
    return codecs;
}

std::vector<RadioCard> radioCards(const QString& supportedHwdecodings) {
    std::vector<Choice> codecs = choices({{"Auto", "auto"}, {"VP8", "vp8"}, {"VP9", "vp9"}, {"AV1", "av1"}});
    for (const QString& hardware : hardwareCodecs(supportedHwdecodings)) {
        // The label is the upper-case form and the stored value stays lower case: "H264" stores
        // "h264".
        codecs.push_back({hardware.toUpper(), hardware});
    }
    return {
        {QStringLiteral("Default View Style"), QStringLiteral("view_style"),
         choices({{"Scale original", "original"}, {"Scale adaptive", "adaptive"}})},
        {QStringLiteral("Default Scroll Style"), QStringLiteral("scroll_style"),
         choices({{"ScrollAuto", "scrollauto"}, {"Scrollbar", "scrollbar"}})},
        {QStringLiteral("Default Image Quality"), QStringLiteral("image_quality"),
         choices({{"Good image quality", "best"},
                  {"Balanced", "balanced"},
                  {"Optimize reaction time", "low"},
                  {"Custom", "custom"}})},
        {QStringLiteral("Default Codec"), QStringLiteral("codec-preference"), std::move(codecs)},
    };
}

std::optional<std::vector<Choice>> privacyModeChoices(const QString& supportedPrivacyModeImpls) {
    const nlohmann::json decoded = nlohmann::json::parse(supportedPrivacyModeImpls.toStdString(), nullptr, false);
    auto failed = [](const char* why) {
        VORN_WARN(kTarget, "failed to parse supported privacy mode impls, err={}", why);
        return std::nullopt;
    };
    if (!decoded.is_array()) {
        return failed("not a JSON list");
    }
    std::vector<Choice> offered;
    for (const nlohmann::json& entry : decoded) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
            return failed("an entry is not a pair of texts");
        }
        // The core sends the key first and the label second, while Choice takes the label first,
        // so the two are swapped here. One malformed entry above drops the whole list, including
        // the good entries before it.
        offered.push_back(
            {QString::fromStdString(entry[1].get<std::string>()), QString::fromStdString(entry[0].get<std::string>())});
    }
    if (offered.size() < 2) {
        return std::nullopt;
    }
    return offered;
}

int trackpadSpeed(const QString& stored) {
    bool whole = false;
    // " 120 " gives 120, while "", "1.5" and a number too large for int give 100. A number that
    // parses is returned without a range check.
    const int speed = stored.trimmed().toInt(&whole);
    return whole ? speed : 100;
}

QString otherOptionValue(const QString& key, bool checked, bool customClient) {
    if (checked) {
        return QStringLiteral("Y");
    }
    // The conditional applies to the whole "or": unticking enable-file-copy-paste stores "N" in
    // every build, and unticking another key does so only in a custom client.
    return key == QLatin1String("enable-file-copy-paste") || customClient ? QStringLiteral("N") : QString();
}

}  // namespace quillmar::desktop::settings::display
