/*
 * Compiles a project folder's parameter, OPC UA server and Modbus rule documents into two byte
 * images for the device. ImageCompiler holds three pieces of shared state, Par_Gen, OPC_UA_Server
 * and Modbus_Rules. Build_Images resets them to defaults, lets the Read_ methods fill them from
 * the documents (a document that does not exist leaves its defaults), then lets the Write_ methods
 * lay them out: bank1 holds the parameter block, bank2 the rule table followed by the OPC UA
 * section. The order is required. Read_Par_Gen sets the OPC UA port and NTP text before
 * Read_OPC_UA_Server computes text addresses, and the rule count is known before Write_Par_Gen
 * sums it into the checksum.
 */
#include "image/image_compiler.h"

#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string_view>
#include <system_error>

#include "common/bounded_read.h"
#include "common/modbus_protocol.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml.h"
#include "image/byte_access.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "tables/rule_type.h"

namespace quorvel::image {
namespace fs = std::filesystem;

namespace {

// Values used when there is no parameter document at all; with a document, the per-key defaults
// below apply instead.
constexpr Octets kBaseMasterIp{192, 168, 2, 205};
constexpr Octets kBaseMasterSm{255, 255, 255, 0};
constexpr Octets kNoGateway{255, 255, 255, 255};
// Copied into SW_VERSION without its terminating 0.
constexpr char kVersionText[] = "1.001";

// Per-key defaults of the compiler (not the editor's).
constexpr Octets kKeyMasterIp{192, 168, 0, 5};
constexpr Octets kKeySubnetMask{255, 255, 255, 0};
constexpr Octets kKeyServerIp{192, 168, 0, 10};
constexpr Octets kKeyGateway{192, 168, 0, 1};
constexpr Octets kKeyPrimaryDns{8, 8, 8, 8};
constexpr Octets kKeySecondaryDns{8, 8, 4, 4};
constexpr std::int32_t kKeyTimeOutMs = 1000;
constexpr std::int32_t kKeyCyclicMs = 100;
constexpr std::int32_t kKeyNtpPollTime = 1000;
// One byte short of the field, so the zero-filled field keeps a closing 0 after the name.
constexpr std::size_t kDeviceNameMaxChars = pargen::kDeviceNameSize - 1;

std::string quoted(const fs::path& p) { return "\"" + utf8_of(p) + "\""; }

// A document parsed where its bytes lie (a build reads the largest files of
// the system, so no copy is made); the bytes outlive the tree that points into them.
struct ParsedDocument {
    // Declared before doc: members are destroyed in reverse order, so the tree goes before the
    // bytes it points into.
    std::string bytes;
    pugi::xml_document doc;
};

// Loads one document; an error names the file and the parse problem.
Status load_document(ParsedDocument& d, const fs::path& file) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return bytes.error();
    d.bytes = std::move(*bytes);
    // An error leaves d half-filled; callers return at once and do not use it.
    const auto r = load_xml_in_place(d.doc, d.bytes);
    if (!r) {
        // The parse changed the bytes: the error is placed in a fresh copy.
        auto again = read_file_bytes(file);
        // If the second read also fails, the parse error is described against an empty text.
        return Error{quoted(file) + " is not well-formed XML: " + describe_parse_error(r, again ? *again : "")};
    }
    return success();
}

// A missing document is no error; one that cannot even be looked at is.
Status document_exists(const fs::path& file, bool& exists) {
    std::error_code ec;
    exists = fs::exists(file, ec);
    // Only an access error fails; a file that plainly does not exist sets exists to false and
    // succeeds.
    if (ec) return Error{"Cannot access " + quoted(file) + ": " + ec.message(), Error::Kind::Io};
    return success();
}

// Key look-ups of the parameter document: each key on its own, a key that is
// missing or does not convert takes its default.
class ParGenKeys {
public:
    explicit ParGenKeys(pugi::xml_node param) : param_(param) {}

    // A missing element gives no value; an element present but empty gives an empty view.
    std::optional<std::string_view> text(const char* key) const {
        const pugi::xml_node n = param_.child(key);
        if (!n) return std::nullopt;
        return std::string_view(n.text().get());
    }
    std::int32_t number(const char* key, std::int32_t fallback) const {
        const auto t = text(key);
        // A value that is not a whole number falls back silently; nothing is reported.
        return t ? whole_number_or(*t, fallback) : fallback;
    }
    bool flag(const char* key) const {
        const auto t = text(key);
        // Only the exact text "1" is on; "true", " 1" or "01" are off.
        return t && *t == "1";
    }
    // Four keys prefix1..prefix4, each keeping its low 8 bits.
    Octets octets(const std::string& prefix, const Octets& fallback) const {
        Octets o{};
        for (int i = 0; i < 4; ++i)
            o[i] = static_cast<std::uint8_t>(number((prefix + std::to_string(i + 1)).c_str(), fallback[i]));
        return o;
    }
    Octets gateway(const std::string& prefix, const char* enable_key) const {
        const Octets o = octets(prefix, kKeyGateway);
        // The four parts are read even when the gateway is off, but only an enable key of "1"
        // stores them.
        return flag(enable_key) ? o : kNoGateway;
    }

private:
    pugi::xml_node param_;
};

// Reads the attributes of one rule in a fixed order and keeps the first
// failure, so the error names the value where the build stopped.
class RuleAttributes {
public:
    // The attributes the rule readers ask for, each with its slot.
    enum Key { Enable, IP_Address, Port, Slave_ID, Type, Address, NPoint, PollTime, MaxError, Position, Bit,
               Swap, SwapWord, Index_Topic, OnChange, OnCMD, kKeyCount };

