#include "update/update_job.h"

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml.h"

namespace quorvel::update {
namespace fs = std::filesystem;

namespace {

// "0x07800" hexadecimal, "10000" decimal.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    text = trim_view(text);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    for (char ch : text) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    return v;
}

class Fields {
public:
    Fields(const fs::path& file, pugi::xml_node node, std::string where)
        : file_(file), node_(node), where_(std::move(where)) {}

    std::optional<std::string> text(const char* name) {
        pugi::xml_node n = node_.child(name);
        if (!n) {
            fail("the element " + std::string(name) + " is missing");
            return std::nullopt;
        }
        return std::string(n.child_value());
    }
    template <class T>
    std::optional<T> number(const char* name, std::uint64_t max) {
        auto t = text(name);
        if (!t) return std::nullopt;
        auto v = parse_number(*t);
        if (!v || *v > max) {
            fail("the element " + std::string(name) + " holds " + quote_value(*t) + ", not a number up to " +
                 std::to_string(max));
            return std::nullopt;
        }
        return static_cast<T>(*v);
    }
    // "0" or "1"; `empty_is` for an empty text when given.
    std::optional<bool> flag(const char* name, std::optional<bool> empty_is = std::nullopt) {
        auto t = text(name);
        if (!t) return std::nullopt;
        const std::string v = trim(*t);
        if (v.empty() && empty_is) return *empty_is;
        if (v == "0") return false;
        if (v == "1") return true;
        fail("the element " + std::string(name) + " holds " + quote_value(*t) + ", not 0 or 1");
        return std::nullopt;
    }
    void fail(std::string why) {
        if (!error_) error_ = Error{utf8_of(file_) + ": " + where_ + why};
    }
    const std::optional<Error>& error() const { return error_; }

private:
    const fs::path& file_;
    pugi::xml_node node_;
    std::string where_;
    std::optional<Error> error_;
};

}  // namespace

Result<UpdateJob> read_update_job(const fs::path& job_file) {
    auto text = read_file_bytes(job_file);
    if (!text) return Error{"cannot read the job file: " + text.message()};
    return parse_update_job(*text, job_file);
}

