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
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

const char* status_key(RuleStatus s) {
    switch (s) {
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
    if (r.bits()) o << "." << r.bit;
    return o.str();
}

}  // namespace

RuleStatus rule_status(const LiveRule& r, const RuleStats& s) {
    if (!r.problem.empty()) return RuleStatus::NotRun;
    if (s.blocked) return RuleStatus::Blocked;
    if (s.requests == 0) return RuleStatus::Waiting;
    return s.last_failed ? RuleStatus::Failing : RuleStatus::Answering;
}

std::string status_text(const StringTable& texts, const LiveRule& r, const RuleStats& s) {
    switch (rule_status(r, s)) {
        case RuleStatus::NotRun: return texts[Entry_Status_Not_Run] + ": " + r.problem;
        case RuleStatus::Waiting: return texts[Entry_Status_Waiting];
        case RuleStatus::Answering: return texts[r.write ? Entry_Status_Written : Entry_Status_Ok];
        case RuleStatus::Failing: return describe_error(texts, s.last_error);
        case RuleStatus::Blocked:
            return replace_first(texts[Entry_Blocked], "%d", std::to_string(s.consecutive_errors)) + ": " +
                   describe_error(texts, s.last_error);
    }
    return {};
}

std::string values_text(const RuleStats& s) {
    std::string out;
    for (auto v : s.registers) out += (out.empty() ? "" : " ") + std::to_string(v);
    for (auto b : s.bits) out += (out.empty() ? "" : " ") + std::to_string(int{b});
    return out;
}

std::string slave_text(const LiveRule& r) {
    return r.ip + ":" + std::to_string(r.port) + " unit " + std::to_string(int{r.slave_id});
}

std::string value_text(const StringTable& texts, const DecodedValue& v) {
    switch (v.state) {
        case ValueState::Value: return v.text;
        case ValueState::NoData: return texts[Entry_No_Data];
        case ValueState::OutsideArea: return texts[Entry_Outside_Area];
    }
    return {};
}

std::string answer_time_text(const RuleStats& s) {
    if (!s.last_answer) return {};
    const auto t = *s.last_answer;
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

std::string report_lines(const StringTable& texts, const Snapshot& s) {
    std::ostringstream o;
    auto rules = [&](const std::vector<LiveRule>& rs, const std::vector<RuleStats>& st) {
        for (std::size_t i = 0; i < rs.size(); ++i) {
            o << rule_head(rs[i]) << ": " << status_text(texts, rs[i], st[i]) << " (" << st[i].answers << "/"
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
          << value_text(texts, s.values[i]) << "\n";
    }
    return o.str();
}

std::string report_json(const StringTable& texts, const Snapshot& s, std::uint64_t cycle) {
    std::ostringstream o;
    o << "{\"cycle\":" << cycle << ",\"rules\":[";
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
              << ",\"status\":\"" << status_key(rule_status(r, x)) << "\"";
            if (!r.problem.empty()) o << ",\"problem\":" << json_string(r.problem);
            if (x.last_error.kind != ErrorKind::None) {
                o << ",\"error\":" << json_string(describe_error(texts, x.last_error));
                if (x.last_error.kind == ErrorKind::Exception) o << ",\"exception\":" << x.last_error.exception_code;
            }
            o << ",\"values\":[";
            std::string sep;
            for (auto v : x.registers) o << sep << v, sep = ",";
            for (auto b : x.bits) o << sep << int{b}, sep = ",";
            o << "]";
            if (x.last_answer) o << ",\"last_answer\":" << json_string(answer_time_text(x));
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
        if (d.state != ValueState::Value)
            o << "null";
        else if (d.numeric)
            o << d.text;
        else
            o << json_string(d.text);
        o << "}";
    }
    o << "]}\n";
    return o.str();
}

}  // namespace quorvel::live
