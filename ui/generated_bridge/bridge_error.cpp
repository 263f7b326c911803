/*
 * Gives what() a UTF-8 copy of the message before moving the original into its own field.
 */
#include "ui/generated_bridge/bridge_error.h"

namespace quillmar::bridge {

BridgeError::BridgeError(QString code, QString message, WireValue details)
    : std::runtime_error(message.toStdString()),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details)) {}

}  // namespace quillmar::bridge
