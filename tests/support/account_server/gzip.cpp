/*
 * Compresses and expands whole buffers in memory with zlib, in gzip format. Compression works in
 * one call on a buffer sized up front, while expansion cannot know the size of its result and
 * grows it chunk by chunk.
 */
#include "tests/support/account_server/gzip.h"

#include <zlib.h>

namespace quillmar::testing::account_server {
namespace {

constexpr int kGzipWindow = 15 + 16;  // zlib's window bits that ask for a gzip header and trailer

}  // namespace

std::string gzip(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper limit, so a single deflate call with Z_FINISH can end the
    // stream; the string is cut to total_out afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::optional<std::string> gunzip(std::string_view data) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // Only the filled part of the chunk counts: 40000 bytes of output arrive as 16384, 16384
        // and 7232.
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    // Cut-off input never reaches Z_STREAM_END, and bytes after the member leave avail_in above 0;
    // both give none.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

}  // namespace quillmar::testing::account_server
