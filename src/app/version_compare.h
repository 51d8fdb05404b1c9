#pragma once
// The rules of the online version check, without any networking: how a version
// text compares, how the server's answer is judged, and the HTTP/1.0 exchange
// as bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What a version check found: a newer version, none, or no usable answer.
enum class VersionAnswer { Newer, Current, Failed };

// The server's answer body (empty: nothing usable arrived) against the local
// version: "VER. 0.000" means none published; a text that is no version is a failure.
VersionAnswer classify_version_answer(std::string_view answer, std::string_view local_version);

// The comparable number of a version text "d.ddd" (1.001 -> 1001), taken after
// the first blank when there is one ("VER. 1.002" -> 1002); -1 when it has none.
int Conv_Version(std::string_view text);

// True when the server's answer names a version newer than `local_version`.
// An empty answer or "VER. 0.000" (any letter case) means no version is known.
bool is_newer_version(std::string_view answer, std::string_view local_version);

// The request of the version check: one HTTP/1.0 GET without cookies.
std::string version_request_text(std::string_view host_header, std::string_view path_and_query);

// Answers longer than this are no version answer; reading stops there.
inline constexpr std::size_t kMaxVersionAnswerBytes = 64 * 1024;

// Total size of the response once its headers are complete and carry a
// Content-Length; nullopt while unknown (then the answer ends when the server closes).
std::optional<std::size_t> http_expected_size(std::string_view received);

// The body of a complete response with a 2xx status; nullopt for an HTTP error,
// a malformed or truncated response.
std::optional<std::string> http_response_body(std::string_view response);

}  // namespace quorvel
