/*
 * Inflates in passes of one 64 KiB chunk into a growing byte array, then judges the final status
 * and the leftover input once the zlib state has been released.
 */
#include "ui/utils/gzip.h"

#include <zlib.h>

#include <string>

namespace quillmar::utils {

namespace {

// zlib's window bits for "gzip header and trailer only".
constexpr int kGzipWindow = 16 + MAX_WBITS;
constexpr int kChunk = 64 * 1024;

vorn_common::Error inflateError(const std::string& what) {
    return vorn_common::make_error(vorn_common::ErrorKind::InvalidData, "gzip body does not inflate: " + what);
}

}  // namespace

vorn_common::Result<QByteArray> gunzip(const QByteArray& compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK) return inflateError("zlib did not start");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype written = out.size();
        // Grows by a full chunk before the pass and is trimmed after it: if zlib leaves 55536 of
        // the 65536 bytes free, 10000 stay. The output pointer is set anew each time because
        // resizing may move the buffer.
        out.resize(written + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = kChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(written + (kChunk - static_cast<qsizetype>(stream.avail_out)));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    const std::string message = stream.msg ? stream.msg : "";
    const uInt trailing = stream.avail_in;
    inflateEnd(&stream);
    // Input that runs out before the gzip trailer, an empty body included, leaves zlib unable to
    // progress, which it reports as Z_BUF_ERROR.
    if (status != Z_STREAM_END)
        return inflateError(status == Z_BUF_ERROR
                                ? std::string("the body is cut short")
                                : (message.empty() ? "zlib error " + std::to_string(status) : message));
    if (trailing != 0) return inflateError(std::to_string(trailing) + " bytes after the gzip member");
    return out;
}

}  // namespace quillmar::utils
