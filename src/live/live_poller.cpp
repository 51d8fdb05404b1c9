#include "live/live_poller.h"

#include <modbus.h>
#ifdef _WIN32
// Windows' exception header (through winsock2.h) defines exception_code as a macro.
#undef exception_code
#endif

#include <algorithm>
#include <cerrno>

#include "common/text.h"
#include "image/image_records.h"
#include "live/live_texts.h"
#include "params/pargen_document.h"
#include "tables/modbus_check.h"

namespace quorvel::live {

namespace {

std::uint8_t read_function(const std::string& type) {
    const std::string t = to_upper_ascii(type);
    if (t == "COIL STATUS") return 1;
    if (t == "INPUT STATUS") return 2;
    if (t == "HOLDING REGISTER") return 3;
    if (t == "INPUT REGISTER") return 4;
    return 0;
}

std::uint8_t write_function(const std::string& type, std::uint16_t npoint) {
    const std::string t = to_upper_ascii(type);
    if (t == "COIL STATUS") return npoint == 1 ? 5 : 15;
    if (t == "HOLDING REGISTER") return npoint == 1 ? 6 : 16;
    return 0;
}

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
    l.port = static_cast<std::uint16_t>(whole_number_or(r.Port, 502));
    l.slave_id = static_cast<std::uint8_t>(whole_number_or(r.Slave_ID, 0));
    l.address = static_cast<std::uint16_t>(whole_number_or(r.Address, 0));
    l.npoint = static_cast<std::uint16_t>(whole_number_or(r.NPoint, 0));
    l.poll_time_ms = static_cast<std::uint32_t>(whole_number_or(r.PollTime, 0));
    l.max_error = static_cast<std::uint32_t>(whole_number_or(r.MaxError, 0));
    l.position = static_cast<std::uint16_t>(whole_number_or(r.Position, 0));
    l.bit = static_cast<std::uint16_t>(whole_number_or(r.Bit, 0));
    l.swap_word = equals_ignore_case_ascii(r.SwapWord, "Y");
    return l;
}

// The data check on this one rule, its message naming the rule's own row.
template <class Row>
std::string check_problem(const Row& r, int row, bool write, const StringTable& texts) {
    ModbusRules one;
    if constexpr (std::is_same_v<Row, ModbusWriteRule>)
        one.Write.push_back(r);
    else
        one.Read.push_back(r);
    auto failure = Controllo_dati(one);
    if (!failure) return {};
    failure->row = row;
    (void)write;
    return rule_check_message(texts, *failure);
}

RuleError from_errno(int err) {
    if (err == ETIMEDOUT) return {ErrorKind::TimeOut, 0, {}};
    if (err == ECONNREFUSED) return {ErrorKind::ConnectionRefused, 0, {}};
    if (err > MODBUS_ENOBASE && err <= EMBXGTAR) return {ErrorKind::Exception, err - MODBUS_ENOBASE, {}};
    return {ErrorKind::Other, 0, modbus_strerror(err)};
}

}  // namespace

LiveSetup make_setup(const ModbusRules& rules, const std::vector<OpcUaVariable>& variables,
                     const StringTable& texts) {
    LiveSetup s;
    const std::size_t nread = modbus_list_length(rules.Read);
    for (std::size_t i = 0; i < nread; ++i) {
        const ModbusReadRule& r = rules.Read[i];
        if (!rule_enabled(r.Enable)) continue;
        const int row = static_cast<int>(i) + 1;
        LiveRule l = common_fields(r, row, false);
        l.function_code = read_function(r.Type);
        // Read rules take Swap only in capitals, as the image compiler does.
        l.swap = r.Swap == "Y";
        l.problem = check_problem(r, row, false, texts);
        if (l.problem.empty() && l.function_code == 0) l.problem = texts[Entry_Unknown_Type];
        s.read.push_back(std::move(l));
    }
    const std::size_t nwrite = modbus_list_length(rules.Write);
    for (std::size_t i = 0; i < nwrite; ++i) {
        const ModbusWriteRule& r = rules.Write[i];
        if (!rule_enabled(r.Enable)) continue;
        const int row = static_cast<int>(i) + 1;
        LiveRule l = common_fields(r, row, true);
        l.function_code = write_function(r.Type, l.npoint);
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
        lv.length = static_cast<std::uint16_t>(whole_number_or(v.Length, 1));
        s.variables.push_back(std::move(lv));
    }
    return s;
}

