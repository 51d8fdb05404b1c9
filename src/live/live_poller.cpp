/*
 * Builds the live test's rule and variable lists from the editor's Modbus and OPC UA documents and
 * runs them as a Modbus TCP master. make_setup turns enabled rows into LiveRule and LiveVariable
 * records, with a refused row keeping its data check message in `problem`. Poller groups the read
 * rules by slave (address, port) into Connection objects and polls them, either once through
 * poll_all or continuously with one worker per connection. Each answer is placed in the input
 * area, and the bytes it covers are marked with the rule that wrote them. Stats, areas, due times
 * and byte owners are shared under `mutex_`, while each Connection's `line` lock keeps one request
 * at a time on its socket; set_setup stops the workers before replacing any of this.
 */
#include "live/live_poller.h"

#include <algorithm>
#include <set>

#include "common/text.h"
#include "image/image_records.h"
#include "live/live_texts.h"
#include "params/pargen_document.h"
#include "tables/modbus_check.h"
#include "tables/rule_type.h"

namespace quorvel::live {

namespace {

// The address as the image compiler reads it: four parts split at the dots,
// each trimmed, low 8 bits. Only rules that passed the check come here.
std::string dotted(const std::string& text) {
    std::string out;
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        const auto dot = i < 3 ? rest.find('.') : std::string_view::npos;
        const std::string_view part = rest.substr(0, dot);
        out += std::to_string(static_cast<std::uint8_t>(whole_number_or(trim_view(part), 0)));
        if (i < 3) {
            out += '.';
            // A missing dot leaves nothing for the remaining parts, which are then read from an
            // empty view.
            rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
        }
    }
    return out;
}

template <class Row>
LiveRule common_fields(const Row& r, int row, bool write) {
    LiveRule l;
    l.write = write;
    l.row = row;
    l.ip = dotted(r.IP_Address);
    // The casts keep only the low bits of each number, as the narrower gateway fields would. A
    // Port that is not a whole number falls back to the standard Modbus TCP port.
    l.port = static_cast<std::uint16_t>(whole_number_or(r.Port, modbus::kTcpPort));
    l.slave_id = static_cast<std::uint8_t>(whole_number_or(r.Slave_ID, 0));
    l.address = static_cast<std::uint16_t>(whole_number_or(r.Address, 0));
    l.npoint = static_cast<std::uint16_t>(whole_number_or(r.NPoint, 0));
    l.poll_time_ms = static_cast<std::uint32_t>(whole_number_or(r.PollTime, 0));
    l.max_error = static_cast<std::uint32_t>(whole_number_or(r.MaxError, 0));
    l.position = static_cast<std::uint16_t>(whole_number_or(r.Position, 0));
    l.bit = static_cast<std::uint16_t>(whole_number_or(r.Bit, 0));
    // Unlike Swap, which each list reads in its own way, SwapWord accepts "Y" in any case in both
    // lists.
    l.swap_word = equals_ignore_case_ascii(r.SwapWord, "Y");
    return l;
}

// The data check on this one rule, its message naming the rule's own row.
template <class Row>
std::string check_problem(const Row& r, int row, bool write, const StringTable& texts) {
    // The check runs over a rule set holding only this rule, so its result concerns this rule
    // alone.
    ModbusRules one;
    if constexpr (std::is_same_v<Row, ModbusWriteRule>)
        one.Write.push_back(r);
    else
        one.Read.push_back(r);
    auto failure = Controllo_dati(one);
    if (!failure) return {};
    // Inside the one-rule set the rule has a row of its own, so the failure is given the rule's
    // grid row before the message is built.
    failure->row = row;
    (void)write;
    return rule_check_message(texts, *failure);
}

}  // namespace

