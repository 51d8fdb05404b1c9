#pragma once
// The online check for a newer version of the configurator: one HTTP/1.0 GET to
// the maker's server. It waits on the user-interface thread (repainting, but
// taking no input) for at most kVersionCheckTimeoutMs; any failure means "no
// newer version".
#include <QString>
#include <string>

#include "app/version_compare.h"

namespace quorvel {

inline constexpr int kVersionCheckTimeoutMs = 10000;

// "http://" + the maker's host. Tests pass the address of their own server instead.
QString default_version_base_url();

// The body of the server's answer, or empty on any failure (no connection,
// HTTP error status, malformed or oversized answer, no answer in time).
std::string fetch_version_answer(const QString& base_url, int timeout_ms);

// What the check found: a newer version, none, or no usable answer (no
// connection, an HTTP error, a malformed or oversized answer, no answer in time).
VersionAnswer check_version_answer(const QString& base_url = default_version_base_url(),
                                   int timeout_ms = kVersionCheckTimeoutMs);

// True when the server reports a version newer than Software_Version.
bool Check_Version(const QString& base_url = default_version_base_url(),
                   int timeout_ms = kVersionCheckTimeoutMs);

}  // namespace quorvel