    // One pass over the row puts each attribute the readers ask for in its
    // slot (the first of a name written twice); a look-up is then one slot.
    RuleAttributes(pugi::xml_node row, const fs::path& file, const char* list, std::size_t row_number)
        : file_(file), list_(list), row_number_(row_number) {
        for (pugi::xml_attribute a : row.attributes()) {
            // The pointers lie in the parsed document's attribute storage and stay valid as long
            // as that document does.
            const int k = key_of(a.name());
            if (k >= 0 && !values_[k]) values_[k] = a.value();
        }
    }

    const std::optional<Error>& error() const { return error_; }

    // The value of the first attribute called so, or null.
    const char* find(Key k) const { return values_[k]; }
    // A value that must be present and a whole number (32-bit, or 64-bit when wide).
    std::int64_t required(Key k, bool wide = false) {
        // Once a failure is kept, every later read returns 0 without reporting, so the first
        // problem is the one named.
        if (error_) return 0;
        const char* v = find(k);
        if (!v) {
            missing(k);
            return 0;
        }
        // The narrow parse widened to 64 bits; a failed parse stays empty.
        const auto n = wide ? parse_whole_number64(v) : std::optional<std::int64_t>(parse_whole_number(v));
        if (!n) {
            fail("attribute " + std::string(kKeys[k]) + " " + quote_value(v) + " is not a whole number");
            return 0;
        }
        return *n;
    }
    // Unlike required, a value that is present but not a number falls back silently and keeps no
    // error.
    std::int64_t optional(Key k, std::int64_t fallback, bool wide = false) const {
        const char* v = find(k);
        if (!v) return fallback;
        const auto n = wide ? parse_whole_number64(v) : std::optional<std::int64_t>(parse_whole_number(v));
        return n.value_or(fallback);
    }
    // The text lies in the parsed document, which outlives these attributes.
    std::string_view required_text(Key k) {
        if (error_) return {};
        const char* v = find(k);
        if (!v) {
            missing(k);
            return {};
        }
        return v;
    }
    // A check-box attribute, read as the rule editor shows it.
    bool flag(bool write_list, Key k) const { return rule_flag_on(write_list, kKeys[k], find(k)); }
    // a.b.c.d as a * 2^24 + b * 2^16 + c * 2^8 + d; each part trimmed, low 8 bits kept.
    std::uint32_t ip_address() {
        if (error_) return 0;
        const char* v = find(IP_Address);
        if (!v) {
            missing(IP_Address);
            return 0;
        }
        std::string_view rest(v);
        std::string_view parts[4];
        // Exactly three dots split the value; "1.2.3" has too few and fails here. Example: "10.
        // 0.0.300" gives parts 10, 0, 0 and 300 (the space trimmed, 300 keeping 44), so
        // 0x0A00002C.
        for (int i = 0; i < 3; ++i) {
            const auto dot = rest.find('.');
            if (dot == std::string_view::npos) return bad_ip(v);
            parts[i] = rest.substr(0, dot);
            rest = rest.substr(dot + 1);
        }
        parts[3] = rest;
        std::uint32_t ip = 0;
        for (const auto part : parts) {
            const auto n = parse_whole_number(trim_view(part));
            if (!n) return bad_ip(v);
            ip = (ip << 8) | static_cast<std::uint8_t>(*n);
        }
        return ip;
    }
    void fail(const std::string& what) {
        // Keeps only the first failure.
        if (!error_)
            error_ =
                Error{quoted(file_) + ": " + list_ + " row " + std::to_string(row_number_) + ": " + what};
    }

private:
    void missing(Key k) { fail("attribute " + std::string(kKeys[k]) + " is missing"); }
    std::uint32_t bad_ip(const char* v) {
        fail("attribute IP_Address " + quote_value(v) + " is not a dotted address of four whole numbers");
        return 0;
    }
    static constexpr std::string_view kKeys[kKeyCount] = {
        "Enable",   "IP_Address", "Port",     "Slave_ID", "Type",        "Address",  "NPoint", "PollTime",
        "MaxError", "Position",   "Bit",      "Swap",     "SwapWord",    "Index_Topic", "OnChange", "OnCMD"};
    // The slot of `name`, or -1: its length and a letter or two pick the one
    // candidate, which is then compared whole.
    static int key_of(std::string_view n) {
        // Example: "PollTime" and "Position" both have eight letters and start with P; the third
        // letter, l or s, picks one. "Swop" picks Swap by length and fails the whole comparison.
        const auto is = [n](Key k) { return n == kKeys[k] ? int{k} : -1; };
        switch (n.size()) {
            case 3: return is(Bit);
            case 4: return n[0] == 'P' ? is(Port) : n[0] == 'T' ? is(Type) : is(Swap);
            case 5: return is(OnCMD);
            case 6: return n[0] == 'E' ? is(Enable) : is(NPoint);
            case 7: return is(Address);
            case 8:
                switch (n[0]) {
                    case 'S': return n[1] == 'l' ? is(Slave_ID) : is(SwapWord);
                    case 'P': return n[2] == 'l' ? is(PollTime) : is(Position);
                    case 'M': return is(MaxError);
                    case 'O': return is(OnChange);
                    default: return -1;
                }
            case 10: return is(IP_Address);
            case 11: return is(Index_Topic);
            default: return -1;
        }
    }
    std::array<const char*, kKeyCount> values_{};
    // A reference to the caller's path: the attributes must not outlive the path passed to the
    // constructor.
    const fs::path& file_;
    const char* list_;
    std::size_t row_number_;
    std::optional<Error> error_;
};

// Data bytes of one request: bits are packed eight to a byte, registers are two bytes.
std::uint8_t byte_count(std::uint8_t function_code, std::uint16_t npoint) {
    const std::uint32_t n = npoint;
    // Counted in 32 bits so NPoint + 7 cannot wrap. Example: 10 coils need 2 bytes; 10 registers
    // need 20.
    return static_cast<std::uint8_t>(modbus::is_bit_function(function_code) ? (n + 7) / 8 : 2 * n);
}

// A rule whose Type names no kind of its list would go out with function 0,
// which the gateway cannot send and the image's reader calls inconsistent.
std::uint8_t function_code(RuleAttributes& a, std::string_view type, RuleList list, std::uint16_t npoint) {
    const std::uint8_t fc = rule_function_code(type, list, npoint);
    // Skipped when an earlier attribute already failed, so the first error still names where
    // reading stopped.
    if (fc == 0 && !a.error())
        a.fail("attribute Type " + quote_value(type) + " is not a kind of Modbus data the " +
               (list == RuleList::Read ? "read" : "write") + " list holds");
    return fc;
}

std::optional<Error> read_rule(RuleAttributes& a, TModbus_TCP_Rule& r) {
    using K = RuleAttributes::Key;
    // The call order sets which failure is reported: IP_Address, Slave_ID, Type, NPoint, Address,
    // PollTime, MaxError. NPoint comes before the function code because the code depends on it.
    r.IP_Address = a.ip_address();
    r.Port = static_cast<std::uint16_t>(a.optional(K::Port, modbus::kTcpPort));
    r.Slave_ID = static_cast<std::uint8_t>(a.required(K::Slave_ID));
    const std::string_view type = a.required_text(K::Type);
    r.NPoint = static_cast<std::uint16_t>(a.required(K::NPoint));
    r.Function_Code = function_code(a, type, RuleList::Read, r.NPoint);
    r.Byte_Count = byte_count(r.Function_Code, r.NPoint);
    r.Address = static_cast<std::uint16_t>(a.required(K::Address));
    // Read wide so values up to 2^32 - 1 parse; the cast keeps the low 32 bits.
    r.PollTime = static_cast<std::uint32_t>(a.required(K::PollTime, true));
    r.MaxError = static_cast<std::uint32_t>(a.required(K::MaxError, true));
    r.Position = static_cast<std::uint16_t>(a.optional(K::Position, 0));
    r.Bit = static_cast<std::uint16_t>(a.optional(K::Bit, 0));
    r.Rule_Flags = 0;
    // Read rules take Swap only in capitals, unlike every other flag.
    if (a.flag(false, K::Swap)) r.Rule_Flags |= rule::kFlagSwap;
    if (a.flag(false, K::SwapWord)) r.Rule_Flags |= rule::kFlagSwapWord;
    r.Index_Topic = static_cast<std::uint16_t>(a.optional(K::Index_Topic, 0));
    return a.error();
}

// Unlike read rules, PollTime and MaxError may be left out and default to 0, while Position and
// Bit are required; NPoint is read before Type here.
std::optional<Error> write_rule(RuleAttributes& a, TModbus_TCP_Rule& r) {
    using K = RuleAttributes::Key;
    r.IP_Address = a.ip_address();
    r.Port = static_cast<std::uint16_t>(a.optional(K::Port, modbus::kTcpPort));
    r.Slave_ID = static_cast<std::uint8_t>(a.required(K::Slave_ID));
    r.NPoint = static_cast<std::uint16_t>(a.required(K::NPoint));
    const std::string_view type = a.required_text(K::Type);
    r.Function_Code = function_code(a, type, RuleList::Write, r.NPoint);
    r.Byte_Count = byte_count(r.Function_Code, r.NPoint);
    r.Address = static_cast<std::uint16_t>(a.required(K::Address));
    r.PollTime = static_cast<std::uint32_t>(a.optional(K::PollTime, 0, true));
    r.MaxError = static_cast<std::uint32_t>(a.optional(K::MaxError, 0, true));
    r.Rule_Flags = 0;
    if (a.flag(true, K::OnChange)) r.Rule_Flags |= rule::kFlagOnChange;
    if (a.flag(true, K::OnCMD)) r.Rule_Flags |= rule::kFlagOnCmd;
    r.Position = static_cast<std::uint16_t>(a.required(K::Position));
    r.Bit = static_cast<std::uint16_t>(a.required(K::Bit));
    if (a.flag(true, K::Swap)) r.Rule_Flags |= rule::kFlagSwap;
    if (a.flag(true, K::SwapWord)) r.Rule_Flags |= rule::kFlagSwapWord;
    // Write rules carry no topic index.
    r.Index_Topic = 0;
    return a.error();
}

std::size_t opcua_section_size(const TOPC_UA_Server& s) {
    // The header, one fixed-size entry per variable, and one shared 0 byte for every empty text.
    // Example: two variables named "A" and "" with NTP "pool" add 5 bytes for the NTP text and 2
    // for "A".
    std::size_t n = opcua::kHeaderSize + opcua::kVarEntrySize * s.Variables.size() + 1;
    if (!s.NTP.empty()) n += s.NTP.size() + 1;
    for (const auto& v : s.Variables)
        if (!v.Name.empty()) n += v.Name.size() + 1;
    return n;
}

// The device reads a text up to its first 0 byte. A character whose stored
// byte is 0 (U+0100, U+4E00, the halves of some emoji, ...) would silently cut
// the text short there; the first such character of `utf8`, or nothing.
std::optional<std::string> character_stored_as_0(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
        const std::string_view ch = utf8.substr(i, n);
        if (to_device_text(ch).find('\0') != std::string::npos) return std::string(ch);
        i += n;
    }
    return std::nullopt;
}

