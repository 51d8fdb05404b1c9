#pragma once
// Texts of a live-test snapshot shared by the CLI and the window: a rule's
// status and values, a variable's value, and the report lines and JSON.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/string_table.h"
#include "live/live_poller.h"

namespace quorvel::live {

enum class RuleStatus { NotRun, Waiting, Answering, Failing, Blocked };

// Before its first request a rule has not run; while polling runs and its first
// request is out, it is waiting.
RuleStatus rule_status(const LiveRule& r, const RuleStats& s, bool running = false);
// "Answering", "Time-out", "Blocked after 3 consecutive errors: Time-out", the problem...
std::string status_text(const StringTable& texts, const LiveRule& r, const RuleStats& s, bool running = false);
// The last answer's raw values, space-separated (registers in decimal, bits 0/1).
std::string values_text(const RuleStats& s);
// "Blocked after 3 consecutive errors", without the error.
std::string blocked_text(const StringTable& texts, int consecutive_errors);
// "127.0.0.1:502 unit 1"
std::string slave_text(const LiveRule& r);
// The same in the window's language ("127.0.0.1:502 unità 1").
std::string slave_text(const StringTable& texts, const LiveRule& r);
// A variable's value or the reason it has none.
std::string value_text(const StringTable& texts, const DecodedValue& v);
// HH:MM:SS.mmm of the last answer, local time; empty before the first.
std::string answer_time_text(const RuleStats& s);
std::string time_text(std::chrono::system_clock::time_point t);
// "stale, last good answer 10:15:02.114"; empty for a fresh variable.
std::string stale_text(const StringTable& texts, const VariableFreshness& f);

// The values typed for write rule `r` ("1, 2 3"): NPoint whole numbers,
// separated by commas, semicolons or spaces; 0 or 1 for coils, 0-65535 for
// registers. Nothing when they do not fit; bad_values_text() says what fits.
std::optional<std::vector<std::uint16_t>> parse_write_values(const LiveRule& r, std::string_view text);
std::string bad_values_text(const StringTable& texts, const LiveRule& r);

// One line per rule and one per variable.
std::string report_lines(const StringTable& texts, const Snapshot& s);
// One JSON object (one line) for the cycle.
std::string report_json(const StringTable& texts, const Snapshot& s, std::uint64_t cycle);

}  // namespace quorvel::live
