#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

// The peer's description as the core sends it, for the session tests.
namespace quillmar::testing {

// A "peer_info" event of a Linux peer at 1.3.0 with privacy mode and no resolutions: its displays
// (their JSON text), the display in view, and `extra` members (`"key":"value"` pairs) that
// replace or add to these.
inline std::string peerInfo(const std::string& displays, const std::string& currentDisplay = "0",
                            const std::string& extra = "") {
    const auto object = [](const std::string& text) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    };
    QJsonObject evt = object(R"({"name":"peer_info","version":"1.3.0","username":"u","hostname":"h",)"
                             R"("platform":"Linux","sas_enabled":"false","features":"{\"privacy_mode\":true}",)"
                             R"("resolutions":"[]"})");
    evt.insert("current_display", QString::fromStdString(currentDisplay));
    evt.insert("displays", QString::fromStdString(displays));
    for (auto it : object("{" + extra + "}").toVariantMap().toStdMap()) evt.insert(it.first, it.second.toString());
    return QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString();
}

// Two displays side by side, the second at twice the scale.
inline const std::string kTwoDisplays =
    R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":2880,"height":1800,"scale":200}])";

}  // namespace quillmar::testing
