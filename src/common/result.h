#pragma once
// One error type for the core: a message that names the file, the row, the
// attribute and the offending value. The user interface decides how to show it.
#include <string>
#include <utility>
#include <variant>

namespace quorvel {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(v_); }
    const T& value() const { return std::get<T>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const Error& error() const { return std::get<Error>(v_); }
    const std::string& message() const { return error().message; }

private:
    std::variant<T, Error> v_;
};

struct Ok {};
// A result without a value: success or an error.
using Status = Result<Ok>;
inline Status success() { return Ok{}; }

}  // namespace quorvel
