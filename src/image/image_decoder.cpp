/*
 * Decodes the two device images back into the compiler's records and collects every inconsistency
 * as a line of text, so a damaged image is still shown field by field. decode_par_gen reads each
 * field at its fixed offset, recomputes the byte-sum checksum and checks the fixed values, the two
 * device addresses and that no byte outside a known field is set. decode_tables reads the rule
 * entries from the start of the image, then the OPC UA header and variable entries behind the rule
 * table, and follows each text address through a chain that expects the texts packed one after
 * another. Only a size the decoders cannot work with returns an Error. The two describe overloads
 * turn a report into the readable lines.
 */
#include "image/image_decoder.h"

#include <cstdio>
#include <sstream>

#include "image/byte_access.h"

namespace quorvel::image {

namespace {

// The smallest table image holds the whole rule table, the OPC UA header with no variable entries,
// and one byte for the shared empty text that sits right behind the variable table. image_kind
// uses the same bound.
constexpr std::size_t kMinTableImage = kRuleTableSize + opcua::kHeaderSize + 1;

// Copies the four bytes in stored order, with no byte swap. The caller keeps offset + 3 inside the
// span; decode_par_gen does this by accepting only the exact block size.
Octets octets_at(std::span<const std::uint8_t> b, std::size_t offset) {
    return Octets{b[offset], b[offset + 1], b[offset + 2], b[offset + 3]};
}

// Stops at the first 0 byte. A field with no 0 byte is copied whole, so an unterminated name still
// shows all of its bytes.
template <std::size_t N>
std::string zero_terminated(const std::array<std::uint8_t, N>& field) {
    std::string s;
    for (std::uint8_t b : field) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// The device bytes are converted to UTF-8 before quoting, so every text in a report is shown in
// the same encoding.
std::string quoted_text(std::string_view device_bytes) {
    return "\"" + device_text_to_utf8(device_bytes) + "\"";
}

// Which bytes of the parameter block hold a field; every other byte must be 0.
std::array<bool, kParGenSize> par_gen_field_map() {
    using namespace pargen;
    // All entries start false; mark sets the bytes of each listed field. The result is built again
    // on each decode and only tells decode_par_gen which bytes may be nonzero.
    std::array<bool, kParGenSize> m{};
    auto mark = [&](std::size_t offset, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) m[offset + i] = true;
    };
    mark(kFixed0Offset, 4);
    mark(kFixed1Offset, 4);
    mark(kFixed2Offset, 4);
    mark(kTimeOutOffset, 4);
    mark(kCyclicOffset, 4);
    mark(kMasterIpOffset, 4);
    mark(kMasterSmOffset, 4);
    mark(kMasterGatOffset, 4);
    mark(kFixedPort0Offset, 2);
    mark(kFixedPort1Offset, 2);
    mark(kFixedPort2Offset, 2);
    mark(kRuleCountOffset, 4);
    mark(kRuleTableAddressOffset, 4);
    mark(kServerIpOffset, 4);
    mark(kServerSmOffset, 4);
    mark(kServerGatOffset, 4);
    mark(kFixedEightsOffset, kFixedEightsSize);
    mark(kDhcpOffset, 2);
    mark(kDeviceNameOffset, kDeviceNameSize);
    mark(kSecondaryDnsOffset, 4);
    mark(kPrimaryDnsOffset, 4);
    mark(kServerAddressOffset, 4);
    mark(kVersionOffset, kVersionSize);
    mark(kChecksumOffset, 4);
    return m;
}

// Any code that is not one of the eight listed, 0 included, is shown as "no function".
const char* function_name(std::uint8_t fc) {
    switch (fc) {
        case modbus::kReadCoils:
            return "read coils";
        case modbus::kReadDiscreteInputs:
            return "read discrete inputs";
        case modbus::kReadHoldingRegisters:
            return "read holding registers";
        case modbus::kReadInputRegisters:
            return "read input registers";
        case modbus::kWriteSingleCoil:
            return "write single coil";
        case modbus::kWriteSingleRegister:
            return "write single register";
        case modbus::kWriteMultipleCoils:
            return "write multiple coils";
        case modbus::kWriteMultipleRegisters:
            return "write multiple registers";
        default:
            return "no function";
    }
}

// Known flags are named in a fixed order and joined by commas, so OnChange together with OnCMD
// gives "OnChange, OnCMD". All bits outside the four known flags are shown together as one
// two-digit hex value. No bits at all gives "none".
std::string flag_names(std::uint8_t flags) {
    std::string s;
    auto add = [&](std::uint8_t bit, const char* name) {
        if (!(flags & bit)) return;
        if (!s.empty()) s += ", ";
        s += name;
    };
    add(rule::kFlagOnChange, "OnChange");
    add(rule::kFlagSwap, "Swap");
    add(rule::kFlagSwapWord, "SwapWord");
    add(rule::kFlagOnCmd, "OnCMD");
    const std::uint8_t unknown = flags & static_cast<std::uint8_t>(~(rule::kFlagOnChange | rule::kFlagSwap |
                                                                     rule::kFlagSwapWord | rule::kFlagOnCmd));
    if (unknown) {
        if (!s.empty()) s += ", ";
        s += "unknown bits " + hex(unknown, 2);
    }
    return s.empty() ? "none" : s;
}

// An entry equal to a value-initialized rule counts as unused: decode_tables skips its
// function-code check, and describe neither counts nor lists it.
bool all_zero(const TModbus_TCP_Rule& r) { return r == TModbus_TCP_Rule{}; }

}  // namespace

// Octet 0 is printed first.
std::string dotted(const Octets& o) {
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
           std::to_string(o[3]);
}

std::string dotted(std::uint32_t ip) {
    return dotted(Octets{static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                         static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)});
}