// In the two checks below, what() names the text for the message; it is only
// called when there is one (a build checks some hundreds of names).

// Refuses a text that is not UTF-8: converting it would store a made-up
// character in its place and the device would show a name nobody typed.
template <typename What>
Status utf8_text(std::string_view utf8, const fs::path& file, const What& what) {
    // what is a callable so the message text is built only on failure.
    const auto bad = invalid_utf8_offset(utf8);
    if (!bad) return success();
    return Error{quoted(file) + ": " + what() + " " + quote_value(utf8) + " is not valid UTF-8 (at byte " +
                 std::to_string(*bad) + " of the value)"};
}

// Refuses a stored text that the device would read shorter than it is.
template <typename What>
Status storable_text(const std::string& device_bytes, std::string_view utf8, const fs::path& file,
                     const What& what) {
    if (device_bytes.find('\0') == std::string::npos) return success();
    return Error{quoted(file) + ": " + what() + " " + quote_value(utf8) + " holds the character \"" +
                 character_stored_as_0(utf8).value_or("?") +
                 "\", which the gateway would take for the end of the text"};
}

auto key_named(const char* key) {
    // Captures only the pointer; the key strings passed in are literals.
    return [key] { return "key " + std::string(key); };
}

Error buffer_too_small(const char* what, std::size_t position, std::size_t size, std::size_t capacity) {
    return Error{std::string(what) + " needs " + std::to_string(size) + " bytes at position " +
                 std::to_string(position) + ", but the image holds at most " + std::to_string(capacity) +
                 " bytes"};
}

}  // namespace

