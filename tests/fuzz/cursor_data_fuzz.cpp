// Feeds the session's cursor model the "cursor_data" events a peer may send, then shows the cursor
// at a scale as the session view does. The first byte chooses the form of the rest:
//   even: the event's JSON text as the core sends it;
//   odd:  an ID byte, a width and a height (two 32-bit numbers, any value), a hot spot (two
//         bytes), a scale byte, and bytes for "colors" (a count that may or may not match the size).
// Invariants: a cursor is kept only for a list of exactly width x height x 4 bytes, its picture
// has that size, and the cursor shown carries the event's ID.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/models/cursor_model.h"
#include "ui/native/custom_cursor.h"

namespace {

using quillmar::model::CursorModel;

// The fields form: ID, width, height, hot spot, scale, then the colours.
constexpr size_t kScaleByte = 11;
constexpr size_t kFieldsHead = 12;

int32_t int32At(const uint8_t* data) {
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return static_cast<int32_t>(value);
}

// An event made from fields: sizes and hot spot written as the core writes them (decimal texts).
QJsonObject eventOf(const uint8_t* data, size_t size) {
    QJsonObject event{{"name", "cursor_data"}, {"id", QString::number(data[0])}};
    event.insert("width", QString::number(int32At(data + 1)));
    event.insert("height", QString::number(int32At(data + 5)));
    event.insert("hotx", QString::number(static_cast<int8_t>(data[9])));
    event.insert("hoty", QString::number(static_cast<int8_t>(data[10])));
    QJsonArray colors;
    for (size_t i = kFieldsHead; i < size; ++i) colors.append(data[i]);
    event.insert("colors", QString::fromUtf8(QJsonDocument(colors).toJson(QJsonDocument::Compact)));
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    QJsonObject event;
    double scale = 1.0;
    if (data[0] & 1) {
        if (size < 1 + kFieldsHead) return 0;
        event = eventOf(data + 1, size - 1);
        // The scales a view asks for: from a tenth to about four times.
        scale = 0.1 + data[1 + kScaleByte] / 64.0;
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
        if (!document.isObject()) return 0;
        event = document.object();
    }

    auto model = std::make_unique<CursorModel>(std::weak_ptr<quillmar::model::FFI>());
    const QString id = event.value("id").toString();
    // The reader awaits nothing: the event is read when the call returns.
    if (!model->updateCursorData(event).isReady()) std::abort();
    const auto kept = model->cacheMap.find(id);
    if (kept == model->cacheMap.end()) return 0;
    const quillmar::model::CursorData& cursor = *kept->second;
    bool okWidth = false, okHeight = false;
    const int width = event.value("width").toString().toInt(&okWidth);
    const int height = event.value("height").toString().toInt(&okHeight);
    if (!okWidth || !okHeight || cursor.width != width || cursor.height != height) std::abort();
    if (cursor.image.width() != width || cursor.image.height() != height) std::abort();
    const QJsonArray colors = QJsonDocument::fromJson(event.value("colors").toString().toUtf8()).array();
    if (static_cast<uint64_t>(colors.size()) != static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4)
        std::abort();

    model->id = id;
    model->updateCursorId();
    const auto shown = quillmar::custom_cursor::buildCursorOfCache(*model, model->cache.get(), scale);
    if (!shown.key || !shown.key->contains(id)) std::abort();
    return 0;
}
