#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace vorn_common {

// The kinds of failure that callers tell apart; the text says what went wrong.
enum class ErrorKind {
    InvalidInput,
    InvalidData,
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    AddrInUse,
    TimedOut,
    UnexpectedEof,
    WriteZero,
    Unsupported,
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string text;

    bool operator==(const Error&) const = default;
};

inline Error make_error(ErrorKind kind, std::string text) { return Error{kind, std::move(text)}; }

// A value or an error. Errors never travel as exceptions across module boundaries.
template <class T>
class [[nodiscard]] Result {
public:
    // A value is moved or copied in once: per-frame results hold a frame, whose moves cost.
    Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(const T& value) : v_(std::in_place_index<0>, value) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// Success or an error. Success holds no error, only a null pointer, so that making and testing one
// costs a store and a compare: a stream answers one per frame. The error of a success is empty.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::make_unique<Error>(std::move(error))) {}
    Result(const Result& other) : error_(other.error_ ? std::make_unique<Error>(*other.error_) : nullptr) {}
    Result(Result&&) noexcept = default;
    Result& operator=(const Result& other) {
        if (this != &other) error_ = other.error_ ? std::make_unique<Error>(*other.error_) : nullptr;
        return *this;
    }
    Result& operator=(Result&&) noexcept = default;

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_ ? *error_ : no_error(); }

private:
    static const Error& no_error() {
        static const Error none;
        return none;
    }
    std::unique_ptr<Error> error_;
};

using Status = Result<void>;

}  // namespace vorn_common
