#pragma once
// The largest project the editors can save: 512 read and 512 write rules and
// 250 variables, every one passing its check, with texts that need CSV
// quoting (commas, quotes, semicolons, line breaks) and non-ASCII letters.
#include <filesystem>
#include <string>
#include <vector>

#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::test {

inline std::vector<OpcUaVariable> largest_csv_variables() {
    std::vector<OpcUaVariable> vars(Max_OPC_UA_Variables);
    for (int i = 0; i < Max_OPC_UA_Variables; ++i) {
        OpcUaVariable& v = vars[static_cast<std::size_t>(i)];
        v.Enable = i % 7 != 3;
        v.Type = i % 3 == 0 ? "Float" : (i % 3 == 1 ? "Int16" : "String");
        VarSetLength(v.Type, v);
        if (v.Type == "String") v.Length = "12";
        v.Position = std::to_string(i * 8);
        v.Name = "Station_" + std::to_string(i) + (i % 5 == 0 ? ", \"north\"" : "_Temp\xC3\xA9rature");
        v.ReadWrite = i % 2 ? "Read Only" : "Read/Write";
        v.Mnemonic = i % 11 == 0 ? "line one; two, \"three\"" : "";
    }
    return vars;
}

inline ModbusRules largest_csv_rules() {
    static const char* const read_types[] = {"Holding Register", "Input Register", "Coil Status",
                                             "Input Status"};
    ModbusRules rules;
    for (int i = 0; i < Max_Modbus_Rules; ++i) {
        ModbusReadRule r;
        r.Enable = i % 9 == 4 ? "N" : "Y";
        r.IP_Address = "192.168.1." + std::to_string(1 + i % 200);
        r.Port = "502";
        r.Slave_ID = std::to_string(1 + i % 247);
        r.Type = read_types[i % 4];
        r.Address = std::to_string(i * 2);
        r.NPoint = i % 4 < 2 ? "1" : "3";
        r.PollTime = "1000";
        r.MaxError = "0";
        r.Position = std::to_string(i * 2);
        r.Bit = std::to_string(i % 6);
        r.Swap = i % 2 ? "Y" : "N";
        r.SwapWord = "N";
        r.Mnemonic = i % 13 == 0 ? "pump \"A\", stage " + std::to_string(i) : "R" + std::to_string(i);
        rules.Read.push_back(r);
        ModbusWriteRule w;
        w.IP_Address = "192.168.2." + std::to_string(1 + i % 200);
        w.Port = "502";
        w.Slave_ID = std::to_string(1 + i % 247);
        w.Type = i % 2 ? "Coil Status" : "Holding Register";
        w.Address = std::to_string(i);
        w.NPoint = i % 2 ? "8" : "1";
        w.PollTime = "0";
        w.OnChange = "Y";
        w.OnCMD = i % 3 ? "N" : "Y";
        w.MaxError = "0";
        w.Position = std::to_string(i * 2);
        w.Bit = "0";
        w.Swap = w.SwapWord = "N";
        w.Mnemonic = i % 17 == 0 ? "valve; \xE5\xBC\x81" : "";
        rules.Write.push_back(w);
    }
    return rules;
}

// Writes both table documents into `dir` (created when missing). Named apart
// from the image benchmark's largest project, which differs: one binary may
// hold both.
inline void write_largest_csv_project(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    (void)write_opcua_file(dir / OPC_UA_Server_File_Name, largest_csv_variables());
    (void)write_modbus_file(dir / ModbusTCPM_SetAccess_File_Name, largest_csv_rules());
}

}  // namespace quorvel::test