LiveSetup make_setup(const ModbusRules& rules, const std::vector<OpcUaVariable>& variables,
                     const StringTable& texts) {
    LiveSetup s;
    // Disabled rows are skipped but still counted, so `row` is always the grid row: with row 2
    // disabled, the third rule keeps row 3.
    const std::size_t nread = modbus_list_length(rules.Read);
    for (std::size_t i = 0; i < nread; ++i) {
        const ModbusReadRule& r = rules.Read[i];
        if (!rule_enabled(r.Enable)) continue;
        const int row = static_cast<int>(i) + 1;
        LiveRule l = common_fields(r, row, false);
        l.function_code = rule_function_code(r.Type, RuleList::Read, l.npoint);
        // Read rules take Swap only in capitals, as the image compiler does.
        l.swap = r.Swap == "Y";
        l.problem = check_problem(r, row, false, texts);
        // An unknown Type is reported only when the data check found nothing, so the check's own
        // message takes precedence.
        if (l.problem.empty() && l.function_code == 0) l.problem = texts[Entry_Unknown_Type];
        s.read.push_back(std::move(l));
    }
    const std::size_t nwrite = modbus_list_length(rules.Write);
    for (std::size_t i = 0; i < nwrite; ++i) {
        const ModbusWriteRule& r = rules.Write[i];
        if (!rule_enabled(r.Enable)) continue;
        const int row = static_cast<int>(i) + 1;
        LiveRule l = common_fields(r, row, true);
        l.function_code = rule_function_code(r.Type, RuleList::Write, l.npoint);
        l.swap = equals_ignore_case_ascii(r.Swap, "Y");
        l.problem = check_problem(r, row, true, texts);
        if (l.problem.empty() && l.function_code == 0) l.problem = texts[Entry_Unknown_Type];
        s.write.push_back(std::move(l));
    }
    const std::size_t nvars = opcua_list_length(variables);
    for (std::size_t i = 0; i < nvars; ++i) {
        const OpcUaVariable& v = variables[i];
        if (!v.Enable) continue;
        LiveVariable lv;
        lv.row = static_cast<int>(i) + 1;
        lv.name = v.Name;
        lv.type_name = v.Type;
        lv.type_code = image::Data_Type_Code(v.Type);
        lv.position = static_cast<std::uint16_t>(whole_number_or(v.Position, 0));
        // A Length that is not a whole number counts as 1.
        lv.length = static_cast<std::uint16_t>(whole_number_or(v.Length, 1));
        s.variables.push_back(std::move(lv));
    }
    return s;
}

Result<LiveSetup> load_project_setup(const std::filesystem::path& folder, const StringTable& texts,
                                     std::uint32_t* timeout_ms) {
    // Either missing or unreadable rules or variables fail the whole load with that error.
    auto rules = read_modbus_file(folder / ModbusTCPM_SetAccess_File_Name);
    if (!rules) return rules.error();
    auto vars = read_opcua_file(folder / OPC_UA_Server_File_Name);
    if (!vars) return vars.error();
    if (timeout_ms) {
        // ParGen.xml is read only when the caller asks for the time-out, and a read error then
        // fails the load too.
        auto par = read_pargen_file(folder / "ParGen.xml");
        if (!par) return par.error();
        // A missing or non-positive time-out gives 1000 ms.
        const auto t = whole_number_or(par->Modbus_TCP_Master_TimeOut, 1000);
        *timeout_ms = t > 0 ? static_cast<std::uint32_t>(t) : 1000;
    }
    return make_setup(*rules, *vars, texts);
}

const char* exception_name(int code) {
    switch (code) {
        case modbus::kIllegalFunction: return "ILLEGAL FUNCTION";
        case modbus::kIllegalDataAddress: return "ILLEGAL DATA ADDRESS";
        case modbus::kIllegalDataValue: return "ILLEGAL DATA VALUE";
        case modbus::kServerDeviceFailure: return "SERVER DEVICE FAILURE";
        case modbus::kAcknowledge: return "ACKNOWLEDGE";
        case modbus::kServerDeviceBusy: return "SERVER DEVICE BUSY";
        case modbus::kMemoryParityError: return "MEMORY PARITY ERROR";
        case modbus::kGatewayPathUnavailable: return "GATEWAY PATH UNAVAILABLE";
        case modbus::kGatewayTargetFailedToRespond: return "GATEWAY TARGET DEVICE FAILED TO RESPOND";
        default: return "";
    }
}

