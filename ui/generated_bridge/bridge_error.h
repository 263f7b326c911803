#pragma once

#include <QString>

#include <stdexcept>
#include <string>

#include "ui/generated_bridge/wire_value.h"

namespace quillmar::bridge {

// The error of a failed bridge call. Callers catch it (or std::exception) broadly and never
// examine the code.
class BridgeError : public std::runtime_error {
  public:
    BridgeError(QString code, QString message, WireValue details = {});

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const WireValue& details() const { return m_details; }

    // Code of a synchronous failure that the core reported (its payload is the message).
    static inline const QString kSyncErrorCode = QStringLiteral("SYNC_ERROR");
    // Code of a failure while calling the core or decoding its answer.
    static inline const QString kAbortCode = QStringLiteral("ABORT");
    // Code of a call whose port was closed with its window before the answer came.
    static inline const QString kClosedCode = QStringLiteral("CLOSED");

  private:
    QString m_code;
    QString m_message;
    WireValue m_details;
};

// A reply whose action is none of 0, 1 and 2: "Unsupported message, action=N raw=[...]".
class UnsupportedMessage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The end-of-stream reply [2]: it ends a stream normally and fails an asynchronous call.
class StreamEnded : public std::runtime_error {
  public:
    StreamEnded() : std::runtime_error("end of stream") {}
};

// A payload of another type than the operation's decoder accepts, or a session item with an unknown tag.
class WireTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A native symbol that the process does not provide.
class SymbolLookupError : public std::runtime_error {
  public:
    explicit SymbolLookupError(const std::string& symbol)
        : std::runtime_error("Failed to lookup symbol '" + symbol + "'"), m_symbol(symbol) {}
    const std::string& symbol() const { return m_symbol; }

  private:
    std::string m_symbol;
};

}  // namespace quillmar::bridge