Result<LiveSetup> load_project_setup(const std::filesystem::path& folder, const StringTable& texts,
                                     std::uint32_t* timeout_ms) {
    auto rules = read_modbus_file(folder / ModbusTCPM_SetAccess_File_Name);
    if (!rules) return rules.error();
    auto vars = read_opcua_file(folder / OPC_UA_Server_File_Name);
    if (!vars) return vars.error();
    if (timeout_ms) {
        auto par = read_pargen_file(folder / "ParGen.xml");
        if (!par) return par.error();
        const auto t = whole_number_or(par->Modbus_TCP_Master_TimeOut, 1000);
        *timeout_ms = t > 0 ? static_cast<std::uint32_t>(t) : 1000;
    }
    return make_setup(*rules, *vars, texts);
}

const char* exception_name(int code) {
    switch (code) {
        case 1: return "ILLEGAL FUNCTION";
        case 2: return "ILLEGAL DATA ADDRESS";
        case 3: return "ILLEGAL DATA VALUE";
        case 4: return "SERVER DEVICE FAILURE";
        case 5: return "ACKNOWLEDGE";
        case 6: return "SERVER DEVICE BUSY";
        case 8: return "MEMORY PARITY ERROR";
        case 10: return "GATEWAY PATH UNAVAILABLE";
        case 11: return "GATEWAY TARGET DEVICE FAILED TO RESPOND";
        default: return "";
    }
}

std::string describe_error(const StringTable& texts, const RuleError& e) {
    switch (e.kind) {
        case ErrorKind::None: return {};
        case ErrorKind::TimeOut: return texts[Entry_Time_Out];
        case ErrorKind::ConnectionRefused: return texts[Entry_Connection_Refused];
        case ErrorKind::Exception: {
            std::string s = texts[Entry_Exception] + " " + std::to_string(e.exception_code);
            const std::string name = exception_name(e.exception_code);
            if (!name.empty()) s += " " + name;
            return s;
        }
        case ErrorKind::Other: return e.detail;
    }
    return {};
}

// One TCP connection to a slave address and port, opened on first use and
// dropped after any failure that may leave a late answer on the line.
class Connection {
public:
    Connection(const std::string& ip, std::uint16_t port, std::uint32_t timeout_ms)
        : ctx_(modbus_new_tcp(ip.c_str(), port)) {
        if (ctx_) {
            modbus_set_response_timeout(ctx_, timeout_ms / 1000, (timeout_ms % 1000) * 1000);
            modbus_set_byte_timeout(ctx_, timeout_ms / 1000, (timeout_ms % 1000) * 1000);
        }
    }
    ~Connection() {
        if (!ctx_) return;
        drop();
        modbus_free(ctx_);
    }
    modbus_t* open(RuleError& e) {
        if (!ctx_) {
            e = {ErrorKind::Other, 0, "cannot create a Modbus TCP context"};
            return nullptr;
        }
        if (!connected_) {
            if (modbus_connect(ctx_) == -1) {
                e = from_errno(errno);
                modbus_close(ctx_);
                return nullptr;
            }
            connected_ = true;
        }
        return ctx_;
    }
    void drop() {
        if (connected_) modbus_close(ctx_);
        connected_ = false;
    }

private:
    modbus_t* ctx_;
    bool connected_ = false;
};

Poller::Poller(LiveSetup setup, PollerOptions options) : options_(options) { set_setup(std::move(setup)); }

Poller::~Poller() = default;

