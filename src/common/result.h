#pragma once
// One error type for the core: a message that names the file, the row, the
// attribute and the offending value, and the kind of failure it is. The user
// interface decides how to show the message; exit codes and tests go by the kind.
#include <string>
#include <utility>
#include <variant>

namespace quorvel {

struct Error {
    enum class Kind {
        RefusedInput,   // a document, job, argument or file content that cannot be used as it is
        NotFound,       // a file or folder that is not there
        Io,             // the system refused to open, read, write or replace a file or socket
        DeviceSilent,   // no answer from the device within the time allowed
        DeviceRefused,  // the device answered, but refused or gave other than was asked
        Cancelled,      // stopped by the user
    };
    std::string message;
    Kind kind = Kind::RefusedInput;

    // The same failure, its message led by `context` (which file, which operation).
    Error within(const std::string& context) const { return Error{context + message, kind}; }
};

// Whether a failure lies in what a program was given (its arguments, a
// document, a file) rather than in what happened after: exit codes split there.
constexpr bool failed_on_input(Error::Kind kind) {
    return kind == Error::Kind::RefusedInput || kind == Error::Kind::NotFound || kind == Error::Kind::Io;
}

// The kind's name, for logs and test output.
constexpr const char* kind_name(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::RefusedInput: return "refused input";
        case Error::Kind::NotFound: return "not found";
        case Error::Kind::Io: return "I/O";
        case Error::Kind::DeviceSilent: return "device silent";
        case Error::Kind::DeviceRefused: return "device refused";
        case Error::Kind::Cancelled: return "cancelled";
    }
    return "?";
}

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
