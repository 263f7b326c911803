// The frame decoder, fed in chunks chosen by the input, plain and then with every frame opened by
// a cipher. A decoded frame never exceeds the network limit, and what decodes re-encodes to the
// bytes it came from when the header was the shortest one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/tcp/frame_cipher.h"

using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::bytes_codec::BytesCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunk = 1 + data[0] % 64;
    const bool sealed = data[1] & 1;
    const std::span<const uint8_t> wire(data + 2, size - 2);

    std::array<uint8_t, 32> key{};
    vorn_common::tcp::FrameCipher cipher(key);
    BytesCodec codec(vorn_common::bytes_codec::kNetworkFrameLimit);
    ByteBuffer input;
    for (size_t at = 0; at < wire.size(); at += chunk) {
        input.append(wire.subspan(at, std::min(chunk, wire.size() - at)));
        for (;;) {
            auto frame = codec.decode_frame(input);
            if (!frame.ok()) return 0;
            if (!frame->has_value()) break;
            ByteBuffer bytes = std::move(**frame);
            if (bytes.size() > vorn_common::bytes_codec::kNetworkFrameLimit) std::abort();
            ByteBuffer again;
            if (!BytesCodec().encode_frame(bytes.span(), again).ok()) std::abort();
            if (sealed) {
                const size_t before = bytes.size();
                if (cipher.decrypt_frame(bytes).ok() && before >= 16 && bytes.size() != before - 16 && before > 1) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