void Poller::set_setup(LiveSetup setup) {
    auto carry = [](const std::vector<LiveRule>& old_rules, std::vector<RuleStats>& old_stats,
                    const std::vector<LiveRule>& rules, std::vector<Clock::time_point>* old_due,
                    std::vector<Clock::time_point>* due) {
        std::vector<RuleStats> stats(rules.size());
        std::vector<bool> taken(old_rules.size(), false);
        if (due) due->assign(rules.size(), Clock::time_point{});
        for (std::size_t i = 0; i < rules.size(); ++i) {
            for (std::size_t j = 0; j < old_rules.size() && j < old_stats.size(); ++j) {
                if (taken[j] || !(old_rules[j] == rules[i])) continue;
                taken[j] = true;
                stats[i] = std::move(old_stats[j]);
                if (due && old_due && j < old_due->size()) (*due)[i] = (*old_due)[j];
                break;
            }
        }
        return stats;
    };
    std::vector<Clock::time_point> due;
    read_stats_ = carry(setup_.read, read_stats_, setup.read, &due_, &due);
    due_ = std::move(due);
    write_stats_ = carry(setup_.write, write_stats_, setup.write, nullptr, nullptr);
    setup_ = std::move(setup);
    // Close connections no rule uses any more.
    for (auto it = connections_.begin(); it != connections_.end();) {
        const auto used = [&](const std::vector<LiveRule>& rs) {
            return std::any_of(rs.begin(), rs.end(),
                               [&](const LiveRule& r) { return r.ip == it->first.first && r.port == it->first.second; });
        };
        if (used(setup_.read) || used(setup_.write))
            ++it;
        else
            it = connections_.erase(it);
    }
}

Connection& Poller::connection_for(const LiveRule& r) {
    auto& c = connections_[{r.ip, r.port}];
    if (!c) c = std::make_unique<Connection>(r.ip, r.port, options_.timeout_ms);
    return *c;
}

namespace {

// A failed request: an exception is a complete answer; anything else may leave
// bytes behind, so the connection is dropped.
void note_failed_request(Connection& c, RuleError& err) {
    err = from_errno(errno);
    if (err.kind != ErrorKind::Exception) c.drop();
}

void count_outcome(RuleStats& s, const RuleError& err) {
    if (err.kind == ErrorKind::None) {
        ++s.answers;
        s.consecutive_errors = 0;
        s.last_failed = false;
        s.last_answer = std::chrono::system_clock::now();
    } else {
        s.last_error = err;
        s.last_failed = true;
        ++s.consecutive_errors;
    }
}

}  // namespace

void Poller::run_read(std::size_t i) {
    const LiveRule& r = setup_.read[i];
    RuleStats& s = read_stats_[i];
    ++s.requests;
    Connection& c = connection_for(r);
    RuleError err;
    std::vector<std::uint16_t> regs;
    std::vector<std::uint8_t> bits;
    if (modbus_t* ctx = c.open(err)) {
        modbus_set_slave(ctx, r.slave_id);
        int rc = -1;
        if (r.bits()) {
            bits.resize(r.npoint);
            rc = r.function_code == 1 ? modbus_read_bits(ctx, r.address, r.npoint, bits.data())
                                      : modbus_read_input_bits(ctx, r.address, r.npoint, bits.data());
        } else {
            regs.resize(r.npoint);
            rc = r.function_code == 3 ? modbus_read_registers(ctx, r.address, r.npoint, regs.data())
                                      : modbus_read_input_registers(ctx, r.address, r.npoint, regs.data());
        }
        if (rc == -1) note_failed_request(c, err);
    }
    count_outcome(s, err);
    if (err.kind == ErrorKind::None) {
        if (r.bits()) {
            place_bits(input_, r.position, r.bit, bits);
            s.bits = std::move(bits);
        } else {
            place_registers(input_, r.position, regs, r.swap, r.swap_word);
            s.registers = std::move(regs);
        }
        return;
    }
    if (r.max_error != 0 && s.consecutive_errors >= r.max_error) s.blocked = true;
}