std::string describe_error(const StringTable& texts, const RuleError& e) {
    switch (e.kind) {
        case ErrorKind::None: return {};
        case ErrorKind::TimeOut: return texts[Entry_Time_Out];
        case ErrorKind::ConnectTimeOut: return texts[Entry_Connect_Time_Out];
        case ErrorKind::ConnectionRefused: return texts[Entry_Connection_Refused];
        case ErrorKind::Closed: return texts[Entry_Connection_Closed];
        case ErrorKind::Exception: {
            // The exception number is always shown, followed by its standard name when
            // exception_name knows the code.
            std::string s = texts[Entry_Exception] + " " + std::to_string(e.exception_number);
            const std::string name = exception_name(e.exception_number);
            if (!name.empty()) s += " " + name;
            return s;
        }
        case ErrorKind::InvalidAnswer: return texts[Entry_Invalid_Answer] + ": " + e.detail;
        case ErrorKind::Other: return e.detail;
    }
    return {};
}

// One slave address and port: its link, the read rules it serves (indices of
// setup().read, in grid order) and the lock that keeps one request at a time
// on its line.
struct Connection {
    // `capture` is null when capturing is off, so the link records no frames.
    Connection(const std::string& ip, std::uint16_t port, Capture* capture) : link(ip, port, capture) {}
    Link link;
    std::mutex line;
    std::vector<std::size_t> reads;
    // A read's buffers, traded with its rule's stats after each request so
    // that the requests of a running poll allocate nothing (under `line`).
    FrameRequest request;
    FrameAnswer answer;
    Exchange exchange;
};

// Every input byte starts without an owner. set_setup runs against an empty previous setup, so
// nothing is carried over.
Poller::Poller(LiveSetup setup, PollerOptions options) : options_(options), owner_(kAreaSize, -1) {
    set_setup(std::move(setup));
}

Poller::~Poller() { stop(); }

void Poller::set_setup(LiveSetup setup) {
    // The running state and the callback are saved before stop() so that the workers can be
    // restarted the same way over the new rules. stop() joins them first, so no worker reads
    // `setup_` while it is being replaced.
    const bool was_running = running();
    auto on_request = on_request_;
    stop();
    std::vector<int> moved_to(setup_.read.size(), -1);
    // Each new rule takes the stats and due time of the first equal old rule not taken yet.
    // Equality covers every field, row and problem included. For example, old [A, B] and new [B,
    // C] move B's stats from index 1 to 0, give moved_to [-1, 0], and start C afresh with a zero
    // due time, so it is due at once.
    auto carry = [](const std::vector<LiveRule>& old_rules, std::vector<RuleStats>& old_stats,
                    const std::vector<LiveRule>& rules, std::vector<Clock::time_point>* old_due,
                    std::vector<Clock::time_point>* due, std::vector<int>* moved) {
        std::vector<RuleStats> stats(rules.size());
        std::vector<bool> taken(old_rules.size(), false);
        if (due) due->assign(rules.size(), Clock::time_point{});
        for (std::size_t i = 0; i < rules.size(); ++i) {
            for (std::size_t j = 0; j < old_rules.size() && j < old_stats.size(); ++j) {
                if (taken[j] || !(old_rules[j] == rules[i])) continue;
                taken[j] = true;
                stats[i] = std::move(old_stats[j]);
                if (moved) (*moved)[j] = static_cast<int>(i);
                if (due && old_due && j < old_due->size()) (*due)[i] = (*old_due)[j];
                break;
            }
        }
        return stats;
    };
    std::vector<Clock::time_point> due;
    read_stats_ = carry(setup_.read, read_stats_, setup.read, &due_, &due, &moved_to);
    due_ = std::move(due);
    // Write rules carry only their stats, having neither due times nor owned bytes.
    write_stats_ = carry(setup_.write, write_stats_, setup.write, nullptr, nullptr, nullptr);
    // Bytes keep their writer when it stayed; a rule that went leaves them ownerless (stale).
    for (int& o : owner_)
        if (o >= 0) o = static_cast<std::size_t>(o) < moved_to.size() ? moved_to[static_cast<std::size_t>(o)] : -1;
    setup_ = std::move(setup);
    // Must follow the move into `setup_`, because it rebuilds each connection's read indices from
    // the new list.
    group_rules();
    if (was_running) start(std::move(on_request));
}

