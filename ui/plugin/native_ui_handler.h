#pragma once

#include <QJsonObject>

namespace quillmar::plugin {

// The "native_ui" events of plugins.
class NativeUiHandler {
  public:
    void onEvent(const QJsonObject& evt);
};

}  // namespace quillmar::plugin
