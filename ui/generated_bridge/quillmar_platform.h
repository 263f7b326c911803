#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::bridge {

// The runtime base of the bridge: holds the wire and encodes arguments straight into records
// that the core allocated (the core owns them once the call is made). Encoders throw
// std::runtime_error when a record cannot be allocated.
template <class Wire>
class QuillmarPlatform {
  public:
    explicit QuillmarPlatform(Wire wire) : m_wire(std::move(wire)) {}

    Wire& wire() { return m_wire; }

    wire_uint_8_list* api2wire_uint_8_list(const QByteArray& bytes) {
        auto* record = m_wire.new_uint_8_list_0(checkedCount(bytes.size()));
        if (!record) throw std::runtime_error("the core could not allocate a byte list");
        if (!bytes.isEmpty()) std::memcpy(record->ptr, bytes.constData(), static_cast<size_t>(bytes.size()));
        return record;
    }

    // The text's UTF-8 bytes; an empty text is a record of 0 bytes, never a null pointer.
    wire_uint_8_list* api2wire_String(const QString& text) { return api2wire_uint_8_list(text.toUtf8()); }

    wire_uint_8_list* api2wire_opt_String(const std::optional<QString>& text) {
        return text ? api2wire_String(*text) : nullptr;
    }

    // The UUID's 16 bytes in the order of the hexadecimal pairs of its text form.
    wire_uint_8_list* api2wire_Uuid(const QUuid& id) { return api2wire_uint_8_list(id.toRfc4122()); }

    wire_StringList* api2wire_StringList(const QStringList& texts) {
        auto* record = m_wire.new_StringList_0(checkedCount(texts.size()));
        if (!record) throw std::runtime_error("the core could not allocate a string list");
        for (qsizetype i = 0; i < texts.size(); ++i) record->ptr[i] = api2wire_String(texts[i]);
        return record;
    }

    wire_int_32_list* api2wire_int_32_list(const QList<qint32>& values) {
        auto* record = m_wire.new_int_32_list_0(checkedCount(values.size()));
        if (!record) throw std::runtime_error("the core could not allocate an int32 list");
        if (!values.isEmpty())
            std::memcpy(record->ptr, values.constData(), static_cast<size_t>(values.size()) * sizeof(qint32));
        return record;
    }

  private:
    static int32_t checkedCount(qsizetype count) {
        if (count < 0 || count > std::numeric_limits<int32_t>::max())
            throw std::runtime_error("an argument is too large for the bridge");
        return static_cast<int32_t>(count);
    }

    Wire m_wire;
};

}  // namespace quillmar::bridge