Result<UpdateJob> parse_update_job(const std::string& text, const fs::path& job_file) {
    pugi::xml_document doc;
    const auto parsed = load_xml(doc, text);
    if (!parsed)
        return Error{utf8_of(job_file) + ": not an XML document (" + describe_parse_error(parsed, text) +
                     ")"};
    pugi::xml_node root = doc.child("Ethernet_Update");
    if (!root) return Error{utf8_of(job_file) + ": the element Ethernet_Update is missing"};

    UpdateJob job;
    Fields f(job_file, root, "");
    job.version = f.text("Version").value_or("");
    job.title = f.text("Title").value_or("");
    job.ip_address = trim(f.text("IP_Address_Dev").value_or(""));
    job.application_port = f.number<std::uint16_t>("Application_Port", 65535).value_or(0);
    job.boot_port = f.number<std::uint16_t>("Boot_Port", 65535).value_or(0);
    job.boot_port_sec = f.number<std::uint16_t>("Boot_Port_Sec", 65535).value_or(0);
    job.address_protection = f.number<std::uint32_t>("Address_Protection", 0xFFFFFFFF).value_or(0);
    if (f.error()) return *f.error();
    if (job.ip_address.empty()) return Error{utf8_of(job_file) + ": the element IP_Address_Dev is empty"};
    // Refused here, before any datagram: otherwise every send fails and the
    // update ends as "no answer" from a device it never asked.
    const auto octets = parse_dotted_ipv4(job.ip_address);
    if (!octets)
        return Error{utf8_of(job_file) + ": the element IP_Address_Dev holds " + quote_value(job.ip_address) +
                     ", not a dotted IPv4 address"};
    // As the device's answers name it: "192.168.02.205" answers as "192.168.2.205".
    job.ip_address = std::to_string((*octets)[0]) + "." + std::to_string((*octets)[1]) + "." +
                     std::to_string((*octets)[2]) + "." + std::to_string((*octets)[3]);
    for (const auto& [name, port] :
         {std::pair{"Application_Port", job.application_port}, std::pair{"Boot_Port", job.boot_port},
          std::pair{"Boot_Port_Sec", job.boot_port_sec}})
        if (port == 0) return Error{utf8_of(job_file) + ": the element " + name + " holds \"0\", not a port"};
    pugi::xml_node protections = root.child("Protections");
    if (!protections) return Error{utf8_of(job_file) + ": the element Protections is missing"};
    for (pugi::xml_node p : protections.children("Protection")) {
        auto v = parse_number(p.child_value());
        if (!v || *v > 0xFFFFFFFF)
            return Error{utf8_of(job_file) + ": the element Protection holds " +
                         quote_value(p.child_value())};
        job.protections.push_back(static_cast<std::uint32_t>(*v));
    }
    pugi::xml_node ops = root.child("Operations");
    if (!ops) return Error{utf8_of(job_file) + ": the element Operations is missing"};
    int index = 0;
    for (pugi::xml_node o : ops.children("Operation")) {
        ++index;
        JobOperation op;
        Fields g(job_file, o, "operation " + std::to_string(index) + ": ");
        op.protection_enabled = g.flag("Ope_Protection_Enabled", true).value_or(true);
        op.go_to_boot_before = g.flag("Ope_GoToBoot_Before").value_or(false);
        op.go_to_app_before = g.flag("Ope_GoToApp_Before").value_or(false);
        op.ip_address = trim(g.text("Ope_IP_Address").value_or(""));
        op.port = g.number<std::uint16_t>("Ope_Port", 65535).value_or(0);
        op.port_sec = g.number<std::uint16_t>("Ope_Port_Sec", 65535).value_or(0);
        op.erase_memory = g.flag("Ope_Erase_Memory").value_or(false);
        const std::string file = trim(g.text("Ope_FileName").value_or(""));
        op.start_address = g.number<std::uint32_t>("Ope_Start_Address", 0xFFFFFFFF).value_or(0);
        op.memory_type = g.number<std::uint8_t>("Ope_Memory_Type", 255).value_or(0);
        op.bank_type = g.number<std::uint8_t>("Ope_Bank_Type", 255).value_or(0);
        op.read_back = g.flag("Ope_Read_Back").value_or(false);
        op.write_css = g.flag("Ope_Write_CSS").value_or(false);
        op.address_css = g.number<std::uint32_t>("Ope_Address_CSS", 0xFFFFFFFF).value_or(0);
        op.command_css = g.number<std::uint8_t>("Ope_Command_CSS", 255).value_or(0);
        op.write_internal_data = g.flag("Ope_Write_Internal_Data").value_or(false);
        op.wid_address = g.number<std::uint32_t>("Ope_WID_Address", 0xFFFFFFFF).value_or(0);
        op.wid_command = g.number<std::uint8_t>("Ope_WID_Command", 255).value_or(0);
        if (auto data = g.text("Ope_WID_Data")) {
            std::string_view rest = *data;
            while (!trim_view(rest).empty()) {
                const auto comma = rest.find(',');
                auto v = parse_number(rest.substr(0, comma));
                if (!v || *v > 255) {
                    g.fail("the element Ope_WID_Data holds " + quote_value(*data) + ", not a list of bytes");
                    break;
                }
                op.wid_data.push_back(static_cast<std::uint8_t>(*v));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        op.go_to_app_after = g.flag("Ope_GoToApp_After").value_or(false);
        if (g.error()) return *g.error();
        if (file.empty()) return Error{utf8_of(job_file) + ": operation " + std::to_string(index) +
                                       ": the element Ope_FileName is empty"};
        if (op.port == 0) op.port = job.boot_port;
        if (op.port_sec == 0) op.port_sec = job.boot_port_sec;
        // The configurator writes the platform's separator; accept either.
        std::string portable = file;
        for (char& ch : portable)
            if (ch == '\\') ch = '/';
        op.file_name = path_from_utf8(portable);
        if (op.file_name.is_relative()) op.file_name = job_file.parent_path() / op.file_name;
        job.operations.push_back(std::move(op));
    }
    if (job.operations.empty()) return Error{utf8_of(job_file) + ": the element Operation is missing"};
    return job;
}

Result<std::vector<Bytes>> load_operation_files(const UpdateJob& job) {
    std::vector<Bytes> files;
    int index = 0;
    for (const JobOperation& op : job.operations) {
        ++index;
        auto bytes = read_file_bytes(op.file_name);
        if (!bytes) return Error{"operation " + std::to_string(index) + ": " + bytes.message()};
        if (bytes->empty())
            return Error{"operation " + std::to_string(index) + ": " + utf8_of(op.file_name) + " is empty"};
        files.emplace_back(bytes->begin(), bytes->end());
    }
    return files;
}

Bytes sample_firmware(std::size_t size) {
    static const char header[] = "QUORVEL-SAMPLE-FIRMWARE DA4D71U\n";
    Bytes b(size);
    std::uint32_t x = 0x12345678;
    for (std::size_t i = 0; i < size; ++i) {
        if (i < sizeof header - 1) {
            b[i] = static_cast<std::uint8_t>(header[i]);
            continue;
        }
        x = x * 1664525u + 1013904223u;  // a fixed pattern, not data
        b[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

}  // namespace quorvel::update