void Poller::group_rules() {
    // Write rules keep their connection alive even without reads; such a connection gets no
    // worker.
    std::set<std::pair<std::string, std::uint16_t>> used;
    for (const auto* rs : {&setup_.read, &setup_.write})
        for (const LiveRule& r : *rs) used.insert({r.ip, r.port});
    // Close connections no rule uses any more.
    for (auto it = connections_.begin(); it != connections_.end();)
        it = used.count(it->first) ? std::next(it) : connections_.erase(it);
    for (auto& [key, c] : connections_) c->reads.clear();
    // Indices are pushed in grid order, which is the order poll_all sends a connection's reads.
    for (std::size_t i = 0; i < setup_.read.size(); ++i) connection_for(setup_.read[i]).reads.push_back(i);
}

Connection& Poller::connection_for(const LiveRule& r) {
    // operator[] inserts an empty pointer for a new slave, which is then filled.
    auto& c = connections_[{r.ip, r.port}];
    if (!c) c = std::make_unique<Connection>(r.ip, r.port, options_.capture ? &capture_ : nullptr);
    return *c;
}

namespace {

void count_outcome(RuleStats& s, const RuleError& err) {
    ++s.requests;
    if (err.kind == ErrorKind::None) {
        ++s.answers;
        s.consecutive_errors = 0;
        s.last_failed = false;
        // Wall-clock time is used because it is shown to the user; due times use the steady Clock.
        s.last_answer = std::chrono::system_clock::now();
    } else {
        // last_error is only overwritten on failure, so after a recovery it still holds the
        // previous error.
        s.last_error = err;
        s.last_failed = true;
        ++s.consecutive_errors;
    }
}

FrameRequest request_of(const LiveRule& r) {
    FrameRequest q;
    q.unit = r.slave_id;
    q.function = r.function_code;
    q.address = r.address;
    // Reads carry no values; write_once adds them to the request this returns.
    q.quantity = r.npoint;
    return q;
}

}  // namespace

void Poller::run_read(std::size_t i, Connection& c) {
    const LiveRule& r = setup_.read[i];
    // The line lock is held through the whole exchange so that a write_once to the same slave
    // waits for it. `mutex_` is not held during network I/O.
    std::unique_lock line(c.line);
    FrameRequest& q = c.request;
    FrameAnswer& answer = c.answer;
    q = request_of(r);
    q.transaction = c.link.next_transaction();
    const RuleError err =
        c.link.transact(q, std::chrono::milliseconds(options_.timeout_ms), answer, c.exchange, &stop_);
    // A request cut short by Stop says nothing about the slave.
    if (stop_ && (err.kind == ErrorKind::TimeOut || err.kind == ErrorKind::ConnectTimeOut)) return;
    {
        std::lock_guard lock(mutex_);
        RuleStats& s = read_stats_[i];
        count_outcome(s, err);
        // The captured frames are swapped rather than copied, so the connection reuses the old
        // stats' buffers on the next request.
        std::swap(s.last_exchange, c.exchange);
        if (err.kind == ErrorKind::None) {
            auto own = [&](std::size_t from, std::size_t count) {
                // Each written byte records this rule as its owner, clipped to the area.
                // snapshot() uses this to judge staleness.
                for (std::size_t b = from; b < from + count && b < owner_.size(); ++b) owner_[b] = static_cast<int>(i);
            };
            if (r.bits()) {
                place_bits(input_, r.position, r.bit, answer.bits);
                // Bits start at `bit` within the byte at Position, so 5 bits from bit 6 touch (6 +
                // 5 + 7) / 8 = 2 bytes.
                own(r.position, (r.bit + answer.bits.size() + 7) / 8);
                std::swap(s.bits, answer.bits);
            } else {
                place_registers(input_, r.position, answer.registers, r.swap, r.swap_word);
                own(r.position, 2 * answer.registers.size());
                std::swap(s.registers, answer.registers);
            }
        } else if (r.max_error != 0 && s.consecutive_errors >= r.max_error) {
            s.blocked = true;
        }
    }
    line.unlock();
    // The callback runs on this worker with no lock held, so it may call snapshot().
    ++done_;
    if (on_request_) on_request_();
}

