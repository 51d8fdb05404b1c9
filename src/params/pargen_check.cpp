/*
 * Checks the numeric fields of a ParGenRecord against fixed inclusive bounds listed in kRules.
 * Each rule may depend on a bool member, and its field is read through a member pointer.
 * check_pargen stops at the first failing rule in table order and reports its string entry and
 * field. Controllo_Dati folds that result into the entry number, or 0 when every rule passes.
 */
#include "params/pargen_check.h"

#include <cstdint>

#include "common/gateway_ports.h"
#include "common/text.h"

namespace quorvel {

namespace {

using R = ParGenRecord;

// One bound on one string field of the record, with the entry reported when it fails.
struct Rule {
    bool R::*when;  // null: always checked
    std::string R::*field;
    std::int32_t min;
    std::int32_t max;
    int entry;
};

// Within the port range, the gateway's own command port is refused too.
constexpr std::int32_t kReservedPort = gateway::kApplicationPort;

// Order matters: with several bad fields, only the earliest rule here is reported.
const Rule kRules[] = {
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Primary_DNS1, 0, 255, 1170},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Primary_DNS2, 0, 255, 1171},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Primary_DNS3, 0, 255, 1172},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Primary_DNS4, 0, 255, 1173},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Secondary_DNS1, 0, 255, 1174},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Secondary_DNS2, 0, 255, 1175},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Secondary_DNS3, 0, 255, 1176},
    {&R::Eth_Conn_Enable_DNS, &R::Eth_Conn_Secondary_DNS4, 0, 255, 1177},
    {nullptr, &R::OPC_UA_Server_IP1, 0, 255, 922},
    {nullptr, &R::OPC_UA_Server_IP2, 0, 255, 923},
    {nullptr, &R::OPC_UA_Server_IP3, 0, 255, 924},
    {nullptr, &R::OPC_UA_Server_IP4, 0, 255, 925},
    {nullptr, &R::OPC_UA_Server_SM1, 0, 255, 926},
    {nullptr, &R::OPC_UA_Server_SM2, 0, 255, 927},
    {nullptr, &R::OPC_UA_Server_SM3, 0, 255, 928},
    {nullptr, &R::OPC_UA_Server_SM4, 0, 255, 929},
    {&R::OPC_UA_Server_EN_GAT, &R::OPC_UA_Server_GAT1, 0, 255, 930},
    {&R::OPC_UA_Server_EN_GAT, &R::OPC_UA_Server_GAT2, 0, 255, 931},
    {&R::OPC_UA_Server_EN_GAT, &R::OPC_UA_Server_GAT3, 0, 255, 932},
    {&R::OPC_UA_Server_EN_GAT, &R::OPC_UA_Server_GAT4, 0, 255, 933},
    {nullptr, &R::OPC_UA_Server_Port, 0, 65535, 1136},
    {nullptr, &R::Modbus_TCP_Master_IP1, 0, 255, 940},
    {nullptr, &R::Modbus_TCP_Master_IP2, 0, 255, 941},
    {nullptr, &R::Modbus_TCP_Master_IP3, 0, 255, 942},
    {nullptr, &R::Modbus_TCP_Master_IP4, 0, 255, 943},
    {nullptr, &R::Modbus_TCP_Master_SM1, 0, 255, 944},
    {nullptr, &R::Modbus_TCP_Master_SM2, 0, 255, 945},
    {nullptr, &R::Modbus_TCP_Master_SM3, 0, 255, 946},
    {nullptr, &R::Modbus_TCP_Master_SM4, 0, 255, 947},
    {&R::Modbus_TCP_Master_EN_GAT, &R::Modbus_TCP_Master_GAT1, 0, 255, 948},
    {&R::Modbus_TCP_Master_EN_GAT, &R::Modbus_TCP_Master_GAT2, 0, 255, 949},
    {&R::Modbus_TCP_Master_EN_GAT, &R::Modbus_TCP_Master_GAT3, 0, 255, 950},
    {&R::Modbus_TCP_Master_EN_GAT, &R::Modbus_TCP_Master_GAT4, 0, 255, 951},
    {nullptr, &R::Modbus_TCP_Master_TimeOut, 0, 100000, 952},
    {nullptr, &R::Modbus_TCP_Master_Cyclic, 0, 10000, 953},
    {nullptr, &R::NTP_Poll_Time, 0, 10000000, 1092},
};

}  // namespace

std::optional<ParGenCheckFailure> check_pargen(const ParGenRecord& record) {
    for (const Rule& rule : kRules) {
        // A conditional field is skipped while its switch is off. For example, DNS fields go
        // unchecked when Eth_Conn_Enable_DNS is false.
        if (rule.when && !(record.*rule.when)) continue;
        // Text that is not a whole number reads as -1, below every minimum of 0, so it fails.
        // "256" fails a 0..255 bound.
        const std::int32_t v = whole_number_or(record.*rule.field, -1);
        // The reserved port fails even though it lies inside 0..65535.
        const bool reserved = rule.field == &R::OPC_UA_Server_Port && v == kReservedPort;
        if (v < rule.min || v > rule.max || reserved) return ParGenCheckFailure{rule.entry, rule.field};
    }
    return std::nullopt;
}

int Controllo_Dati(const ParGenRecord& record) {
    const auto failure = check_pargen(record);
    // 0 doubles as success, so callers test the result against 0.
    return failure ? failure->entry : 0;
}

}  // namespace quorvel