std::size_t Poller::poll_due(Clock::time_point now, const std::atomic<bool>* cancel) {
    std::size_t sent = 0;
    for (std::size_t i = 0; i < setup_.read.size(); ++i) {
        if (cancel && cancel->load()) break;
        if (!setup_.read[i].problem.empty() || read_stats_[i].blocked || due_[i] > now) continue;
        const auto start = Clock::now();
        run_read(i);
        due_[i] = start + std::chrono::milliseconds(setup_.read[i].poll_time_ms);
        ++sent;
    }
    return sent;
}

std::size_t Poller::poll_all() {
    std::size_t sent = 0;
    for (std::size_t i = 0; i < setup_.read.size(); ++i) {
        if (!setup_.read[i].problem.empty() || read_stats_[i].blocked) continue;
        const auto start = Clock::now();
        run_read(i);
        due_[i] = start + std::chrono::milliseconds(setup_.read[i].poll_time_ms);
        ++sent;
    }
    return sent;
}

Clock::time_point Poller::next_due() const {
    auto next = Clock::time_point::max();
    for (std::size_t i = 0; i < setup_.read.size(); ++i)
        if (setup_.read[i].problem.empty() && !read_stats_[i].blocked) next = std::min(next, due_[i]);
    return next;
}

void Poller::set_write_values(std::size_t index, const std::vector<std::uint16_t>& values) {
    const LiveRule& r = setup_.write.at(index);
    if (r.bits()) {
        std::vector<std::uint8_t> bits(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) bits[i] = values[i] ? 1 : 0;
        place_bits(output_, r.position, r.bit, bits);
    } else {
        place_registers(output_, r.position, values, r.swap, r.swap_word);
    }
}

std::vector<std::uint16_t> Poller::write_values(std::size_t index) const {
    const LiveRule& r = setup_.write.at(index);
    if (!r.bits()) return take_registers(output_, r.position, r.npoint, r.swap, r.swap_word);
    const auto bits = take_bits(output_, r.position, r.bit, r.npoint);
    return {bits.begin(), bits.end()};
}

RuleError Poller::write_once(std::size_t index) {
    const LiveRule& r = setup_.write.at(index);
    RuleStats& s = write_stats_.at(index);
    if (!r.problem.empty()) return {ErrorKind::Other, 0, r.problem};
    const std::vector<std::uint16_t> values = write_values(index);
    ++s.requests;
    Connection& c = connection_for(r);
    RuleError err;
    if (modbus_t* ctx = c.open(err)) {
        modbus_set_slave(ctx, r.slave_id);
        int rc = -1;
        switch (r.function_code) {
            case 5: rc = modbus_write_bit(ctx, r.address, values.at(0) ? 1 : 0); break;
            case 6: rc = modbus_write_register(ctx, r.address, values.at(0)); break;
            case 15: {
                std::vector<std::uint8_t> bits(values.begin(), values.end());
                rc = modbus_write_bits(ctx, r.address, static_cast<int>(bits.size()), bits.data());
                break;
            }
            default: rc = modbus_write_registers(ctx, r.address, static_cast<int>(values.size()), values.data());
        }
        if (rc == -1) note_failed_request(c, err);
    }
    count_outcome(s, err);
    if (err.kind == ErrorKind::None) {
        if (r.bits())
            s.bits.assign(values.begin(), values.end());
        else
            s.registers = values;
    }
    return err;
}

void Poller::reset() {
    read_stats_.assign(setup_.read.size(), RuleStats{});
    write_stats_.assign(setup_.write.size(), RuleStats{});
    due_.assign(setup_.read.size(), Clock::time_point{});
    input_ = DataArea{};
    output_ = DataArea{};
}

Snapshot Poller::snapshot() const {
    Snapshot s;
    s.setup = setup_;
    s.read = read_stats_;
    s.write = write_stats_;
    s.input = input_;
    s.values.reserve(setup_.variables.size());
    for (const auto& v : setup_.variables) s.values.push_back(decode_variable(input_, v));
    return s;
}

}  // namespace quorvel::live
