#pragma once
// The live test: the configurator acts as the Modbus TCP master of a project's
// rules. Read rules are polled at their Poll Time and their answers land in an
// input area as on the gateway; write rules are sent only by an explicit call.
// Each slave connection (address, port) has its own worker thread, so a
// silent slave delays only its own rules; every request ends by the time-out.
// The model is written down in docs/live-test.md.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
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
#include "live/modbus_link.h"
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
    std::uint16_t port = modbus::kTcpPort;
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

    bool bits() const {
        return is_bit_function(function_code);
    }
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
    Exchange last_exchange;  // the latest request and what came back, as sent and received
};

// Whether a variable's bytes still come from answering rules.
struct VariableFreshness {
    bool stale = false;  // a rule it takes bytes from fails, is blocked or is gone
    // The oldest last good answer of the rules it takes bytes from.
    std::optional<std::chrono::system_clock::time_point> last_good;
};

// What a window or a report needs after a cycle.
struct Snapshot {
    LiveSetup setup;
    std::vector<RuleStats> read;
    std::vector<RuleStats> write;
    DataArea input;
    std::vector<DecodedValue> values;  // per setup.variables
    std::vector<VariableFreshness> freshness;  // per setup.variables
    std::uint64_t cycle_requests = 0;
    bool running = false;
};

struct PollerOptions {
    std::uint32_t timeout_ms = 1000;  // per request, connection set-up included
    bool capture = false;             // keep every frame for a capture file
};

struct Connection;

class Poller {
public:
    explicit Poller(LiveSetup setup, PollerOptions options = {});
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Replaces the rules (the editor's rows changed). A rule that is the same
    // as before keeps its counts; any other starts afresh. Running workers are
    // restarted over the new rules.
    void set_setup(LiveSetup setup);
    // Changed only by set_setup, from the thread that owns the poller.
    const LiveSetup& setup() const { return setup_; }

    // Sends every unblocked runnable read rule once, the connections side by
    // side, and returns when all have ended (a --once cycle). Returns the
    // number of requests sent.
    std::size_t poll_all();

    // Starts one worker per connection that sends each of its rules when
    // due (Poll Time after its previous request started; the longest overdue
    // first). `on_request` is called on that worker after every request.
    void start(std::function<void()> on_request = {});
    // Makes running requests end at once (thread-safe, does not wait).
    void cancel();
    // Cancels and waits for the workers.
    void stop();
    bool running() const { return !workers_.empty(); }

    // Sends write rule `index` (of setup().write) once, with the values the
    // output area holds at its Position. The only way anything is written.
    RuleError write_once(std::size_t index);
    // Puts values (registers, or 0/1 bits) of write rule `index` into the
    // output area, as the gateway's output area would hold them.
    void set_write_values(std::size_t index, const std::vector<std::uint16_t>& values);
    std::vector<std::uint16_t> write_values(std::size_t index) const;

    // Read only while no worker runs; snapshot() at any time.
    const std::vector<RuleStats>& read_stats() const { return read_stats_; }
    const std::vector<RuleStats>& write_stats() const { return write_stats_; }
    const DataArea& input() const { return input_; }
    // Requests ended since the start, every rule and connection.
    std::uint64_t requests_done() const { return done_.load(); }
    // Clears counts, blocks and both areas (and the capture).
    void reset();

    Snapshot snapshot() const;
    // Every frame since the start or the last reset.
    const Capture& capture() const { return capture_; }

private:
    void run_read(std::size_t i, Connection& c);
    void work(Connection& c);
    Connection& connection_for(const LiveRule& r);
    void group_rules();

    LiveSetup setup_;
    PollerOptions options_;
    mutable std::mutex mutex_;  // the stats, areas and due times below
    std::condition_variable wake_;
    std::vector<RuleStats> read_stats_;
    std::vector<RuleStats> write_stats_;
    std::vector<Clock::time_point> due_;
    DataArea input_;
    std::vector<int> owner_;  // per input byte: the read rule (index) that wrote it last, -1 none
    DataArea output_;
    std::map<std::pair<std::string, std::uint16_t>, std::unique_ptr<Connection>> connections_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::function<void()> on_request_;
    Capture capture_;
};

}  // namespace quorvel::live
