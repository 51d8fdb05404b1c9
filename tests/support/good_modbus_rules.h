#pragma once
// A read and a write rule that pass every check of the rules editor: the rows
// the check tests change one field of, and the rows the documents benchmark
// fills its tables with.
#include "tables/modbus_document.h"

namespace quorvel::test {

// The fields read and write rules share; Enable keeps its "Y", the rest stay empty.
template <class Rule>
Rule good_rule(const char* ip, const char* type, const char* poll_time) {
    Rule r;
    r.IP_Address = ip;
    r.Port = "502";
    r.Slave_ID = "1";
    r.Type = type;
    r.Address = r.Position = r.Bit = r.MaxError = "0";
    r.NPoint = "1";
    r.PollTime = poll_time;
    r.Swap = r.SwapWord = "N";
    return r;
}

inline ModbusReadRule good_read(const char* type = "Holding Register") {
    return good_rule<ModbusReadRule>("192.168.1.20", type, "1000");
}

inline ModbusWriteRule good_write(const char* type = "Holding Register") {
    auto w = good_rule<ModbusWriteRule>("192.168.1.21", type, "0");
    w.OnChange = w.OnCMD = "N";
    return w;
}

}  // namespace quorvel::test