// `digits` is a minimum width with zero padding, so hex(255, 2) gives "0xFF", while hex(0x1234, 3)
// still prints all four digits as "0x1234".
std::string hex(std::uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

// The exact parameter-block size is tested first. Any size from kMinTableImage up to
// kTableImageCapacity counts as a table image, and every other size is Unknown.
ImageKind image_kind(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == kParGenSize) return ImageKind::ParGen;
    if (bytes.size() >= kMinTableImage && bytes.size() <= kTableImageCapacity) return ImageKind::Tables;
    return ImageKind::Unknown;
}

// Only a wrong size fails. All other inconsistencies go into `problems`, and the decoded fields
// are returned with them.
Result<ParGenReport> decode_par_gen(std::span<const std::uint8_t> b) {
    if (b.size() != kParGenSize)
        return Error{"A parameter block is " + std::to_string(kParGenSize) + " bytes, not " +
                     std::to_string(b.size())};
    using namespace pargen;
    ParGenReport rep;
    TPar_Gen& p = rep.Par_Gen;
    LeReader r(b);
    p.Modbus_TCP_Master_TimeOut = r.u32(kTimeOutOffset);
    p.Modbus_TCP_Master_Cyclic = r.u32(kCyclicOffset);
    p.Modbus_TCP_Master_IP = octets_at(b, kMasterIpOffset);
    p.Modbus_TCP_Master_SM = octets_at(b, kMasterSmOffset);
    p.Modbus_TCP_Master_GAT = octets_at(b, kMasterGatOffset);
    p.Modbus_Rule_Count = r.u32(kRuleCountOffset);
    p.Rule_Table_Address = r.u32(kRuleTableAddressOffset);
    p.OPC_UA_Server_IP = octets_at(b, kServerIpOffset);
    p.OPC_UA_Server_SM = octets_at(b, kServerSmOffset);
    p.OPC_UA_Server_GAT = octets_at(b, kServerGatOffset);
    p.Eth_Conn_DHCP = r.u16(kDhcpOffset);
    for (std::size_t i = 0; i < kDeviceNameSize; ++i) p.Eth_Conn_Device_Name[i] = b[kDeviceNameOffset + i];
    p.Eth_Conn_Secondary_DNS = octets_at(b, kSecondaryDnsOffset);
    p.Eth_Conn_Primary_DNS = octets_at(b, kPrimaryDnsOffset);
    p.OPC_UA_Server_Address = r.u32(kServerAddressOffset);
    for (std::size_t i = 0; i < kVersionSize; ++i) p.SW_VERSION[i] = b[kVersionOffset + i];
    p.Checksum = r.u32(kChecksumOffset);

    // Sums every byte before the checksum field, the same rule as par_gen_checksum, so a block
    // written by the compiler matches here.
    for (std::size_t i = 0; i < kChecksumOffset; ++i) rep.computed_checksum += b[i];
    auto& problems = rep.problems;
    if (rep.computed_checksum != p.Checksum)
        problems.push_back("Checksum " + std::to_string(p.Checksum) + " does not match the byte sum " +
                           std::to_string(rep.computed_checksum));
    // Each mismatch names the field, gives its offset as three hex digits and shows the found and
    // expected values in decimal.
    auto expect32 = [&](const char* name, std::size_t offset, std::uint32_t want) {
        if (r.u32(offset) != want)
            problems.push_back(std::string(name) + " at " + hex(static_cast<std::uint32_t>(offset), 3) +
                               " is " + std::to_string(r.u32(offset)) + ", expected " + std::to_string(want));
    };
    auto expect16 = [&](const char* name, std::size_t offset, std::uint16_t want) {
        if (r.u16(offset) != want)
            problems.push_back(std::string(name) + " at " + hex(static_cast<std::uint32_t>(offset), 3) +
                               " is " + std::to_string(r.u16(offset)) + ", expected " + std::to_string(want));
    };
    expect32("Fixed field", kFixed0Offset, kFixed0Value);
    expect32("Fixed field", kFixed1Offset, kFixed1Value);
    expect32("Fixed field", kFixed2Offset, kFixed2Value);
    expect16("Fixed field", kFixedPort0Offset, kFixedPort0Value);
    expect16("Fixed field", kFixedPort1Offset, kFixedPort1Value);
    expect16("Fixed field", kFixedPort2Offset, kFixedPort2Value);
    // Each wrong byte of the fixed run gets its own problem line.
    for (std::size_t i = 0; i < kFixedEightsSize; ++i)
        if (b[kFixedEightsOffset + i] != kFixedEightsValue)
            problems.push_back("Fixed byte at " + hex(static_cast<std::uint32_t>(kFixedEightsOffset + i), 3) +
                               " is " + std::to_string(b[kFixedEightsOffset + i]) + ", expected 8");
    if (p.Rule_Table_Address != kRuleTableDeviceAddress)
        problems.push_back("Rule_Table_Address is " + hex(p.Rule_Table_Address) + ", expected " +
                           hex(kRuleTableDeviceAddress));
    if (p.OPC_UA_Server_Address != kOpcUaSectionDeviceAddress)
        problems.push_back("OPC_UA_Server_Address is " + hex(p.OPC_UA_Server_Address) + ", expected " +
                           hex(kOpcUaSectionDeviceAddress));
    if (p.Modbus_Rule_Count > kRuleEntries)
        problems.push_back("Modbus_Rule_Count " + std::to_string(p.Modbus_Rule_Count) + " is more than the " +
                           std::to_string(kRuleEntries) + " entries of the rule table");
    // The name field's last byte must be 0, so the name stays terminated even when it fills the
    // field.
    if (p.Eth_Conn_Device_Name[kDeviceNameSize - 1] != 0)
        problems.push_back("Eth_Conn_Device_Name does not end with a 0 byte");
    // Finds stray data in bytes that belong to no field. Each such byte is reported on its own
    // line.
    const auto fields = par_gen_field_map();
    for (std::size_t i = 0; i < kParGenSize; ++i)
        if (!fields[i] && b[i] != 0)
            problems.push_back("Byte at " + hex(static_cast<std::uint32_t>(i), 3) +
                               " outside every field is " + std::to_string(b[i]));
    return rep;
}