void ImageCompiler::Default_Par_Gen() {
    // These remain when no parameter document exists; Read_Par_Gen overwrites them otherwise.
    Par_Gen = TPar_Gen{};
    Par_Gen.Modbus_TCP_Master_IP = kBaseMasterIp;
    Par_Gen.Modbus_TCP_Master_SM = kBaseMasterSm;
    Par_Gen.Modbus_TCP_Master_GAT = kNoGateway;
}

void ImageCompiler::Init_OPC_UA_Server() {
    OPC_UA_Server = TOPC_UA_Server{};
    OPC_UA_Server.Port = opcua::kDefaultPort;
    OPC_UA_Server.NTP_Time = opcua::kInitialNtpTime;
    // One default entry is what a build lays out when there is no OPC UA document.
    OPC_UA_Server.Variables.assign(1, TOPC_UA_Var{});
}

void ImageCompiler::Clear_Modbus_Rules() { Modbus_Rules.fill(TModbus_TCP_Rule{}); }

Status ImageCompiler::Read_Par_Gen(const fs::path& ParGen_File) {
    bool exists = false;
    // An absent document returns success and leaves every default in place.
    if (auto s = document_exists(ParGen_File, exists); !s || !exists) return s;
    ParsedDocument parsed;
    if (auto s = load_document(parsed, ParGen_File); !s) return s;
    const pugi::xml_document& doc = parsed.doc;
    // Whatever the first top-level node is, it is taken as the parameter element.
    const ParGenKeys k(doc.first_child());
    TPar_Gen& p = Par_Gen;

    p.SW_VERSION.fill(0);
    // The remaining bytes stay 0 from the fill.
    for (std::size_t i = 0; i + 1 < sizeof kVersionText; ++i)
        p.SW_VERSION[i] = static_cast<std::uint8_t>(kVersionText[i]);

    // A missing key leaves the name all zero.
    p.Eth_Conn_Device_Name.fill(0);
    if (const auto name = k.text("Eth_Conn_Device_Name")) {
        if (auto s = utf8_text(*name, ParGen_File, key_named("Eth_Conn_Device_Name")); !s) return s;
        // Converted to device text and limited to kDeviceNameMaxChars, so the field's last byte
        // stays 0.
        const std::string bytes = to_device_text(*name, kDeviceNameMaxChars);
        if (auto s = storable_text(bytes, *name, ParGen_File, key_named("Eth_Conn_Device_Name")); !s)
            return s;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            p.Eth_Conn_Device_Name[i] = static_cast<std::uint8_t>(bytes[i]);
    }

    p.Eth_Conn_DHCP = 0;
    if (k.flag("Eth_Conn_DHCP_Cable")) p.Eth_Conn_DHCP |= pargen::kDhcpCableBit;
    if (k.flag("Eth_Conn_DHCP_WiFi")) p.Eth_Conn_DHCP |= pargen::kDhcpWiFiBit;

    // DNS addresses are stored only when DNS is on; otherwise both are all zero.
    if (k.flag("Eth_Conn_Enable_DNS")) {
        p.Eth_Conn_Primary_DNS = k.octets("Eth_Conn_Primary_DNS", kKeyPrimaryDns);
        p.Eth_Conn_Secondary_DNS = k.octets("Eth_Conn_Secondary_DNS", kKeySecondaryDns);
    } else {
        p.Eth_Conn_Primary_DNS = Octets{};
        p.Eth_Conn_Secondary_DNS = Octets{};
    }

    p.OPC_UA_Server_IP = k.octets("OPC_UA_Server_IP", kKeyServerIp);
    p.OPC_UA_Server_SM = k.octets("OPC_UA_Server_SM", kKeySubnetMask);
    p.OPC_UA_Server_GAT = k.gateway("OPC_UA_Server_GAT", "OPC_UA_Server_EN_GAT");

    // The port and NTP settings go into OPC_UA_Server, not Par_Gen, so Read_OPC_UA_Server must run
    // after this and must not reset them. The cast keeps the low 16 bits.
    OPC_UA_Server.Port = static_cast<std::uint16_t>(k.number("OPC_UA_Server_Port", opcua::kDefaultPort));
    // A missing URL gives an empty NTP text, which later points at the shared 0 byte.
    const std::string_view ntp = k.text("NTP_Server_URL").value_or("");
    if (auto s = utf8_text(ntp, ParGen_File, key_named("NTP_Server_URL")); !s) return s;
    OPC_UA_Server.NTP = to_device_text(ntp);
    if (auto s = storable_text(OPC_UA_Server.NTP, ntp, ParGen_File, key_named("NTP_Server_URL")); !s)
        return s;
    OPC_UA_Server.NTP_Time = static_cast<std::uint32_t>(k.number("NTP_Poll_Time", kKeyNtpPollTime));

    p.Modbus_TCP_Master_IP = k.octets("Modbus_TCP_Master_IP", kKeyMasterIp);
    p.Modbus_TCP_Master_SM = k.octets("Modbus_TCP_Master_SM", kKeySubnetMask);
    p.Modbus_TCP_Master_GAT = k.gateway("Modbus_TCP_Master_GAT", "Modbus_TCP_Master_EN_GAT");
    p.Modbus_TCP_Master_TimeOut =
        static_cast<std::uint32_t>(k.number("Modbus_TCP_Master_TimeOut", kKeyTimeOutMs));
    p.Modbus_TCP_Master_Cyclic =
        static_cast<std::uint32_t>(k.number("Modbus_TCP_Master_Cyclic", kKeyCyclicMs));
    return success();
}

