/*
 * Builds the biggest project the editors accept. largest_rules makes Max_Modbus_Rules read rules
 * and as many write rules, and largest_variables makes Max_OPC_UA_Variables variables; both return
 * plain values and touch no file. write_largest_project creates the folder and writes a filled
 * parameter record, the variables and the rules as the project's three documents. It discards each
 * writer's result, so a failed write shows only when a test reads the files back.
 */
#pragma once
// The largest project the editors can save: 512 read and 512 write rules, 250
// variables with 30-character names, and a filled-in parameter document.
// Shared by the map's tests and the map and image benchmarks.
#include <filesystem>
#include <string>
#include <vector>

#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::test {

inline ModbusRules largest_rules() {
    ModbusRules rules;
    for (int i = 0; i < Max_Modbus_Rules; ++i) {
        ModbusReadRule r;
        r.IP_Address = "192.168.1." + std::to_string(1 + i % 200);
        r.Port = "502";
        r.Slave_ID = std::to_string(1 + i % 247);
        // Every fourth rule reads coils into two bytes, the rest one register each.
        r.Type = i % 4 == 3 ? "Coil Status" : "Holding Register";
        // Address and Position advance by 2 per rule, so rule 5 sits at Address 10 and Position
        // 10.
        r.Address = std::to_string(i * 2);
        r.NPoint = i % 4 == 3 ? "16" : "1";
        r.PollTime = "1000";
        r.MaxError = "0";
        r.Position = std::to_string(i * 2);
        r.Bit = "0";
        r.Swap = r.SwapWord = "N";
        r.Topic = "";
        rules.Read.push_back(r);
        ModbusWriteRule w;
        w.IP_Address = "192.168.2." + std::to_string(1 + i % 200);
        w.Port = "502";
        w.Slave_ID = std::to_string(1 + i % 247);
        w.Type = "Coil Status";
        // Write rules advance by 1 per rule and each writes 8 coils.
        w.Address = std::to_string(i);
        w.NPoint = "8";
        w.PollTime = "0";
        w.OnChange = "Y";
        w.OnCMD = "N";
        w.MaxError = "0";
        w.Position = std::to_string(i);
        w.Bit = "0";
        w.Swap = w.SwapWord = "N";
        rules.Write.push_back(w);
    }
    return rules;
}

inline std::vector<OpcUaVariable> largest_variables() {
    // The vector is sized up front, so vars[i] below refers to an existing element.
    std::vector<OpcUaVariable> vars(Max_OPC_UA_Variables);
    for (int i = 0; i < Max_OPC_UA_Variables; ++i) {
        OpcUaVariable& v = vars[i];
        // Even indexes are Int32 and odd ones Float, both four bytes, so positions step by 4:
        // variable 3 lands at 12. Type is set before VarSetLength, which takes it as an argument.
        v.Type = i % 2 ? "Float" : "Int32";
        VarSetLength(v.Type, v);
        v.Position = std::to_string(i * 4);
        std::string name = "Line_A_Station_" + std::to_string(1000 + i) + "_Temperature";
        // Each built name is 31 characters ("Line_A_Station_1000_Temperature"), so resize cuts its
        // last letter; the 'x' fill never applies, because every index gives a four-digit number.
        name.resize(30, 'x');
        v.Name = name;
        v.ReadWrite = "Read/Write";
    }
    return vars;
}

inline void write_largest_project(const std::filesystem::path& dir) {
    // Creates missing parent folders too, and does nothing when the folder already exists.
    std::filesystem::create_directories(dir);
    ParGenRecord p;
    p.Eth_Conn_Device_Name = "gateway-hall-3-north";
    p.Eth_Conn_Enable_DNS = true;
    p.NTP_Server_URL = "ntp1.plant.example.org";
    p.NTP_Poll_Time = "3600";
    (void)write_pargen_file(dir / ParGen_File_Name, p);
    (void)write_opcua_file(dir / OPC_UA_Server_File_Name, largest_variables());
    (void)write_modbus_file(dir / ModbusTCPM_SetAccess_File_Name, largest_rules());
}

}  // namespace quorvel::test