Result<TableReport> decode_tables(std::span<const std::uint8_t> b) {
    if (b.size() < kMinTableImage)
        return Error{"A table image is at least " + std::to_string(kMinTableImage) + " bytes, not " +
                     std::to_string(b.size())};
    TableReport rep;
    rep.size = b.size();
    auto& problems = rep.problems;
    LeReader r(b);
    // All kRuleEntries entries are decoded, laid out back to back from offset 0. The rule count
    // from the parameter block is not consulted, so unused entries are recognized only by being
    // all zero.
    for (std::size_t i = 0; i < kRuleEntries; ++i) {
        using namespace rule;
        const std::size_t e = i * kRuleEntrySize;
        TModbus_TCP_Rule& x = rep.Modbus_Rules[i];
        x.Position = r.u16(e + kPositionOffset);
        x.Bit = r.u16(e + kBitOffset);
        x.PollTime = r.u32(e + kPollTimeOffset);
        x.Slave_ID = r.u8(e + kSlaveIdOffset);
        x.Function_Code = r.u8(e + kFunctionCodeOffset);
        x.Address = r.u16(e + kAddressOffset);
        x.NPoint = r.u16(e + kNPointOffset);
        x.Port = r.u16(e + kPortOffset);
        x.IP_Address = r.u32(e + kIpAddressOffset);
        x.Index_Topic = r.u16(e + kIndexTopicOffset);
        x.MaxError = r.u32(e + kMaxErrorOffset);
        x.Byte_Count = r.u8(e + kByteCountOffset);
        x.Rule_Flags = r.u8(e + kFlagsOffset);
        // The gateway sends a used entry's function code as it stands; one it
        // has no request for (0 included) makes the entry unusable.
        if (!all_zero(x) && !modbus::is_rule_function(x.Function_Code))
            problems.push_back("Function code " + std::to_string(x.Function_Code) + " of rule " +
                               std::to_string(i) + " is not a Modbus function the gateway sends");
        // These four bytes inside each entry are reserved and must be 0. A nonzero one is reported
        // by its offset within the entry, in decimal.
        for (std::size_t reserved : {e + 0x16, e + 0x17, e + 0x1C, e + 0x1D})
            if (b[reserved] != 0)
                problems.push_back("Reserved byte " + std::to_string(reserved - e) + " of rule " +
                                   std::to_string(i) + " is not 0");
    }

    // The image is mapped at kRuleTableDeviceAddress, so a device address becomes an image offset
    // by subtracting that base. An address below the base maps to b.size(), which text_at treats
    // as outside the image.
    const std::size_t base = kRuleTableSize;  // image offset of the OPC UA section
    const std::uint32_t device_base = kOpcUaSectionDeviceAddress;
    auto to_offset = [&](std::uint32_t address) -> std::size_t {
        return address >= kRuleTableDeviceAddress ? address - kRuleTableDeviceAddress : b.size();
    };
    TOPC_UA_Server& s = rep.OPC_UA_Server;
    s.Port = r.u16(base + opcua::kPortOffset);
    s.Num_Var = r.u16(base + opcua::kNumVarOffset);
    s.Add_Num_Var = r.u32(base + opcua::kAddNumVarOffset);
    s.Add_NTP = r.u32(base + opcua::kAddNtpOffset);
    s.NTP_Time = r.u32(base + opcua::kNtpTimeOffset);

    // Without a variable document the section keeps one empty entry while
    // Num_Var says 0; its name address then points right behind it.
    std::size_t entries = s.Num_Var;
    // This is the device address right behind a single variable entry, where the shared empty text
    // sits when the section holds one entry.
    const std::uint32_t one_entry_empty_text = device_base + opcua::kHeaderSize + opcua::kVarEntrySize;
    // Num_Var 0 with a first name address pointing behind one entry marks the placeholder entry,
    // so that entry is decoded too. Otherwise a zero count decodes no entries.
    if (s.Num_Var == 0 && b.size() >= base + opcua::kHeaderSize + opcua::kVarEntrySize + 1 &&
        r.u32(base + opcua::kHeaderSize + opcua::kVarAddNameOffset) == one_entry_empty_text)
        entries = 1;
    // table_end is the offset of the shared empty text. It needs one byte of its own, hence the +
    // 1 in the length check.
    const std::size_t table_end = base + opcua::kHeaderSize + opcua::kVarEntrySize * entries;
    if (table_end + 1 > b.size())
        return Error{"The image is " + std::to_string(b.size()) + " bytes, too short for " +
                     std::to_string(entries) + " variable entries"};
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t e = base + opcua::kHeaderSize + i * opcua::kVarEntrySize;
        TOPC_UA_Var v;
        v.VarType = r.u32(e + opcua::kVarTypeOffset);
        v.Position = r.u16(e + opcua::kVarPositionOffset);
        v.Length = r.u16(e + opcua::kVarLengthOffset);
        v.Options = r.u32(e + opcua::kVarOptionsOffset);
        v.Add_Name = r.u32(e + opcua::kVarAddNameOffset);
        s.Variables.push_back(v);
    }

    // Reads the 0-terminated text at a device address; false when it leaves the image.
    auto text_at = [&](std::uint32_t address, std::string& out) {
        // A 0 byte found before the end returns true with the text read. Running off the end
        // returns false with a partial `out`.
        std::size_t at = to_offset(address);
        out.clear();
        while (at < b.size() && b[at] != 0) out.push_back(static_cast<char>(b[at++]));
        return at < b.size();
    };

    // The variable table is expected to start right after the header, so Add_Num_Var must point
    // there.
    if (s.Add_Num_Var != device_base + opcua::kHeaderSize)
        problems.push_back("Add_Num_Var is " + hex(s.Add_Num_Var) + ", expected " +
                           hex(device_base + static_cast<std::uint32_t>(opcua::kHeaderSize)));
    // Every text address equal to this one means an empty text. follow leaves such an address out
    // of the packing chain.
    const auto empty_text = static_cast<std::uint32_t>(kRuleTableDeviceAddress + table_end);
    if (b[table_end] != 0)
        problems.push_back("The shared empty text at " + hex(empty_text) + " is not a 0 byte");
    // Texts are expected in order, NTP first and then the names in variable order, each directly
    // after the previous terminator. With the empty text at E, an NTP text "pool" at E+1 moves
    // `next` to E+6, where the first name must start.
    std::uint32_t next = empty_text + 1;
    auto follow = [&](const std::string& what, std::uint32_t address, std::string& text) {
        if (address == empty_text) {
            text.clear();
            return;
        }
        // An address whose text has no terminator inside the image is reported, and `next` is left
        // unchanged.
        if (!text_at(address, text)) {
            problems.push_back(what + " address " + hex(address) + " points outside the image");
            return;
        }
        // A misplaced text is reported, but the chain continues from where that text really ends,
        // so one gap yields one problem instead of a problem for every later text.
        if (address != next)
            problems.push_back(what + " address is " + hex(address) + ", expected " + hex(next));
        next = address + static_cast<std::uint32_t>(text.size()) + 1;
    };
    follow("NTP text", s.Add_NTP, s.NTP);
    for (std::size_t i = 0; i < s.Variables.size(); ++i)
        follow("Name of variable " + std::to_string(i), s.Variables[i].Add_Name, s.Variables[i].Name);
    // The last text's terminator must be the image's last byte. Trailing extra bytes, or texts
    // ending short of the end, show up as a size mismatch.
    const std::size_t expected_size = next - kRuleTableDeviceAddress;
    if (expected_size != b.size())
        problems.push_back("The image is " + std::to_string(b.size()) + " bytes; its texts end at " +
                           std::to_string(expected_size));
    // entries differs from Num_Var only in the placeholder case. That case is accepted when the
    // entry's type, position, length and options are all 0.
    if (entries != s.Num_Var &&
        !(entries == 1 && s.Variables[0].VarType == 0 && s.Variables[0].Position == 0 &&
          s.Variables[0].Length == 0 && s.Variables[0].Options == 0))
        problems.push_back("Num_Var is " + std::to_string(s.Num_Var) + " but the table holds " +
                           std::to_string(entries) + " entries");
    return rep;
}