Status ImageCompiler::Read_OPC_UA_Server(const fs::path& OPC_UA_Server_File, std::uint32_t section_address) {
    bool exists = false;
    if (auto s = document_exists(OPC_UA_Server_File, exists); !s) return s;
    // Without the document, the single default variable from Init_OPC_UA_Server is kept, but its
    // addresses are still computed below.
    if (exists) {
        ParsedDocument parsed;
        if (auto s = load_document(parsed, OPC_UA_Server_File); !s) return s;
        const pugi::xml_document& doc = parsed.doc;
        const pugi::xml_node root = doc.child("OPC_UA_Server");
        if (!root) return Error{quoted(OPC_UA_Server_File) + ": there is no top-level element OPC_UA_Server"};
        const pugi::xml_node list = root.child("OPC_UA_Server_Variables");
        if (!list)
            return Error{quoted(OPC_UA_Server_File) +
                         ": OPC_UA_Server has no element OPC_UA_Server_Variables"};

        auto enabled = [](pugi::xml_node row) {
            const pugi::xml_attribute enable = row.attribute("Enable");
            return variable_enabled(enable ? enable.value() : nullptr);
        };
        std::vector<TOPC_UA_Var> vars;
        std::size_t row_number = 0;
        // Non-element nodes are neither counted nor read; disabled rows are counted, so a row
        // number in a message matches the row's place in the list.
        for (pugi::xml_node row : list.children()) {
            if (row.type() != pugi::node_element) continue;
            ++row_number;
            if (!enabled(row)) continue;
            TOPC_UA_Var v;
            v.VarType = Data_Type_Code(row.attribute("Type").value());
            // A missing Position reads as an empty value and becomes 0.
            v.Position = static_cast<std::uint16_t>(whole_number_or(row.attribute("Position").value(), 0));
            if (const pugi::xml_attribute len = row.attribute("Length"))
                v.Length = static_cast<std::uint16_t>(whole_number_or(len.value(), 1));
            if (std::string_view(row.attribute("ReadWrite").value()) == "Read/Write")
                v.Options |= opcua::kOptionReadWrite;
            // pugixml gives an empty string for a missing attribute, so a row without Name stores
            // an empty name.
            const char* name = row.attribute("Name").value();
            const auto what = [row_number] {
                return "OPC_UA_Server_Variables row " + std::to_string(row_number) + ": attribute Name";
            };
            if (auto s = utf8_text(name, OPC_UA_Server_File, what); !s) return s;
            v.Name = to_device_text(name);
            if (auto s = storable_text(v.Name, name, OPC_UA_Server_File, what); !s) return s;
            vars.push_back(std::move(v));
        }
        // The entry count field is 16 bits; the image's size limit is reached long before.
        OPC_UA_Server.Num_Var = static_cast<std::uint16_t>(vars.size());
        OPC_UA_Server.Variables = std::move(vars);
    }
    compute_opcua_addresses(section_address);
    return success();
}

