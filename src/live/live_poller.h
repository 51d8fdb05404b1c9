#pragma once
// The live test: the configurator acts as the Modbus TCP master of a project's
// rules. Read rules are polled at their Poll Time and their answers land in an
// input area as on the gateway; write rules are sent only by an explicit call.
// Blocking: every request waits at most the time-out; run it off a UI thread.
// The model is written down in docs/live-test.md.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "i18n/string_table.h"
#include "live/live_area.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::live {

using Clock = std::chrono::steady_clock;

// One rule as the gateway would run it. A rule the data check refuses keeps
// its row with `problem` set and is never sent.
struct LiveRule {
    bool write = false;
    int row = 0;  // grid row, from 1
    std::string ip;  // dotted quad, the address contacted
    std::uint16_t port = 502;
    std::uint8_t slave_id = 0;
    std::uint8_t function_code = 0;
    std::uint16_t address = 0;
    std::uint16_t npoint = 0;
    std::uint32_t poll_time_ms = 0;
    std::uint32_t max_error = 0;
    std::uint16_t position = 0;
    std::uint16_t bit = 0;
    bool swap = false;
    bool swap_word = false;
    std::string problem;  // the data check's message; empty when the rule can run

    bool bits() const { return function_code == 1 || function_code == 2 || function_code == 5 || function_code == 15; }
    bool operator==(const LiveRule&) const = default;
};

struct LiveSetup {
    std::vector<LiveRule> read;   // enabled read rules, in grid order
    std::vector<LiveRule> write;  // enabled write rules, in grid order
    std::vector<LiveVariable> variables;  // enabled variables, in list order
};

// The enabled rules and variables of editor rows or documents, taken as the
// image compiler takes them (rule_enabled, the same numbers and flags).
LiveSetup make_setup(const ModbusRules& rules, const std::vector<OpcUaVariable>& variables,
                     const StringTable& texts);

// The documents of a project folder; a missing document is an empty list.
Result<LiveSetup> load_project_setup(const std::filesystem::path& project_folder, const StringTable& texts,
                                     std::uint32_t* timeout_ms = nullptr);

enum class ErrorKind { None, TimeOut, ConnectionRefused, Exception, Other };

struct RuleError {
    ErrorKind kind = ErrorKind::None;
    int exception_code = 0;  // Modbus exception code for ErrorKind::Exception
    std::string detail;      // system text for ErrorKind::Other
    bool operator==(const RuleError&) const = default;
};

// The standard name of a Modbus exception code (Modbus Application Protocol
// V1.1b3, section 7), e.g. "ILLEGAL DATA ADDRESS"; empty for an unknown code.
const char* exception_name(int code);

// One line for an error, from the string table.
std::string describe_error(const StringTable& texts, const RuleError& e);

struct RuleStats {
    std::uint64_t requests = 0;
    std::uint64_t answers = 0;
    std::uint32_t consecutive_errors = 0;
    bool blocked = false;  // Max Error reached: no more requests
    RuleError last_error;
    bool last_failed = false;              // the latest request failed
    std::vector<std::uint16_t> registers;  // last answer of a register rule
    std::vector<std::uint8_t> bits;        // last answer of a bit rule (0/1 each)
    std::optional<std::chrono::system_clock::time_point> last_answer;
};

// What a window or a report needs after a cycle.
struct Snapshot {
    LiveSetup setup;
    std::vector<RuleStats> read;
    std::vector<RuleStats> write;
    DataArea input;
    std::vector<DecodedValue> values;  // per setup.variables
    std::uint64_t cycle_requests = 0;
};

struct PollerOptions {
    std::uint32_t timeout_ms = 1000;  // per request, connection set-up included
};

class Connection;

class Poller {
public:
    explicit Poller(LiveSetup setup, PollerOptions options = {});
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Replaces the rules (the editor's rows changed). A rule that is the same
    // as before keeps its counts; any other starts afresh.
    void set_setup(LiveSetup setup);
    const LiveSetup& setup() const { return setup_; }

    // Sends every unblocked runnable read rule whose time has come, in order.
    // Returns the number of requests sent. A set `cancel` ends the pass
    // before the next request.
    std::size_t poll_due(Clock::time_point now, const std::atomic<bool>* cancel = nullptr);
    // Sends every unblocked runnable read rule once (a --once cycle).
    std::size_t poll_all();
    // When the next read rule is due (max() when none is runnable).
    Clock::time_point next_due() const;

    // Sends write rule `index` (of setup().write) once, with the values the
    // output area holds at its Position. The only way anything is written.
    RuleError write_once(std::size_t index);
    // Puts values (registers, or 0/1 bits) of write rule `index` into the
    // output area, as the gateway's output area would hold them.
    void set_write_values(std::size_t index, const std::vector<std::uint16_t>& values);
    std::vector<std::uint16_t> write_values(std::size_t index) const;

    const std::vector<RuleStats>& read_stats() const { return read_stats_; }
    const std::vector<RuleStats>& write_stats() const { return write_stats_; }
    const DataArea& input() const { return input_; }
    // Clears counts, blocks and both areas.
    void reset();

    Snapshot snapshot() const;

private:
    void run_read(std::size_t i);
    Connection& connection_for(const LiveRule& r);

    LiveSetup setup_;
    PollerOptions options_;
    std::vector<RuleStats> read_stats_;
    std::vector<RuleStats> write_stats_;
    std::vector<Clock::time_point> due_;
    DataArea input_;
    DataArea output_;
    std::map<std::pair<std::string, std::uint16_t>, std::unique_ptr<Connection>> connections_;
};

}  // namespace quorvel::live