// Names are padded to a 27-column value column. A longer name gets no padding instead of a
// negative width.
std::string describe(const ParGenReport& rep) {
    const TPar_Gen& p = rep.Par_Gen;
    std::ostringstream o;
    constexpr std::size_t name_width = 27;
    auto line = [&](const char* name, const std::string& value) {
        o << "  " << name
          << std::string(name_width - std::min(name_width, std::string_view(name).size()), ' ') << value
          << "\n";
    };
    auto gateway = [](const Octets& g) {
        return dotted(g) + (g == Octets{255, 255, 255, 255} ? " (no gateway)" : "");
    };
    o << "Parameter block (bank1.bin), " << kParGenSize << " bytes\n";
    line("Modbus_TCP_Master_TimeOut", std::to_string(p.Modbus_TCP_Master_TimeOut) + " ms");
    line("Modbus_TCP_Master_Cyclic", std::to_string(p.Modbus_TCP_Master_Cyclic) + " ms");
    line("Modbus_TCP_Master_IP", dotted(p.Modbus_TCP_Master_IP));
    line("Modbus_TCP_Master_SM", dotted(p.Modbus_TCP_Master_SM));
    line("Modbus_TCP_Master_GAT", gateway(p.Modbus_TCP_Master_GAT));
    line("Modbus_Rule_Count", std::to_string(p.Modbus_Rule_Count));
    line("Rule_Table_Address", hex(p.Rule_Table_Address));
    line("OPC_UA_Server_IP", dotted(p.OPC_UA_Server_IP));
    line("OPC_UA_Server_SM", dotted(p.OPC_UA_Server_SM));
    line("OPC_UA_Server_GAT", gateway(p.OPC_UA_Server_GAT));
    // Shows the raw value and then the cable and Wi-Fi bits decoded separately, so unknown bits
    // remain visible in the number.
    line("Eth_Conn_DHCP", std::to_string(p.Eth_Conn_DHCP) + " (cable " +
                              ((p.Eth_Conn_DHCP & pargen::kDhcpCableBit) ? "on" : "off") + ", Wi-Fi " +
                              ((p.Eth_Conn_DHCP & pargen::kDhcpWiFiBit) ? "on" : "off") + ")");
    line("Eth_Conn_Device_Name", quoted_text(zero_terminated(p.Eth_Conn_Device_Name)));
    line("Eth_Conn_Primary_DNS", dotted(p.Eth_Conn_Primary_DNS));
    line("Eth_Conn_Secondary_DNS", dotted(p.Eth_Conn_Secondary_DNS));
    line("OPC_UA_Server_Address", hex(p.OPC_UA_Server_Address));
    line("SW_VERSION", quoted_text(zero_terminated(p.SW_VERSION)));
    line("Checksum", std::to_string(p.Checksum) + " (" + hex(p.Checksum, 8) + ")");
    // The verdict line comes after all fields, so the values are shown even when the block is
    // inconsistent.
    o << (rep.problems.empty() ? "Consistent: checksum, fixed fields and addresses\n" : "NOT consistent:\n");
    for (const auto& problem : rep.problems) o << "  " << problem << "\n";
    return o.str();
}

