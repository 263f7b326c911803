// The frame codec, frame sealing and the loopback TCP framed stream beside baselines measured in
// the same run. Each row reports "speed": the baseline's time over ours (1.0 = as fast as the
// baseline), and "target", the least speed we aim for; round trips report "latency", our time over
// the baseline's, and "limit". Ours and the baseline run in alternating rounds and each keeps its
// fastest round, so load from other processes on the machine weighs on both alike.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/tcp/frame_cipher.h"
#include "libs/vorn_common/src/tcp/framed_stream.h"
#include "libs/vorn_common/src/tcp/tcp_connect.h"

namespace {

using asio::awaitable;
using asio::ip::tcp;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::bytes_codec::BytesCodec;
using Clock = std::chrono::steady_clock;
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> payload_of(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131);
    return bytes;
}

double codec_target(size_t size) { return size >= 16384 ? 0.8 : size >= 1024 ? 0.6 : 0; }

// Times `ours` and `baseline` (each a batch of `batch` operations) in alternating rounds, one
// round per benchmark iteration, and reports the fastest round of each.
template <class Ours, class Baseline>
void compare_rounds(benchmark::State& state, size_t batch, double target, Ours ours, Baseline baseline) {
    double best_ours = 1e300;
    double best_baseline = 1e300;
    for (auto _ : state) {
        auto start = Clock::now();
        for (size_t i = 0; i < batch; ++i) ours();
        best_ours = std::min(best_ours, seconds_since(start));
        start = Clock::now();
        for (size_t i = 0; i < batch; ++i) baseline();
        best_baseline = std::min(best_baseline, seconds_since(start));
    }
    state.counters["ours_ns"] = best_ours / batch * 1e9;
    state.counters["baseline_ns"] = best_baseline / batch * 1e9;
    state.counters["speed"] = best_baseline / best_ours;
    state.counters["target"] = target;
}

constexpr size_t kPage = 4096;

uintptr_t address_of(const void* at) { return reinterpret_cast<uintptr_t>(at); }

// The places a copy of `size` bytes goes to, in turn: at the same offsets from each other and from
// the start of a page as `like`, in a zeroed buffer of its own, so that it is warm.
class PlacesLike {
  public:
    PlacesLike(const std::vector<uintptr_t>& like, size_t size) {
        const uintptr_t lowest = *std::min_element(like.begin(), like.end());
        const uintptr_t span = *std::max_element(like.begin(), like.end()) - lowest;
        if (span > (64u << 20)) std::abort();  // the frames of one stream buffer lie close together
        storage_.resize(span + size + kPage);
        uint8_t* base = storage_.data() + (lowest % kPage + kPage - address_of(storage_.data()) % kPage) % kPage;
        for (uintptr_t at : like) places_.push_back(base + (at - lowest));
    }
    uint8_t* next() {
        uint8_t* place = places_[next_];
        next_ = next_ + 1 == places_.size() ? 0 : next_ + 1;
        return place;
    }
    uint8_t* first() const { return places_.front(); }

  private:
    std::vector<uint8_t> storage_;
    std::vector<uint8_t*> places_;
    size_t next_ = 0;
};

