#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The values of the file-transfer events: flags and numbers travel as texts ("true", "42").
namespace quillmar::model::file_event {

// The decimal integer text under `key`; none when absent, not a text or not a whole integer.
std::optional<qint64> integerOf(const QJsonObject& evt, const char* key);
// The decimal number text under `key` ("1.5", "12"); none when absent, not a text or no number.
std::optional<double> numberOf(const QJsonObject& evt, const char* key);
// True when the text under `key` is "true".
bool flagOf(const QJsonObject& evt, const char* key);
// The event as one line of JSON, for the log.
std::string describe(const QJsonObject& evt);

}  // namespace quillmar::model::file_event