std::size_t Poller::poll_all() {
    // The return value is this count, taken before any request starts.
    std::vector<std::size_t> runnable;
    for (std::size_t i = 0; i < setup_.read.size(); ++i)
        if (setup_.read[i].problem.empty() && !read_stats_[i].blocked) runnable.push_back(i);
    auto run_connection = [&](Connection& c) {
        for (std::size_t i : c.reads) {
            // Problem and blocked states are checked again per rule, because an earlier read in
            // this cycle may have blocked one.
            if (!setup_.read[i].problem.empty()) continue;
            {
                std::lock_guard lock(mutex_);
                if (read_stats_[i].blocked) continue;
                // The due time is set before the request as well, so a start() after this cycle
                // honours the Poll Time.
                due_[i] = Clock::now() + std::chrono::milliseconds(setup_.read[i].poll_time_ms);
            }
            run_read(i, c);
        }
    };
    std::vector<std::thread> threads;
    for (auto& [key, c] : connections_)
        if (!c->reads.empty()) threads.emplace_back(run_connection, std::ref(*c));
    for (auto& t : threads) t.join();
    return runnable.size();
}

void Poller::work(Connection& c) {
    // `mutex_` is held while due times are scanned and while waiting, and released only around the
    // request, since run_read locks it itself.
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The longest overdue runnable rule of this connection, or when the next is due.
        const auto now = Clock::now();
        std::optional<std::size_t> pick;
        auto next = Clock::time_point::max();
        for (std::size_t i : c.reads) {
            if (!setup_.read[i].problem.empty() || read_stats_[i].blocked) continue;
            if (due_[i] <= now && (!pick || due_[i] < due_[*pick])) pick = i;
            // `next` is the earliest due time of any runnable rule, overdue or not, and bounds the
            // sleep.
            next = std::min(next, due_[i]);
        }
        if (!pick) {
            if (next == Clock::time_point::max())
                wake_.wait(lock, [&] { return stop_.load(); });
            else
                wake_.wait_until(lock, next, [&] { return stop_.load(); });
            continue;
        }
        // Poll Time counts from the start of this request, so a slow answer shortens the gap to
        // the next one.
        due_[*pick] = now + std::chrono::milliseconds(setup_.read[*pick].poll_time_ms);
        lock.unlock();
        run_read(*pick, c);
        lock.lock();
    }
}

void Poller::start(std::function<void()> on_request) {
    // Any previous workers are joined first, so each connection never has more than one worker.
    stop();
    on_request_ = std::move(on_request);
    stop_ = false;
    for (auto& [key, c] : connections_)
        if (!c->reads.empty()) workers_.emplace_back(&Poller::work, this, std::ref(*c));
}