// Encode and decode one frame, against a memcpy of the same bytes from the same source to the
// places the codec wrote them to. A copy's speed depends on where its destination lies from its
// source within a page: a destination less than the copy's length past its source there makes
// the processor wait on stores it need not wait on (several times slower from 16 KiB on some
// processors). Where the allocator happened to put the bytes would then decide the figures, so the
// source lies half a page from the first destination, and both copies meet the same layout.
void BM_CodecVsMemcpy(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> bytes = payload_of(size);
    std::span<const uint8_t> payload = bytes;
    BytesCodec codec;
    // One buffer for the stream's bytes, as a stream keeps one of 8192 bytes for its lifetime.
    ByteBuffer wire = ByteBuffer::with_capacity(vorn_common::tcp::kStreamBufferSize);
    const auto round_trip = [&] {
        if (!codec.encode_frame(payload, wire).ok()) std::abort();
        return address_of(codec.decode_frame(wire).value()->data());
    };
    // Where the frames' bytes go once the buffer has settled (a frame larger than its first
    // block moves it to a block of its own).
    constexpr size_t kFollowed = 256;
    for (size_t i = 0; i < kFollowed; ++i) round_trip();
    std::vector<uintptr_t> written;
    for (size_t i = 0; i < kFollowed; ++i) written.push_back(round_trip());
    PlacesLike target(written, size);
    PlacesLike source({address_of(target.first()) + kPage / 2}, size);
    std::memcpy(source.first(), bytes.data(), size);
    payload = std::span<const uint8_t>(source.first(), size);
    const size_t batch = std::max<size_t>(64, (8u << 20) / size);
    compare_rounds(
        state, batch, codec_target(size),
        [&] {
            if (!codec.encode_frame(payload, wire).ok()) std::abort();
            auto frame = codec.decode_frame(wire);
            benchmark::DoNotOptimize(frame);
        },
        [&] {
            uint8_t* place = target.next();
            std::memcpy(place, payload.data(), size);
            benchmark::DoNotOptimize(place);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_CodecVsMemcpy)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20)->MinTime(1.0);

// Seal and open one frame, against bare secretbox calls on the same bytes.
void BM_SealedVsSecretbox(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> payload = payload_of(size);
    std::array<uint8_t, 32> key{};
    key.fill(9);
    vorn_common::tcp::FrameCipher sender(key);
    vorn_common::tcp::FrameCipher receiver(key);
    std::vector<uint8_t> box(size + crypto_secretbox_MACBYTES);
    std::vector<uint8_t> plain(size);
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    const size_t batch = std::max<size_t>(8, (4u << 20) / size);
    compare_rounds(
        state, batch, size >= 16384 ? 0.9 : 0,
        [&] {
            ByteBuffer sealed = sender.encrypt_frame(payload);
            if (!receiver.decrypt_frame(sealed).ok()) std::abort();
            benchmark::DoNotOptimize(sealed);
        },
        [&] {
            ++nonce[0];
            crypto_secretbox_easy(box.data(), payload.data(), size, nonce.data(), key.data());
            if (crypto_secretbox_open_easy(plain.data(), box.data(), box.size(), nonce.data(), key.data()) != 0) {
                std::abort();
            }
            benchmark::DoNotOptimize(plain.data());
        });
}
BENCHMARK(BM_SealedVsSecretbox)->Arg(64)->Arg(1024)->Arg(16384)->Arg(1 << 20)->MinTime(1.0);

// A connected pair of loopback sockets.
std::pair<tcp::socket, tcp::socket> socket_pair(asio::io_context& io) {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();
    client.set_option(tcp::no_delay(true));
    server.set_option(tcp::no_delay(true));
    return {std::move(client), std::move(server)};
}

template <class T>
T run(asio::io_context& io, awaitable<T> task) {
    std::optional<T> result;
    asio::co_spawn(
        io, [&]() -> awaitable<void> { result.emplace(co_await std::move(task)); }, asio::detached);
    io.restart();
    io.run();
    return std::move(*result);
}

// The raw baseline: header and payload written with one gathered write, read back with two reads;
// with a key, each payload is sealed and opened with bare secretbox calls, counter nonces and all.
struct RawSealing {
    std::array<uint8_t, 32> key{};
    uint64_t counter = 0;
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> next_nonce() {
        std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
        ++counter;
        std::memcpy(nonce.data(), &counter, sizeof counter);
        return nonce;
    }
};

awaitable<bool> raw_send(tcp::socket& socket, std::vector<ByteBuffer>& frames, RawSealing* sealing) {
    std::vector<uint8_t> box;
    for (ByteBuffer& frame : frames) {
        asio::const_buffer body = asio::buffer(frame.data(), frame.size());
        if (sealing) {
            box.resize(frame.size() + crypto_secretbox_MACBYTES);
            const auto nonce = sealing->next_nonce();
            crypto_secretbox_easy(box.data(), frame.data(), frame.size(), nonce.data(), sealing->key.data());
            body = asio::buffer(box);
        }
        auto header = vorn_common::bytes_codec::frame_header(body.size());
        const std::array<asio::const_buffer, 2> parts = {asio::buffer(header->bytes, header->size), body};
        auto [ec, n] = co_await asio::async_write(socket, parts, kAsTuple);
        if (ec) co_return false;
        frame = ByteBuffer();  // released once written, as a framed send releases its frame
    }
    co_return true;
}

awaitable<bool> raw_receive(tcp::socket& socket, int count, RawSealing* sealing) {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> plain;
    for (int i = 0; i < count; ++i) {
        uint8_t first = 0;
        auto [e1, n1] = co_await asio::async_read(socket, asio::buffer(&first, 1), kAsTuple);
        if (e1) co_return false;
        uint8_t rest[3] = {};
        const size_t header_size = (first & 3) + 1;
        if (header_size > 1) {
            auto [e2, n2] = co_await asio::async_read(socket, asio::buffer(rest, header_size - 1), kAsTuple);
            if (e2) co_return false;
        }
        uint64_t value = first;
        for (size_t k = 1; k < header_size; ++k) value |= uint64_t{rest[k - 1]} << (8 * k);
        frame.resize(value >> 2);
        auto [e3, n3] = co_await asio::async_read(socket, asio::buffer(frame), kAsTuple);
        if (e3) co_return false;
        if (sealing) {
            const auto nonce = sealing->next_nonce();
            plain.resize(frame.size() - crypto_secretbox_MACBYTES);
            if (crypto_secretbox_open_easy(plain.data(), frame.data(), frame.size(), nonce.data(),
                                           sealing->key.data()) != 0) {
                co_return false;
            }
        }
        benchmark::DoNotOptimize(frame.data());
    }
    co_return true;
}

// The frames are made before the clock starts: a send takes its bytes over and releases them. The
// raw loop sends frames made the same way and releases each once written, so both read their bytes
// from memory equally far from the CPU and hand the same memory back to the allocator.
awaitable<bool> framed_send(vorn_common::tcp::FramedStream& stream, std::vector<ByteBuffer>& frames) {
    for (ByteBuffer& frame : frames) {
        if (!(co_await vorn_common::tcp::tcp_send(stream, std::move(frame))).ok()) co_return false;
    }
    co_return true;
}

awaitable<bool> framed_receive(vorn_common::tcp::FramedStream& stream, int count) {
    for (int i = 0; i < count; ++i) {
        auto frame = co_await vorn_common::tcp::tcp_next(stream);
        if (!std::holds_alternative<ByteBuffer>(frame)) co_return false;
        benchmark::DoNotOptimize(std::get<ByteBuffer>(frame).data());
    }
    co_return true;
}

// Sending and receiving run side by side on the one runtime thread; the time covers both.
template <class Send, class Receive>
double transfer(asio::io_context& io, Send send, Receive receive) {
    bool sent = false;
    bool received = false;
    const auto start = Clock::now();
    asio::co_spawn(
        io, [&]() -> awaitable<void> { sent = co_await send(); }, asio::detached);
    asio::co_spawn(
        io, [&]() -> awaitable<void> { received = co_await receive(); }, asio::detached);
    io.restart();
    while (!(sent && received)) io.run_one();
    return seconds_since(start);
}

struct FramedPair {
    vorn_common::tcp::FramedStream client;
    vorn_common::tcp::FramedStream server;
};

FramedPair framed_pair(asio::io_context& io, bool sealed) {
    auto [a, b] = socket_pair(io);
    FramedPair pair{vorn_common::tcp::make_framed_stream(vorn_common::tcp::plain_byte_stream(std::move(a)), {}),
                    vorn_common::tcp::make_framed_stream(vorn_common::tcp::plain_byte_stream(std::move(b)), {})};
    if (sealed) {
        std::array<uint8_t, 32> key{};
        pair.client.cipher.emplace(key);
        pair.server.cipher.emplace(key);
    }
    return pair;
}

// Throughput of the framed stream (plain, or sealed when range(1) is 1) against the raw loop.
void BM_FramedStreamThroughput(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const bool sealed = state.range(1) == 1;
    const int count = static_cast<int>(std::max<size_t>(16, (64u << 20) / size));
    const std::vector<uint8_t> payload = payload_of(size);
    asio::io_context io;
    FramedPair framed = framed_pair(io, sealed);
    auto raw = socket_pair(io);
    RawSealing sender_keys;
    RawSealing receiver_keys;
    RawSealing* send_sealing = sealed ? &sender_keys : nullptr;
    RawSealing* receive_sealing = sealed ? &receiver_keys : nullptr;
    double ours = 1e300;
    double baseline = 1e300;
    std::vector<ByteBuffer> frames;
    for (auto _ : state) {
        state.PauseTiming();
        frames.assign(static_cast<size_t>(count), ByteBuffer(payload));
        state.ResumeTiming();
        ours = std::min(ours, transfer(
                                  io, [&] { return framed_send(framed.client, frames); },
                                  [&] { return framed_receive(framed.server, count); }));
        state.PauseTiming();
        frames.assign(static_cast<size_t>(count), ByteBuffer(payload));
        state.ResumeTiming();
        baseline = std::min(baseline, transfer(
                                          io, [&] { return raw_send(raw.first, frames, send_sealing); },
                                          [&] { return raw_receive(raw.second, count, receive_sealing); }));
    }
    const double bytes = static_cast<double>(count) * static_cast<double>(size);
    state.counters["ours_MBps"] = bytes / ours / 1e6;
    state.counters["baseline_MBps"] = bytes / baseline / 1e6;
    state.counters["speed"] = baseline / ours;
    state.counters["target"] = 0.85;
}
BENCHMARK(BM_FramedStreamThroughput)
    ->Args({16384, 0})
    ->Args({1 << 20, 0})
    ->Args({16384, 1})
    ->Args({1 << 20, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

awaitable<bool> framed_echo(vorn_common::tcp::FramedStream& stream, int count) {
    for (int i = 0; i < count; ++i) {
        auto frame = co_await vorn_common::tcp::tcp_next(stream);
        if (!std::holds_alternative<ByteBuffer>(frame)) co_return false;
        if (!(co_await vorn_common::tcp::tcp_send(stream, std::move(std::get<ByteBuffer>(frame)))).ok())
            co_return false;
    }
    co_return true;
}

awaitable<bool> framed_ping(vorn_common::tcp::FramedStream& stream, const std::vector<uint8_t>& payload, int count) {
    for (int i = 0; i < count; ++i) {
        if (!(co_await vorn_common::tcp::tcp_send(stream, ByteBuffer(payload))).ok()) co_return false;
        auto frame = co_await vorn_common::tcp::tcp_next(stream);
        if (!std::holds_alternative<ByteBuffer>(frame)) co_return false;
    }
    co_return true;
}

// The raw echo opens each frame and seals the answer, as the framed stream's echo does.
awaitable<bool> raw_echo(tcp::socket& socket, int count, RawSealing* opening, RawSealing* sealing) {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> plain;
    for (int i = 0; i < count; ++i) {
        uint8_t first = 0;
        auto [e1, n1] = co_await asio::async_read(socket, asio::buffer(&first, 1), kAsTuple);
        if (e1) co_return false;
        frame.resize(first >> 2);
        auto [e2, n2] = co_await asio::async_read(socket, asio::buffer(frame), kAsTuple);
        if (e2) co_return false;
        if (sealing) {
            auto nonce = opening->next_nonce();
            plain.resize(frame.size() - crypto_secretbox_MACBYTES);
            if (crypto_secretbox_open_easy(plain.data(), frame.data(), frame.size(), nonce.data(),
                                           opening->key.data()) != 0) {
                co_return false;
            }
            nonce = sealing->next_nonce();
            crypto_secretbox_easy(frame.data(), plain.data(), plain.size(), nonce.data(), sealing->key.data());
        }
        const std::array<asio::const_buffer, 2> parts = {asio::buffer(&first, 1), asio::buffer(frame)};
        auto [e3, n3] = co_await asio::async_write(socket, parts, kAsTuple);
        if (e3) co_return false;
    }
    co_return true;
}

awaitable<bool> raw_ping(tcp::socket& socket, const std::vector<uint8_t>& payload, int count, RawSealing* sealing,
                         RawSealing* opening) {
    std::vector<uint8_t> body = payload;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> plain;
    for (int i = 0; i < count; ++i) {
        if (sealing) {
            body.resize(payload.size() + crypto_secretbox_MACBYTES);
            const auto nonce = sealing->next_nonce();
            crypto_secretbox_easy(body.data(), payload.data(), payload.size(), nonce.data(), sealing->key.data());
        }
        const uint8_t header = static_cast<uint8_t>(body.size() << 2);
        const std::array<asio::const_buffer, 2> parts = {asio::buffer(&header, 1), asio::buffer(body)};
        auto [e1, n1] = co_await asio::async_write(socket, parts, kAsTuple);
        if (e1) co_return false;
        uint8_t first = 0;
        auto [e2, n2] = co_await asio::async_read(socket, asio::buffer(&first, 1), kAsTuple);
        frame.resize(first >> 2);
        auto [e3, n3] = co_await asio::async_read(socket, asio::buffer(frame), kAsTuple);
        if (e2 || e3) co_return false;
        if (opening) {
            const auto nonce = opening->next_nonce();
            plain.resize(frame.size() - crypto_secretbox_MACBYTES);
            if (crypto_secretbox_open_easy(plain.data(), frame.data(), frame.size(), nonce.data(),
                                           opening->key.data()) != 0) {
                co_return false;
            }
        }
    }
    co_return true;
}

// One small frame there and back, against the raw loop doing the same.
void BM_FramedStreamRoundTrip(benchmark::State& state) {
    const bool sealed = state.range(0) == 1;
    const int count = 2000;
    // 32 bytes travel each way: sealed, 16 of them are the authenticator.
    const std::vector<uint8_t> payload = payload_of(sealed ? 16 : 32);
    asio::io_context io;
    FramedPair framed = framed_pair(io, sealed);
    auto raw = socket_pair(io);
    RawSealing client_send, client_receive, server_send, server_receive;
    RawSealing* ping_seal = sealed ? &client_send : nullptr;
    RawSealing* ping_open = sealed ? &client_receive : nullptr;
    RawSealing* echo_open = sealed ? &server_receive : nullptr;
    RawSealing* echo_seal = sealed ? &server_send : nullptr;
    double ours = 1e300;
    double baseline = 1e300;
    for (auto _ : state) {
        ours = std::min(ours, transfer(
                                  io, [&] { return framed_ping(framed.client, payload, count); },
                                  [&] { return framed_echo(framed.server, count); }));
        baseline = std::min(baseline, transfer(
                                          io, [&] { return raw_ping(raw.first, payload, count, ping_seal, ping_open); },
                                          [&] { return raw_echo(raw.second, count, echo_open, echo_seal); }));
    }
    state.counters["ours_us"] = ours / count * 1e6;
    state.counters["baseline_us"] = baseline / count * 1e6;
    state.counters["latency"] = ours / baseline;
    state.counters["limit"] = 1.2;
}
BENCHMARK(BM_FramedStreamRoundTrip)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
