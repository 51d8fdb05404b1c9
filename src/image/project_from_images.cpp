/*
 * Rebuilds a project folder from a parameter-block image and a table image. Both are decoded,
 * their records are turned into the three documents, and each document is written only when the
 * images show that one was built. Whatever a document cannot hold goes into not_rebuilt as a note
 * rather than an error, beside the fixed list of things images never carry. The images are then
 * saved under the folder's bin subfolder and the folder is built again, so identical tells whether
 * the documents reproduce both images byte for byte.
 */
#include "image/project_from_images.h"

#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "image/byte_access.h"
#include "image/image_compiler.h"
#include "image/image_decoder.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::image {
namespace fs = std::filesystem;

namespace {

// Decimal text of one address octet, as set_octets stores it into the numbered keys.
std::string octet(std::uint8_t v) { return std::to_string(v); }

// The compiler reads these keys as signed 32-bit numbers and stores their bits.
std::string signed32(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

// Copies the bytes up to the first 0, or all N without one, as raw device text; document_text
// converts them to UTF-8.
template <std::size_t N>
std::string device_field(const std::array<std::uint8_t, N>& field) {
    std::string s;
    for (std::uint8_t b : field) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// A text a document can hold: characters XML cannot hold are left out (and
// said so), since a writer never writes what its own readers refuse.
std::string document_text(std::string_view device_bytes, const std::string& what,
                          std::vector<std::string>& notes) {
    // When not_xml_text_offset finds no offset, the text is returned as is. Otherwise bytes below
    // 0x20 other than tab, LF and CR are dropped, so multi-byte UTF-8 sequences survive. Example:
    // "ab", byte 0x01, "c" becomes "abc" with one note.
    std::string utf8 = device_text_to_utf8(device_bytes);
    if (!not_xml_text_offset(utf8)) return utf8;
    std::string kept;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept.push_back(c);
    }
    notes.push_back(what + " " + quote_value(utf8) +
                    " holds characters a document cannot hold; they are left out");
    return kept;
}

// Fills the text keys named prefix plus one digit, with digit 1 to 4 picking octet 0 to 3. For
// prefix "OPC_UA_Server_IP", the key "OPC_UA_Server_IP3" gets o[2]. The length check keeps longer
// names with the same start out, and any other last character leaves the key untouched.
void set_octets(ParGenRecord& r, const char* prefix, const Octets& o) {
    for (const ParGenKey& k : pargen_keys()) {
        const std::string name = k.name;
        if (k.text && name.size() == std::string_view(prefix).size() + 1 && name.starts_with(prefix)) {
            const int i = name.back() - '1';
            if (i >= 0 && i < 4) r.*k.text = octet(o[i]);
        }
    }
}

// A gateway of all 255 octets reads as a switched-off gateway, and its octet keys then keep the
// editor's defaults.
constexpr Octets kNoGateway{255, 255, 255, 255};

ParGenRecord pargen_from(const TPar_Gen& p, const TOPC_UA_Server& s, std::vector<std::string>& notes) {
    ParGenRecord r;  // the editor's defaults stand for what the image does not hold
    r.Eth_Conn_Device_Name =
        document_text(device_field(p.Eth_Conn_Device_Name), "Eth_Conn_Device_Name", notes);
    // Only the cable bit becomes a key; the Wi-Fi bit and any other bit are reported, not carried.
    r.Eth_Conn_DHCP_Cable = (p.Eth_Conn_DHCP & pargen::kDhcpCableBit) != 0;
    if (p.Eth_Conn_DHCP & pargen::kDhcpWiFiBit)
        notes.push_back("Eth_Conn_DHCP has the Wi-Fi bit on; documents always write it off");
    if (p.Eth_Conn_DHCP & ~(pargen::kDhcpCableBit | pargen::kDhcpWiFiBit))
        notes.push_back("Eth_Conn_DHCP " + std::to_string(p.Eth_Conn_DHCP) + " has bits no key sets");
    // DNS counts as enabled when either server is nonzero; with both zero, the DNS keys keep their
    // defaults.
    r.Eth_Conn_Enable_DNS = p.Eth_Conn_Primary_DNS != Octets{} || p.Eth_Conn_Secondary_DNS != Octets{};
    if (r.Eth_Conn_Enable_DNS) {
        set_octets(r, "Eth_Conn_Primary_DNS", p.Eth_Conn_Primary_DNS);
        set_octets(r, "Eth_Conn_Secondary_DNS", p.Eth_Conn_Secondary_DNS);
    }
    set_octets(r, "OPC_UA_Server_IP", p.OPC_UA_Server_IP);
    set_octets(r, "OPC_UA_Server_SM", p.OPC_UA_Server_SM);
    r.OPC_UA_Server_EN_GAT = p.OPC_UA_Server_GAT != kNoGateway;
    if (r.OPC_UA_Server_EN_GAT) set_octets(r, "OPC_UA_Server_GAT", p.OPC_UA_Server_GAT);
    // The port, the NTP server and the NTP poll time come from bank2's OPC UA section, so the
    // parameter document draws on both images.
    r.OPC_UA_Server_Port = std::to_string(s.Port);
    set_octets(r, "Modbus_TCP_Master_IP", p.Modbus_TCP_Master_IP);
    set_octets(r, "Modbus_TCP_Master_SM", p.Modbus_TCP_Master_SM);
    r.Modbus_TCP_Master_EN_GAT = p.Modbus_TCP_Master_GAT != kNoGateway;
    if (r.Modbus_TCP_Master_EN_GAT) set_octets(r, "Modbus_TCP_Master_GAT", p.Modbus_TCP_Master_GAT);
    // Example: a stored 0xFFFFFFFF comes back as "-1", the text that gives the same bits.
    r.Modbus_TCP_Master_TimeOut = signed32(p.Modbus_TCP_Master_TimeOut);
    r.Modbus_TCP_Master_Cyclic = signed32(p.Modbus_TCP_Master_Cyclic);
    r.NTP_Server_URL = document_text(s.NTP, "NTP_Server_URL", notes);
    r.NTP_Poll_Time = signed32(s.NTP_Time);
    return r;
}

// Variables become rows in order up to Max_OPC_UA_Variables, and one note covers all the ones left
// over. Enable and Mnemonic are not set here.
std::vector<OpcUaVariable> variables_from(const TOPC_UA_Server& s, std::vector<std::string>& notes) {
    std::vector<OpcUaVariable> rows;
    for (std::size_t i = 0; i < s.Variables.size(); ++i) {
        const TOPC_UA_Var& v = s.Variables[i];
        const std::string what = "variable " + std::to_string(i);
        if (rows.size() == static_cast<std::size_t>(Max_OPC_UA_Variables)) {
            notes.push_back("the image holds " + std::to_string(s.Variables.size()) +
                            " variables; a document holds " + std::to_string(Max_OPC_UA_Variables) +
                            ", the rest are left out");
            break;
        }
        OpcUaVariable row;
        const std::string_view type = data_type_name(v.VarType);
        // A code with no name, such as 12, is written as Boolean and noted.
        if (type.empty()) {
            notes.push_back(what + ": type code " + std::to_string(v.VarType) +
                            " is no type of the list; written as " + "Boolean");
            row.Type = "Boolean";
        } else {
            row.Type = std::string(type);
        }
        row.Position = std::to_string(v.Position);
        row.Length = std::to_string(v.Length);
        // Only the lowest option bit is carried: set gives Read/Write and clear gives Read only,
        // while any higher bit is noted.
        row.ReadWrite = (v.Options & opcua::kOptionReadWrite) ? Access_Read_Write : Access_Read_Only;
        if (v.Options & ~opcua::kOptionReadWrite)
            notes.push_back(what + ": option bits " + std::to_string(v.Options) +
                            " beyond Read/Write are left out");
        row.Name = document_text(v.Name, what + " Name", notes);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Maps a read function code to its rule type text. nullptr means it is no read code, and
// rules_from then tries write_type.
const char* read_type(std::uint8_t fc) {
    switch (fc) {
        case modbus::kReadCoils:
            return Read_Rule_Types[0];
        case modbus::kReadDiscreteInputs:
            return Read_Rule_Types[1];
        case modbus::kReadHoldingRegisters:
            return Read_Rule_Types[2];
        case modbus::kReadInputRegisters:
            return Read_Rule_Types[3];
        default:
            return nullptr;
    }
}

// Single and multiple writes share one type for coils and one for registers, so the point count
// alone must bring the code back.
const char* write_type(std::uint8_t fc) {
    switch (fc) {
        case modbus::kWriteSingleCoil:
        case modbus::kWriteMultipleCoils:
            return Write_Rule_Types[0];
        case modbus::kWriteSingleRegister:
        case modbus::kWriteMultipleRegisters:
            return Write_Rule_Types[1];
        default:
            return nullptr;
    }
}

const char* yes_no(bool on) { return on ? "Y" : "N"; }

// A rule's topic is stored as its place in the topic list, or -1 (all bits
// set) for none; other places get a topic of their own so the index comes back.
std::string topic_of(std::uint16_t index, std::vector<std::string>& topics) {
    // Example: index 2 with an empty list adds "topic 0", "topic 1" and "topic 2" and returns the
    // last; a later index 1 reuses "topic 1".
    if (index == 0xFFFF) return {};
    while (topics.size() <= index) topics.push_back("topic " + std::to_string(topics.size()));
    return topics[index];
}

// Walks the first Modbus_Rule_Count table entries, clamped to 1024, and sorts each by function
// code into the read or the write list; codes of neither kind are dropped with a note. topics is
// filled as a side effect and must be written together with the rules.
ModbusRules rules_from(const TPar_Gen& p, const std::array<TModbus_TCP_Rule, kRuleEntries>& table,
                       std::vector<std::string>& topics, std::vector<std::string>& notes) {
    ModbusRules rules;
    const std::size_t count = std::min<std::size_t>(p.Modbus_Rule_Count, kRuleEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const TModbus_TCP_Rule& x = table[i];
        const std::string what = "rule " + std::to_string(i);
        const bool bits = modbus::is_bit_function(x.Function_Code);
        // The byte count a document would give: bit functions pack 8 points per byte and registers
        // take 2 bytes each. Example: 10 coils give 2 and 10 registers give 20. The compare uses
        // the low 8 bits, so 200 registers expect 144.
        const std::uint32_t bytes = bits ? (x.NPoint + 7u) / 8u : 2u * x.NPoint;
        if (x.Byte_Count != static_cast<std::uint8_t>(bytes))
            notes.push_back(what + ": byte count " + std::to_string(x.Byte_Count) + " does not follow from " +
                            std::to_string(x.NPoint) + " points; documents give " +
                            std::to_string(static_cast<std::uint8_t>(bytes)));
        if (const char* type = read_type(x.Function_Code)) {
            // Document lists hold all reads before all writes, so a read after a write changes the
            // rule order when rebuilt.
            if (!rules.Write.empty())
                notes.push_back(what + ": a read rule after a write rule; documents put read rules first");
            if (x.Rule_Flags & (rule::kFlagOnChange | rule::kFlagOnCmd))
                notes.push_back(what + ": OnChange or OnCMD on a read rule is left out");
            ModbusReadRule r;
            r.IP_Address = dotted(x.IP_Address);
            r.Port = std::to_string(x.Port);
            r.Slave_ID = std::to_string(x.Slave_ID);
            r.Type = type;
            r.Address = std::to_string(x.Address);
            r.NPoint = std::to_string(x.NPoint);
            r.PollTime = std::to_string(x.PollTime);
            r.MaxError = std::to_string(x.MaxError);
            r.Position = std::to_string(x.Position);
            r.Bit = std::to_string(x.Bit);
            r.Swap = yes_no(x.Rule_Flags & rule::kFlagSwap);
            r.SwapWord = yes_no(x.Rule_Flags & rule::kFlagSwapWord);
            r.Topic = topic_of(x.Index_Topic, topics);
            rules.Read.push_back(std::move(r));
        } else if (const char* type = write_type(x.Function_Code)) {
            const bool single =
                x.Function_Code == modbus::kWriteSingleCoil || x.Function_Code == modbus::kWriteSingleRegister;
            // A single-write code wants exactly one point and a multiple-write code any other
            // count; a mismatch is noted.
            if (single != (x.NPoint == 1))
                notes.push_back(what + ": function code " + std::to_string(x.Function_Code) + " with " +
                                std::to_string(x.NPoint) +
                                " points; documents choose the code from the points");
            if (x.Index_Topic != 0) notes.push_back(what + ": a topic on a write rule is left out");
            ModbusWriteRule r;
            r.IP_Address = dotted(x.IP_Address);
            r.Port = std::to_string(x.Port);
            r.Slave_ID = std::to_string(x.Slave_ID);
            r.Type = type;
            r.Address = std::to_string(x.Address);
            r.NPoint = std::to_string(x.NPoint);
            r.PollTime = std::to_string(x.PollTime);
            r.OnChange = yes_no(x.Rule_Flags & rule::kFlagOnChange);
            r.OnCMD = yes_no(x.Rule_Flags & rule::kFlagOnCmd);
            r.MaxError = std::to_string(x.MaxError);
            r.Position = std::to_string(x.Position);
            r.Bit = std::to_string(x.Bit);
            r.Swap = yes_no(x.Rule_Flags & rule::kFlagSwap);
            r.SwapWord = yes_no(x.Rule_Flags & rule::kFlagSwapWord);
            rules.Write.push_back(std::move(r));
        } else {
            notes.push_back(what + ": function code " + std::to_string(x.Function_Code) +
                            " that no rule type gives; left out");
        }
    }
    // A document's list holds 512 rules; the table holds 1024 of either kind.
    const std::size_t most = static_cast<std::size_t>(Max_Modbus_Rules);
    // Both lists are clipped after sorting, so the rules cut are the last ones of each kind in
    // table order.
    if (rules.Read.size() > most || rules.Write.size() > most) {
        notes.push_back("the image holds " + std::to_string(rules.Read.size()) + " read and " +
                        std::to_string(rules.Write.size()) + " write rules; a document list holds " +
                        std::to_string(most) + ", the rest are left out");
        if (rules.Read.size() > most) rules.Read.resize(most);
        if (rules.Write.size() > most) rules.Write.resize(most);
    }
    // Entries past the clamped count are only checked, never turned into rules; the first
    // non-empty one gives a single note.
    for (std::size_t i = count; i < kRuleEntries; ++i)
        if (table[i] != TModbus_TCP_Rule{}) {
            notes.push_back("rule table entries past Modbus_Rule_Count (" + std::to_string(count) +
                            ") are not empty; documents leave them empty");
            break;
        }
    return rules;
}

bool all_zero(const std::array<std::uint8_t, pargen::kVersionSize>& v) {
    for (std::uint8_t b : v)
        if (b) return false;
    return true;
}

}  // namespace

// Finds where a table image's meaningful bytes end, or nullopt when the OPC UA section does not
// check out. The section starts right after the rule table, at offset 32768, which equals 0x88000
// less 0x80000, so a device address maps to an offset by subtracting 0x80000.
std::optional<std::size_t> table_image_length(std::span<const std::uint8_t> b) {
    const std::size_t base = kRuleTableSize;
    if (b.size() < base + opcua::kHeaderSize + 1) return std::nullopt;
    LeReader r(b);
    const std::uint32_t device_base = kOpcUaSectionDeviceAddress;
    // The variable table address must point just past the 16-byte header, at 0x88010; any other
    // value means no such image.
    if (r.u32(base + opcua::kAddNumVarOffset) != device_base + opcua::kHeaderSize) return std::nullopt;
    std::size_t entries = r.u16(base + opcua::kNumVarOffset);
    const std::size_t first_entry = base + opcua::kHeaderSize;
    // Num_Var 0, followed by an entry whose name points straight past it, is read as one entry, so
    // that entry's name text counts toward the length.
    if (entries == 0 && b.size() > first_entry + opcua::kVarEntrySize &&
        r.u32(first_entry + opcua::kVarAddNameOffset) ==
            device_base + opcua::kHeaderSize + opcua::kVarEntrySize)
        entries = 1;
    const std::size_t table_end = first_entry + entries * opcua::kVarEntrySize;
    if (table_end >= b.size()) return std::nullopt;
    // The end is at least one byte past the entry table. Example: Num_Var 2 puts the table end at
    // 32816 and the end at 32817 before any text.
    std::size_t end = table_end + 1;
    // Each text ends with its 0 byte; the image ends after the last one.
    auto text_end = [&](std::uint32_t address) -> bool {
        // A text must lie at or after the entry table and end in a 0 inside the buffer. Example: a
        // 4-character NTP text at 0x80000 + 32816 has its 0 at 32820, moving end to 32821.
        if (address < kRuleTableDeviceAddress) return false;
        std::size_t at = address - kRuleTableDeviceAddress;
        if (at < table_end) return false;
        while (at < b.size() && b[at] != 0) ++at;
        if (at == b.size()) return false;
        end = std::max(end, at + 1);
        return true;
    };
    if (!text_end(r.u32(base + opcua::kAddNtpOffset))) return std::nullopt;
    for (std::size_t i = 0; i < entries; ++i)
        if (!text_end(r.u32(first_entry + i * opcua::kVarEntrySize + opcua::kVarAddNameOffset)))
            return std::nullopt;
    return end;
}

// Built once on first use and returned by reference; write_project_from_images copies it into each
// result.
const std::vector<std::string>& not_carried_by_images() {
    static const std::vector<std::string> lines = {
        "Mnemonic of variables and rules: not in the images, left empty",
        "disabled variables and rules: not in the images; the rows after one move up",
        "numbers as typed: written back in plain decimal (\"0500\" comes back as \"500\", a Type in other "
        "letter "
        "case as listed)",
        "a key of ParGen.xml left empty or missing: the value the build used for it is written (an empty "
        "NTP_Poll_Time comes back as 1000)",
        "gateway and DNS addresses that are switched off: not in the images, the editor's defaults are "
        "written",
        "the Wi-Fi DHCP flag: documents always write it off",
        "texts beyond what the image holds: the device name keeps 31 characters, every character its low 8 "
        "bits "
        "(Latin-1 comes back as typed, other characters as the Latin-1 character of those bits)",
        "an empty document and a missing one give the same rule table: a device without rules gives no rule "
        "document",
    };
    return lines;
}

Result<RebuiltProject> write_project_from_images(const fs::path& folder, std::span<const std::uint8_t> bank1,
                                                 std::span<const std::uint8_t> bank2) {
    // Decoding failures name the image they came from, while a decoded image's problems only
    // become notes.
    auto par = decode_par_gen(bank1);
    if (!par) return par.error().within("bank1.bin: ");
    auto tables = decode_tables(bank2);
    if (!tables) return tables.error().within("bank2.bin: ");
    RebuiltProject out;
    out.never_carried = not_carried_by_images();
    auto& notes = out.not_rebuilt;
    for (const auto& p : par->problems) notes.push_back("bank1.bin is not consistent: " + p);
    for (const auto& p : tables->problems) notes.push_back("bank2.bin is not consistent: " + p);

    std::error_code ec;
    // Created before any document is written; an existing folder is not an error.
    fs::create_directories(folder, ec);
    if (ec) return Error{"Cannot create the folder \"" + utf8_of(folder) + "\": " + ec.message(), Error::Kind::Io};

    const TPar_Gen& p = par->Par_Gen;
    const TOPC_UA_Server& s = tables->OPC_UA_Server;
    // A build without a parameter document leaves the version text empty:
    // such a device gets no parameter document either.
    if (!all_zero(p.SW_VERSION))
        if (auto w = write_pargen_file(folder / ParGen_File_Name, pargen_from(p, s, notes)); !w)
            return w.error();
    // One empty entry behind Num_Var 0 is what a build without a variable document leaves.
    const bool no_variable_document = s.Num_Var == 0 && s.Variables.size() == 1;
    if (!no_variable_document)
        if (auto w = write_opcua_file(folder / OPC_UA_Server_File_Name, variables_from(s, notes)); !w)
            return w.error();
    // rules_from fills topics, so it must run before write_modbus_file, which gets them together
    // with the rules.
    std::vector<std::string> topics;
    const ModbusRules rules = rules_from(p, tables->Modbus_Rules, topics, notes);
    if (!rules.Read.empty() || !rules.Write.empty())
        if (auto w = write_modbus_file(folder / ModbusTCPM_SetAccess_File_Name, rules, topics); !w)
            return w.error();

    Images read;
    read.bank1.assign(bank1.begin(), bank1.end());
    read.bank2.assign(bank2.begin(), bank2.end());
    // The decoded bytes go under bin as one pair, so the rebuilt folder holds the images it came
    // from.
    if (auto saved = Save_Images(folder / "bin", read); !saved) return saved.error();

    auto again = Build_Images(folder);
    // A failed rebuild is a note, not an error: the documents stay written and identical is not
    // set.
    if (!again) {
        notes.push_back("the rebuilt documents do not build: " + again.message());
        return out;
    }
    // True only when both rebuilt images equal the read ones byte for byte.
    out.identical = again->bank1 == read.bank1 && again->bank2 == read.bank2;
    return out;
}

}  // namespace quorvel::image