void ImageCompiler::compute_opcua_addresses(std::uint32_t section_address) {
    TOPC_UA_Server& s = OPC_UA_Server;
    const auto entries = static_cast<std::uint32_t>(s.Variables.size());
    // All addresses are absolute device addresses: the section's own address plus offsets within
    // it.
    s.Add_Num_Var = section_address + opcua::kHeaderSize;
    // Z: the one 0 byte that every empty text points at.
    const std::uint32_t empty_text = section_address + static_cast<std::uint32_t>(opcua::kHeaderSize) +
                                     static_cast<std::uint32_t>(opcua::kVarEntrySize) * entries;
    std::uint32_t next = empty_text + 1;
    if (s.NTP.empty()) {
        s.Add_NTP = empty_text;
    } else {
        s.Add_NTP = next;
        next += static_cast<std::uint32_t>(s.NTP.size()) + 1;
    }
    // Addresses are given out in the order Write_OPC_UA_Server puts the texts: the empty text,
    // NTP, then names. The two must stay in step.
    for (auto& v : s.Variables) {
        if (v.Name.empty()) {
            v.Add_Name = empty_text;
        } else {
            v.Add_Name = next;
            next += static_cast<std::uint32_t>(v.Name.size()) + 1;
        }
    }
}

Status ImageCompiler::Read_Modbus_Rules(const fs::path& ModbusTCPM_SetAccess_File) {
    // Counts across both lists: read rules are stored first, then write rules after them in the
    // same table.
    std::size_t stored = 0;
    bool exists = false;
    if (auto s = document_exists(ModbusTCPM_SetAccess_File, exists); !s) return s;
    if (exists) {
        const fs::path& file = ModbusTCPM_SetAccess_File;
        ParsedDocument parsed;
        if (auto s = load_document(parsed, file); !s) return s;
        const pugi::xml_document& doc = parsed.doc;
        const pugi::xml_node root = doc.first_child();
        const pugi::xml_node read_list = root.child("Modbus_Read");
        const pugi::xml_node write_list = root.child("Modbus_Write");
        // Both lists must exist. A document with no root element fails here too, since the null
        // node has no children.
        if (!read_list) return Error{quoted(file) + ": the root element has no element Modbus_Read"};
        if (!write_list) return Error{quoted(file) + ": the root element has no element Modbus_Write"};

        struct List {
            pugi::xml_node node;
            const char* name;
            std::optional<Error> (*read)(RuleAttributes&, TModbus_TCP_Rule&);
        };
        for (const List& list :
             {List{read_list, "Modbus_Read", read_rule}, List{write_list, "Modbus_Write", write_rule}}) {
            std::size_t row_number = 0;
            for (pugi::xml_node row : list.node.children()) {
                if (row.type() != pugi::node_element) continue;
                ++row_number;
                RuleAttributes a(row, file, list.name, row_number);
                // The enable test comes before the capacity test, so disabled rows past the limit
                // are harmless.
                if (!rule_enabled(a.find(RuleAttributes::Enable))) continue;
                if (stored == kRuleEntries) {
                    a.fail("more than " + std::to_string(kRuleEntries) +
                           " enabled rules; the rule table holds no more");
                    return *a.error();
                }
                TModbus_TCP_Rule r;
                // On failure the rule is not stored; Build_Images returns the error and the partly
                // filled table is discarded.
                if (auto e = list.read(a, r)) return *e;
                Modbus_Rules[stored++] = r;
            }
        }
    }
    // Also runs when the document is absent, giving a count of 0.
    Par_Gen.Modbus_Rule_Count = static_cast<std::uint32_t>(stored);
    return success();
}

