#pragma once

#include <QJsonObject>

#include <functional>

namespace quillmar::plugin::event {

// A plugin's event: its "content" is a JSON object; one whose "t" is "MsgBox" asks for a message
// box, whose fields are its "c" object, handed to `onMsgBox`. Content that is not JSON is logged.
void handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject& msgBox)>& onMsgBox);

}  // namespace quillmar::plugin::event