std::string describe(const TableReport& rep) {
    std::ostringstream o;
    o << "Table image (bank2.bin), " << rep.size << " bytes\n";
    std::size_t used = 0;
    // Counts the entries that are not all zero, the same test the listing below uses to skip
    // entries.
    for (const auto& r : rep.Modbus_Rules) used += all_zero(r) ? 0 : 1;
    o << "Rule table at " << hex(kRuleTableDeviceAddress) << ": " << used << " of " << kRuleEntries
      << " entries used\n";
    for (std::size_t i = 0; i < kRuleEntries; ++i) {
        const TModbus_TCP_Rule& r = rep.Modbus_Rules[i];
        if (all_zero(r)) continue;
        // Index_Topic is printed as a signed 16-bit value, so 0xFFFF shows as -1. The 8-bit fields
        // go through int so they print as numbers, not characters.
        o << "  rule " << i << ": function " << int(r.Function_Code) << " (" << function_name(r.Function_Code)
          << "), slave " << dotted(r.IP_Address) << " port " << r.Port << " id " << int(r.Slave_ID)
          << ", address " << r.Address << ", points " << r.NPoint << ", byte count " << int(r.Byte_Count)
          << ", poll time " << r.PollTime << " ms, max error " << r.MaxError << ", position " << r.Position
          << ", bit " << r.Bit << ", topic " << static_cast<std::int16_t>(r.Index_Topic) << ", flags "
          << hex(r.Rule_Flags, 2) << " (" << flag_names(r.Rule_Flags) << ")\n";
    }
    const TOPC_UA_Server& s = rep.OPC_UA_Server;
    o << "OPC UA server section at " << hex(kOpcUaSectionDeviceAddress) << "\n";
    o << "  Port         " << s.Port << "\n";
    o << "  Num_Var      " << s.Num_Var << "\n";
    o << "  Add_Num_Var  " << hex(s.Add_Num_Var) << "\n";
    o << "  Add_NTP      " << hex(s.Add_NTP) << " " << quoted_text(s.NTP) << "\n";
    o << "  NTP_Time     " << s.NTP_Time << " s\n";
    for (std::size_t i = 0; i < s.Variables.size(); ++i) {
        const TOPC_UA_Var& v = s.Variables[i];
        // data_type_name returns an empty view for a type code it does not know, and that case is
        // shown as "unknown type" followed by the raw code.
        const std::string_view type = data_type_name(v.VarType);
        o << "  variable " << i << ": " << (type.empty() ? "unknown type" : std::string(type)) << " ("
          << v.VarType << "), position " << v.Position << ", length " << v.Length << ", "
          << ((v.Options & opcua::kOptionReadWrite) ? "Read/Write" : "Read Only") << ", name "
          << quoted_text(v.Name) << " at " << hex(v.Add_Name) << "\n";
    }
    // As with the parameter block, the problems are listed after the full decode.
    o << (rep.problems.empty() ? "Consistent: addresses and length\n" : "NOT consistent:\n");
    for (const auto& problem : rep.problems) o << "  " << problem << "\n";
    return o.str();
}

}  // namespace quorvel::image