Result<std::size_t> ImageCompiler::Write_Par_Gen(std::vector<std::uint8_t>& buffer, std::size_t position) {
    // Written as a subtraction so a large position cannot overflow position + size.
    if (position > buffer.size() || buffer.size() - position < kParGenSize)
        return buffer_too_small("The parameter block", position, kParGenSize, buffer.size());
    const std::span<std::uint8_t> block(buffer.data() + position, kParGenSize);
    // Zeroed first: bytes between the written fields are 0, and they count in the checksum.
    std::fill(block.begin(), block.end(), std::uint8_t{0});

    using namespace pargen;
    const TPar_Gen& p = Par_Gen;
    // ok() is checked once, after all writes, so one bad offset fails the whole block.
    LeWriter w(block);
    w.u32(kFixed0Offset, kFixed0Value);
    w.u32(kFixed1Offset, kFixed1Value);
    w.u32(kFixed2Offset, kFixed2Value);
    w.u32(kTimeOutOffset, p.Modbus_TCP_Master_TimeOut);
    w.u32(kCyclicOffset, p.Modbus_TCP_Master_Cyclic);
    w.bytes(kMasterIpOffset, p.Modbus_TCP_Master_IP);
    w.bytes(kMasterSmOffset, p.Modbus_TCP_Master_SM);
    w.bytes(kMasterGatOffset, p.Modbus_TCP_Master_GAT);
    w.u16(kFixedPort0Offset, kFixedPort0Value);
    w.u16(kFixedPort1Offset, kFixedPort1Value);
    w.u16(kFixedPort2Offset, kFixedPort2Value);
    w.u32(kRuleCountOffset, p.Modbus_Rule_Count);
    w.u32(kRuleTableAddressOffset, p.Rule_Table_Address);
    w.bytes(kServerIpOffset, p.OPC_UA_Server_IP);
    w.bytes(kServerSmOffset, p.OPC_UA_Server_SM);
    w.bytes(kServerGatOffset, p.OPC_UA_Server_GAT);
    for (std::size_t i = 0; i < kFixedEightsSize; ++i) w.u8(kFixedEightsOffset + i, kFixedEightsValue);
    w.u16(kDhcpOffset, p.Eth_Conn_DHCP);
    w.bytes(kDeviceNameOffset, p.Eth_Conn_Device_Name);
    w.bytes(kSecondaryDnsOffset, p.Eth_Conn_Secondary_DNS);
    w.bytes(kPrimaryDnsOffset, p.Eth_Conn_Primary_DNS);
    w.u32(kServerAddressOffset, p.OPC_UA_Server_Address);
    w.bytes(kVersionOffset, p.SW_VERSION);

    // Computed last: the rule count and the device addresses are inside the sum.
    std::uint32_t sum = 0;
    // A wrapping 32-bit sum of every byte before the checksum field. Example: a block whose first
    // bytes are 1, 2 and 3, with every other byte 0 there, sums to 6. Par_Gen keeps it so
    // Build_Images can report it.
    for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += block[i];
    Par_Gen.Checksum = sum;
    w.u32(kChecksumOffset, sum);
    if (!w.ok()) return Error{"The parameter block layout does not fit its 2048 bytes"};
    return position + kParGenSize;
}

Result<std::size_t> ImageCompiler::Write_Modbus_Rules(std::vector<std::uint8_t>& buffer,
                                                      std::size_t position) {
    if (position > buffer.size() || buffer.size() - position < kRuleTableSize)
        return buffer_too_small("The rule table", position, kRuleTableSize, buffer.size());
    const std::span<std::uint8_t> table(buffer.data() + position, kRuleTableSize);
    std::fill(table.begin(), table.end(), std::uint8_t{0});
    LeWriter w(table);
    // Every entry is written, including the cleared ones past the rule count, which go out as
    // zeros.
    for (std::size_t i = 0; i < kRuleEntries; ++i) {
        const TModbus_TCP_Rule& r = Modbus_Rules[i];
        const std::size_t e = i * kRuleEntrySize;
        using namespace rule;
        w.u16(e + kPositionOffset, r.Position);
        w.u16(e + kBitOffset, r.Bit);
        w.u32(e + kPollTimeOffset, r.PollTime);
        w.u8(e + kSlaveIdOffset, r.Slave_ID);
        w.u8(e + kFunctionCodeOffset, r.Function_Code);
        w.u16(e + kAddressOffset, r.Address);
        w.u16(e + kNPointOffset, r.NPoint);
        w.u16(e + kPortOffset, r.Port);
        w.u32(e + kIpAddressOffset, r.IP_Address);
        w.u16(e + kIndexTopicOffset, r.Index_Topic);
        w.u32(e + kMaxErrorOffset, r.MaxError);
        w.u8(e + kByteCountOffset, r.Byte_Count);
        w.u8(e + kFlagsOffset, r.Rule_Flags);
    }
    if (!w.ok()) return Error{"The rule table layout does not fit its 32768 bytes"};
    return position + kRuleTableSize;
}

