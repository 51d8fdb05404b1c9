/*
 * Turns a Snapshot into readable report lines and a JSON object, and provides the texts and
 * parsing that a live test window shares with them. rule_status ranks a rule's state, and
 * status_text maps that state to string-table text. report_lines and report_json both walk the
 * read rules, then the write rules, then the variables, matching each setup list by index with its
 * stats, values and freshness. parse_write_values checks the user's typed values against a write
 * rule before they go into the output area.
 */
#include "live/live_report.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "common/text.h"
#include "live/live_texts.h"

namespace quorvel::live {

namespace {

std::string replace_first(std::string s, const std::string& what, const std::string& with) {
    const auto at = s.find(what);
    // Only the first occurrence is replaced; a text without the placeholder is returned as it is.
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

const char* status_key(RuleStatus s) {
    switch (s) {
        // These keys are fixed English words, so JSON consumers see the same status whatever the
        // string table's language.
        case RuleStatus::NotRun: return "not run";
        case RuleStatus::Waiting: return "waiting";
        case RuleStatus::Answering: return "answering";
        case RuleStatus::Failing: return "failing";
        case RuleStatus::Blocked: return "blocked";
    }
    return "";
}

std::string rule_head(const LiveRule& r) {
    std::ostringstream o;
    o << (r.write ? "write " : "read ") << r.row << " " << slave_text(r) << " fc " << int{r.function_code}
      << " address " << r.address << " n " << r.npoint << " position " << r.position;
    // For bit functions the start bit is appended to the position, as in "position 12.3".
    if (r.bits()) o << "." << r.bit;
    return o.str();
}

}  // namespace

RuleStatus rule_status(const LiveRule& r, const RuleStats& s, bool running) {
    // The checks run in rank order: a refused rule is always NotRun, and a blocked rule shows as
    // Blocked even though its last request failed.
    if (!r.problem.empty()) return RuleStatus::NotRun;
    if (s.blocked) return RuleStatus::Blocked;
    // Only a read rule can be Waiting, and only while workers run, because write rules go out
    // solely through write_once.
    if (s.requests == 0) return running && !r.write ? RuleStatus::Waiting : RuleStatus::NotRun;
    return s.last_failed ? RuleStatus::Failing : RuleStatus::Answering;
}

std::string status_text(const StringTable& texts, const LiveRule& r, const RuleStats& s, bool running) {
    switch (rule_status(r, s, running)) {
        case RuleStatus::NotRun:
            return r.problem.empty() ? texts[Entry_Status_Not_Run] : texts[Entry_Status_Not_Run] + ": " + r.problem;
        case RuleStatus::Waiting: return texts[Entry_Status_Waiting];
        case RuleStatus::Answering: return texts[r.write ? Entry_Status_Written : Entry_Status_Ok];
        case RuleStatus::Failing: return describe_error(texts, s.last_error);
        case RuleStatus::Blocked:
            // The count of errors in a row goes into the blocked text, followed by the error that
            // caused the block.
            return blocked_text(texts, s.consecutive_errors) + ": " + describe_error(texts, s.last_error);
    }
    return {};
}

std::string values_text(const RuleStats& s) {
    std::string out;
    // A register rule fills only `registers` and a bit rule only `bits`, so the two loops give one
    // space-separated list.
    for (auto v : s.registers) out += (out.empty() ? "" : " ") + std::to_string(v);
    for (auto b : s.bits) out += (out.empty() ? "" : " ") + std::to_string(int{b});
    return out;
}

std::string blocked_text(const StringTable& texts, int consecutive_errors) {
    return replace_first(texts[Entry_Blocked], "%d", std::to_string(consecutive_errors));
}

std::string slave_text(const LiveRule& r) {
    return r.ip + ":" + std::to_string(r.port) + " unit " + std::to_string(int{r.slave_id});
}

std::string slave_text(const StringTable& texts, const LiveRule& r) {
    return r.ip + ":" + std::to_string(r.port) + " " + texts[Entry_Unit] + " " + std::to_string(int{r.slave_id});
}

std::string value_text(const StringTable& texts, const DecodedValue& v) {
    switch (v.state) {
        case ValueState::Value: return v.text;
        case ValueState::NoData: return texts[Entry_No_Data];
        case ValueState::OutsideArea: return texts[Entry_Outside_Area];
    }
    return {};
}

std::string answer_time_text(const RuleStats& s) { return s.last_answer ? time_text(*s.last_answer) : std::string{}; }

std::string stale_text(const StringTable& texts, const VariableFreshness& f) {
    if (!f.stale) return {};
    if (!f.last_good) return texts[Entry_Stale];
    return replace_first(texts[Entry_Stale_Since], "%s", time_text(*f.last_good));
}

std::string time_text(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::optional<std::vector<std::uint16_t>> parse_write_values(const LiveRule& r, std::string_view text) {
    std::vector<std::uint16_t> values;
    const long long max = r.bits() ? 1 : 65535;
    std::size_t at = 0;
    while (at < text.size()) {
        // Commas, semicolons, spaces and tabs all separate values. Empty parts are skipped, so
        // "1,,2" and "1, 2" both give two values.
        const auto end = text.find_first_of(",; \t", at);
        const std::string_view part = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (part.empty()) continue;
        const auto n = parse_whole_number(std::string(part));
        // Each value must be 0–65535 for a register rule and 0 or 1 for a bit rule; a "2" in a
        // coil list rejects the whole text.
        if (!n || *n < 0 || *n > max) return std::nullopt;
        values.push_back(static_cast<std::uint16_t>(*n));
    }
    // The count must match NPoint exactly, so a rule with 3 points accepts "1 0 1" but not "1 0".
    if (values.size() != r.npoint) return std::nullopt;
    return values;
}

std::string bad_values_text(const StringTable& texts, const LiveRule& r) {
    // The expected count replaces "%d" in the message.
    return replace_first(texts[r.bits() ? Entry_Bad_Coil_Values : Entry_Bad_Values], "%d", std::to_string(r.npoint));
}

std::string report_lines(const StringTable& texts, const Snapshot& s) {
    std::ostringstream o;
    auto rules = [&](const std::vector<LiveRule>& rs, const std::vector<RuleStats>& st) {
        for (std::size_t i = 0; i < rs.size(); ++i) {
            o << rule_head(rs[i]) << ": " << status_text(texts, rs[i], st[i], s.running) << " (" << st[i].answers << "/"
              << st[i].requests << ")";
            const std::string v = values_text(st[i]);
            if (!v.empty()) o << " values " << v;
            o << "\n";
        }
    };
    rules(s.setup.read, s.read);
    rules(s.setup.write, s.write);
    for (std::size_t i = 0; i < s.setup.variables.size(); ++i) {
        const LiveVariable& v = s.setup.variables[i];
        o << "variable " << v.row << " " << v.name << " " << v.type_name << " position " << v.position << " = "
          << value_text(texts, s.values[i]);
        if (i < s.freshness.size() && s.freshness[i].stale) o << " (" << stale_text(texts, s.freshness[i]) << ")";
        o << "\n";
    }
    return o.str();
}

std::string report_json(const StringTable& texts, const Snapshot& s, std::uint64_t cycle) {
    std::ostringstream o;
    o << "{\"cycle\":" << cycle << ",\"rules\":[";
    // `first` is shared by both lists, so commas stay correct across the join of read and write
    // rules.
    bool first = true;
    auto rules = [&](const std::vector<LiveRule>& rs, const std::vector<RuleStats>& st) {
        for (std::size_t i = 0; i < rs.size(); ++i) {
            const LiveRule& r = rs[i];
            const RuleStats& x = st[i];
            if (!first) o << ",";
            first = false;
            o << "{\"list\":\"" << (r.write ? "write" : "read") << "\",\"row\":" << r.row
              << ",\"ip\":" << json_string(r.ip) << ",\"port\":" << r.port << ",\"unit\":" << int{r.slave_id}
              << ",\"function\":" << int{r.function_code} << ",\"address\":" << r.address
              << ",\"npoint\":" << r.npoint << ",\"requests\":" << x.requests << ",\"answers\":" << x.answers
              << ",\"status\":\"" << status_key(rule_status(r, x, s.running)) << "\"";
            if (!r.problem.empty()) o << ",\"problem\":" << json_string(r.problem);
            // An error is included whenever one was ever recorded, so a rule that has since
            // recovered still shows its last failure.
            if (x.last_error.kind != ErrorKind::None) {
                o << ",\"error\":" << json_string(describe_error(texts, x.last_error));
                if (x.last_error.kind == ErrorKind::Exception) o << ",\"exception\":" << x.last_error.exception_number;
            }
            o << ",\"values\":[";
            std::string sep;
            for (auto v : x.registers) o << sep << v, sep = ",";
            for (auto b : x.bits) o << sep << int{b}, sep = ",";
            o << "]";
            if (x.last_answer) o << ",\"last_answer\":" << json_string(answer_time_text(x));
            // The frames are written only once the rule has had an exchange.
            if (!x.last_exchange.request.empty())
                o << ",\"request_frame\":\"" << hex_bytes(x.last_exchange.request) << "\",\"answer_frame\":\""
                  << hex_bytes(x.last_exchange.answer) << "\"";
            o << "}";
        }
    };
    rules(s.setup.read, s.read);
    rules(s.setup.write, s.write);
    o << "],\"variables\":[";
    for (std::size_t i = 0; i < s.setup.variables.size(); ++i) {
        const LiveVariable& v = s.setup.variables[i];
        const DecodedValue& d = s.values[i];
        if (i) o << ",";
        o << "{\"row\":" << v.row << ",\"name\":" << json_string(v.name) << ",\"type\":" << json_string(v.type_name)
          << ",\"position\":" << v.position << ",\"value\":";
        // A variable without a value gives JSON null. Numeric values are written bare and the rest
        // as JSON strings.
        if (d.state != ValueState::Value)
            o << "null";
        else if (d.numeric)
            o << d.text;
        else
            o << json_string(d.text);
        if (i < s.freshness.size() && s.freshness[i].stale) {
            o << ",\"stale\":true";
            if (s.freshness[i].last_good) o << ",\"last_good_answer\":" << json_string(time_text(*s.freshness[i].last_good));
        }
        o << "}";
    }
    o << "]}\n";
    return o.str();
}

}  // namespace quorvel::live