void Poller::cancel() {
    {
        // Setting the flag under `mutex_` keeps a worker from missing the notify between its
        // predicate check and its wait.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void Poller::stop() {
    cancel();
    for (auto& t : workers_) t.join();
    workers_.clear();
    // The flag is cleared after the join so that a later poll_all or start() is not cut short.
    stop_ = false;
}

void Poller::set_write_values(std::size_t index, const std::vector<std::uint16_t>& values) {
    const LiveRule& r = setup_.write.at(index);
    std::lock_guard lock(mutex_);
    if (r.bits()) {
        std::vector<std::uint8_t> bits(values.size());
        // Any nonzero value counts as bit 1.
        for (std::size_t i = 0; i < values.size(); ++i) bits[i] = values[i] ? 1 : 0;
        place_bits(output_, r.position, r.bit, bits);
    } else {
        place_registers(output_, r.position, values, r.swap, r.swap_word);
    }
}

std::vector<std::uint16_t> Poller::write_values(std::size_t index) const {
    const LiveRule& r = setup_.write.at(index);
    std::lock_guard lock(mutex_);
    if (!r.bits()) return take_registers(output_, r.position, r.npoint, r.swap, r.swap_word);
    const auto bits = take_bits(output_, r.position, r.bit, r.npoint);
    return {bits.begin(), bits.end()};
}

RuleError Poller::write_once(std::size_t index) {
    const LiveRule& r = setup_.write.at(index);
    // A refused rule is not sent and its stats stay untouched. The error carries the data check's
    // message.
    if (!r.problem.empty()) return {ErrorKind::Other, 0, r.problem};
    FrameRequest q = request_of(r);
    // The values are taken before the line lock, because write_values locks `mutex_` on its own.
    q.values = write_values(index);
    Connection& c = connection_for(r);
    FrameAnswer answer;
    Exchange exchange;
    RuleError err;
    {
        std::lock_guard line(c.line);
        q.transaction = c.link.next_transaction();
        // A write is never cut short by Stop: it ends by its answer or the time-out.
        err = c.link.transact(q, std::chrono::milliseconds(options_.timeout_ms), answer, exchange);
    }
    std::lock_guard lock(mutex_);
    RuleStats& s = write_stats_.at(index);
    count_outcome(s, err);
    // Only a successful write records its values as the rule's last answer.
    s.last_exchange = std::move(exchange);
    if (err.kind == ErrorKind::None) {
        if (r.bits())
            s.bits.assign(q.values.begin(), q.values.end());
        else
            s.registers = q.values;
    }
    ++done_;
    return err;
}

void Poller::reset() {
    std::lock_guard lock(mutex_);
    read_stats_.assign(setup_.read.size(), RuleStats{});
    write_stats_.assign(setup_.write.size(), RuleStats{});
    // A zero due time makes every rule due at once on the next start.
    due_.assign(setup_.read.size(), Clock::time_point{});
    input_ = DataArea{};
    output_ = DataArea{};
    owner_.assign(kAreaSize, -1);
    capture_.clear();
}

Snapshot Poller::snapshot() const {
    Snapshot s;
    // Copied without `mutex_`, because only set_setup changes `setup_`, and only from the owner's
    // thread.
    s.setup = setup_;
    {
        std::lock_guard lock(mutex_);
        s.read = read_stats_;
        s.write = write_stats_;
        s.input = input_;
        s.freshness.reserve(setup_.variables.size());
        for (const auto& v : setup_.variables) {
            VariableFreshness f;
            // The variable's byte span is clipped to the input area, so a variable partly outside
            // it checks only its inside bytes.
            const std::size_t end = std::min<std::size_t>(v.position + variable_size(v), kAreaSize);
            for (std::size_t b = v.position; b < end; ++b) {
                // Bytes never written play no part. A variable with no written bytes is never
                // stale and has no last good answer.
                if (!input_.written[b]) continue;
                const int o = owner_[b];
                if (o < 0) {
                    f.stale = true;
                    continue;
                }
                const RuleStats& st = read_stats_[static_cast<std::size_t>(o)];
                if (st.last_failed || st.blocked || !setup_.read[static_cast<std::size_t>(o)].problem.empty())
                    f.stale = true;
                // The oldest last answer among the owning rules wins. If a variable's bytes 10–11
                // come from rule 0 and bytes 12–13 from rule 1, last_good is the earlier of their
                // two answers.
                if (st.last_answer && (!f.last_good || *st.last_answer < *f.last_good)) f.last_good = st.last_answer;
            }
            s.freshness.push_back(f);
        }
    }
    s.running = running();
    s.values.reserve(setup_.variables.size());
    // Values are decoded from the copied area after the lock is released.
    for (const auto& v : setup_.variables) s.values.push_back(decode_variable(s.input, v));
    return s;
}

}  // namespace quorvel::live