Result<std::size_t> ImageCompiler::Write_OPC_UA_Server(std::vector<std::uint8_t>& buffer,
                                                       std::size_t position) {
    const TOPC_UA_Server& s = OPC_UA_Server;
    const std::size_t size = opcua_section_size(s);
    // The message breaks the size down into variables, name characters and NTP characters so the
    // user can see which document to trim.
    if (position > buffer.size() || buffer.size() - position < size) {
        std::size_t names = 0;
        for (const auto& v : s.Variables) names += v.Name.size();
        return Error{"The table image would be " + std::to_string(position + size) +
                     " bytes, more than the " + std::to_string(buffer.size()) + " the device accepts (" +
                     std::to_string(s.Variables.size()) + " variables with " + std::to_string(names) +
                     " characters of names in OPC_UA_Server.xml, " + std::to_string(s.NTP.size()) +
                     " characters of NTP_Server_URL in ParGen.xml)"};
    }
    // Not zeroed here: the fields and texts are written into a buffer that Build_Images filled
    // with zeros.
    const std::span<std::uint8_t> section(buffer.data() + position, size);
    LeWriter w(section);
    w.u16(opcua::kPortOffset, s.Port);
    w.u16(opcua::kNumVarOffset, s.Num_Var);
    w.u32(opcua::kAddNumVarOffset, s.Add_Num_Var);
    w.u32(opcua::kAddNtpOffset, s.Add_NTP);
    w.u32(opcua::kNtpTimeOffset, s.NTP_Time);
    std::size_t at = opcua::kHeaderSize;
    for (const auto& v : s.Variables) {
        w.u32(at + opcua::kVarTypeOffset, v.VarType);
        w.u16(at + opcua::kVarPositionOffset, v.Position);
        w.u16(at + opcua::kVarLengthOffset, v.Length);
        w.u32(at + opcua::kVarOptionsOffset, v.Options);
        w.u32(at + opcua::kVarAddNameOffset, v.Add_Name);
        at += opcua::kVarEntrySize;
    }
    // Texts in the order their addresses were given out, each closed by a 0.
    auto put_text = [&](const std::string& t) {
        w.text(at, t);
        at += t.size();
        w.u8(at++, 0);
    };
    // The shared empty text comes first, at the address compute_opcua_addresses gave it.
    put_text({});
    if (!s.NTP.empty()) put_text(s.NTP);
    for (const auto& v : s.Variables)
        if (!v.Name.empty()) put_text(v.Name);
    // Catches any drift between opcua_section_size, compute_opcua_addresses and these writes.
    if (!w.ok() || at != size) return Error{"The OPC UA section layout does not match its computed size"};
    return position + size;
}

Result<Images> ImageCompiler::Build_Images(const fs::path& project_folder) {
    Default_Par_Gen();
    Init_OPC_UA_Server();
    Clear_Modbus_Rules();
    // Read_Par_Gen runs first because it sets the OPC UA port and NTP text that the section
    // reading builds on.
    if (auto s = Read_Par_Gen(project_folder / ParGen_File_Name); !s) return s.error();
    // Set after the document is read; Write_Par_Gen stores these addresses in the block and sums
    // them into the checksum.
    Par_Gen.Rule_Table_Address = kRuleTableDeviceAddress;
    Par_Gen.OPC_UA_Server_Address = kOpcUaSectionDeviceAddress;
    if (auto s = Read_OPC_UA_Server(project_folder / OPC_UA_Server_File_Name, kOpcUaSectionDeviceAddress); !s)
        return s.error();
    if (auto s = Read_Modbus_Rules(project_folder / ModbusTCPM_SetAccess_File_Name); !s) return s.error();

    // Each image is made only as large as what goes into it (at most what the
    // device accepts, so a section too large is still reported against that):
    // zeroing the full capacity twice cost more than the rest of the writing.
    Images images;
    images.bank1.assign(kParGenSize, 0);
    const std::size_t bank2_size = kRuleTableSize + opcua_section_size(OPC_UA_Server);
    // Example: if the rules and section together need more than kTableImageCapacity, the buffer is
    // held to the capacity and Write_OPC_UA_Server reports the overflow against it.
    images.bank2.assign(std::min(bank2_size, kTableImageCapacity), 0);
    auto length1 = Write_Par_Gen(images.bank1, 0);
    if (!length1) return length1.error();
    auto rules_end = Write_Modbus_Rules(images.bank2, 0);
    if (!rules_end) return rules_end.error();
    auto length2 = Write_OPC_UA_Server(images.bank2, *rules_end);
    if (!length2) return length2.error();
    // Cut to the end positions the writers returned.
    images.bank1.resize(*length1);
    images.bank2.resize(*length2);
    images.checksum = Par_Gen.Checksum;
    return images;
}

Result<Images> Build_Images(const fs::path& project_folder) {
    // A fresh compiler for each call, so nothing carries over from one build to the next.
    ImageCompiler compiler;
    return compiler.Build_Images(project_folder);
}

std::uint32_t par_gen_checksum(const std::vector<std::uint8_t>& bank1) {
    std::uint32_t sum = 0;
    // The same sum Write_Par_Gen stores, recomputed from a finished block; a shorter vector is
    // summed only as far as it goes.
    for (std::size_t i = 0; i < pargen::kChecksumOffset && i < bank1.size(); ++i) sum += bank1[i];
    return sum;
}

}  // namespace quorvel::image
