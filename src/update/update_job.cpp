/*
 * Turns an update job file into an UpdateJob and loads the bytes each operation sends. The XML is
 * parsed with a Fields collector per element that records only the first failure. The job is then
 * checked as a whole: a usable device address, non-zero ports, at least one operation. Operation
 * defaults are resolved by inheriting the boot ports and placing relative file names beside the
 * job file. load_operation_files relies on those resolved names, so it runs after
 * parse_update_job; it refuses files that do not fit the bank and jobs whose later changes land on
 * bytes an earlier step wrote.
 */
#include "update/update_job.h"

#include <pugixml.hpp>

#include <map>

#include "common/bounded_read.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml.h"

namespace quorvel::update {
namespace fs = std::filesystem;

namespace {

// "0x07800" hexadecimal, "10000" decimal.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    // A bare "0x" is too short to count as hexadecimal and goes to the decimal parser. The
    // 16-character limit is checked after the prefix is removed, so "0x07800" becomes "07800" and
    // parses as 0x7800, which is 30720.
    text = trim_view(text);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty() || text.size() > 16) return std::nullopt;
    return hex ? parse_hex_digits(text) : parse_unsigned_number(text);
}

// Reads the child elements of one node. Each accessor gives nullopt on failure, so callers can
// read every field with value_or and then check error() once.
class Fields {
public:
    Fields(const fs::path& file, pugi::xml_node node, std::string where)
        : file_(file), node_(node), where_(std::move(where)) {}

    // Only a missing element fails here; an element that is present but empty yields an empty
    // string, and callers decide what that means.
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
        // The maximum is checked before the cast, so the cast cannot truncate as long as `max`
        // fits T; for example, "300" with max 255 is refused.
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
        // A missing element still fails even when `empty_is` is given; only present but blank text
        // takes that value. " 1 " is accepted after trimming, but "true" is not.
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
        // Later failures are dropped, so the message names the first bad element, for example
        // "job.xml: operation 2: the element Ope_Port holds ...".
        if (!error_) error_ = Error{utf8_of(file_) + ": " + where_ + why};
    }
    const std::optional<Error>& error() const { return error_; }

private:
    // A reference to the caller's path: a Fields must not outlive the path it was built with.
    const fs::path& file_;
    pugi::xml_node node_;
    std::string where_;
    std::optional<Error> error_;
};

}  // namespace

Result<std::string> read_device_address(std::string_view text) {
    // The result is rebuilt from the four parsed octets, so surrounding spaces are gone and the
    // text is plain dotted decimal.
    const auto o = parse_dotted_ipv4(trim_view(text));
    if (!o) return Error{quote_value(text) + ", not a dotted IPv4 address"};
    const auto& a = *o;
    // One device only: a group or broadcast address would reach every device
    // that listens, and "this network" none.
    const char* why = nullptr;
    if (a[0] == 0) why = "an address of no device";
    else if (a[0] >= 224 && a[0] <= 239) why = "a multicast address";
    else if (a == std::array<std::uint8_t, 4>{255, 255, 255, 255}) why = "the broadcast address";
    else if (a[0] >= 240) why = "a reserved address";
    if (why) return Error{quote_value(text) + ", " + why + ", not one device's"};
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

Result<UpdateJob> read_update_job(const fs::path& job_file) {
    auto text = read_file_bytes(job_file);
    // The read error keeps its own text behind the "cannot read the job file: " prefix.
    if (!text) return text.error().within("cannot read the job file: ");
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
    // An empty prefix gives messages of the form "file: the element X ...". All header fields are
    // read before the error check, so the value_or placeholders are never used once a failure has
    // been recorded.
    Fields f(job_file, root, "");
    job.version = f.text("Version").value_or("");
    job.title = f.text("Title").value_or("");
    job.ip_address = trim(f.text("IP_Address_Dev").value_or(""));
    job.application_port = f.number<std::uint16_t>("Application_Port", 65535).value_or(0);
    job.boot_port = f.number<std::uint16_t>("Boot_Port", 65535).value_or(0);
    job.boot_port_sec = f.number<std::uint16_t>("Boot_Port_Sec", 65535).value_or(0);
    job.address_protection = f.number<std::uint32_t>("Address_Protection", 0xFFFFFFFF).value_or(0);
    if (f.error()) return *f.error();
    // This is reached only when IP_Address_Dev exists but holds blank text.
    if (job.ip_address.empty()) return Error{utf8_of(job_file) + ": the element IP_Address_Dev is empty"};
    // Refused here, before any datagram: otherwise every send fails and the
    // update ends as "no answer" from a device it never asked. Kept as the
    // device's answers name it, so they are recognised.
    const auto device = read_device_address(job.ip_address);
    if (!device) return Error{utf8_of(job_file) + ": the element IP_Address_Dev holds " + device.message()};
    job.ip_address = *device;
    // number() accepts 0 because its range starts there, so port zero has to be refused
    // separately.
    for (const auto& [name, port] :
         {std::pair{"Application_Port", job.application_port}, std::pair{"Boot_Port", job.boot_port},
          std::pair{"Boot_Port_Sec", job.boot_port_sec}})
        if (port == 0) return Error{utf8_of(job_file) + ": the element " + name + " holds \"0\", not a port"};
    pugi::xml_node protections = root.child("Protections");
    if (!protections) return Error{utf8_of(job_file) + ": the element Protections is missing"};
    // The Protections element is required, but an empty list of Protection children is accepted.
    for (pugi::xml_node p : protections.children("Protection")) {
        auto v = parse_number(p.child_value());
        if (!v || *v > 0xFFFFFFFF)
            return Error{utf8_of(job_file) + ": the element Protection holds " +
                         quote_value(p.child_value())};
        job.protections.push_back(static_cast<std::uint32_t>(*v));
    }
    pugi::xml_node ops = root.child("Operations");
    if (!ops) return Error{utf8_of(job_file) + ": the element Operations is missing"};
    // The index is 1-based and used only in messages.
    int index = 0;
    for (pugi::xml_node o : ops.children("Operation")) {
        ++index;
        JobOperation op;
        Fields g(job_file, o, "operation " + std::to_string(index) + ": ");
        // A blank Ope_Protection_Enabled means protection on; a missing one is still an error.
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
        // The list is comma-separated and each item is trimmed. Parsing stops when the rest is
        // blank, so "0x10, 2," gives {16, 2} and blank text gives an empty list. "1,,2" fails on
        // its empty middle item, and parsing stops at the first bad item.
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
        // This is checked only after every element of the operation has been read, so the message
        // names the first failure in reading order.
        if (g.error()) return *g.error();
        const std::string at = utf8_of(job_file) + ": operation " + std::to_string(index) + ": ";
        if (!op.ip_address.empty()) {
            const auto a = read_device_address(op.ip_address);
            if (!a) return Error{at + "the element Ope_IP_Address holds " + a.message()};
            op.ip_address = *a;
        }
        // The byte count is checked only when internal data is to be written; otherwise a list of
        // any length is kept as it is.
        if (op.write_internal_data && (op.wid_data.empty() || op.wid_data.size() > kMaxCommandData))
            return Error{at + "the element Ope_WID_Data holds " + std::to_string(op.wid_data.size()) +
                         " bytes; the device takes 1 to " + std::to_string(kMaxCommandData)};
        if (op.start_address >= kBankSize)
            return Error{at + "the element Ope_Start_Address lies outside the bank (0x00000-0xFFFFF)"};
        if (file.empty()) return Error{utf8_of(job_file) + ": operation " + std::to_string(index) +
                                       ": the element Ope_FileName is empty"};
        // Port 0 (or a missing value read as 0) means the operation uses the job's boot ports.
        if (op.port == 0) op.port = job.boot_port;
        if (op.port_sec == 0) op.port_sec = job.boot_port_sec;
        // The configurator writes the platform's separator; accept either.
        std::string portable = file;
        // Backslashes become slashes before conversion, so a name like "bin\app.bin" resolves on
        // any platform.
        for (char& ch : portable)
            if (ch == '\\') ch = '/';
        op.file_name = path_from_utf8(portable);
        // Relative names are resolved against the job file's folder, not the working directory.
        if (op.file_name.is_relative()) op.file_name = job_file.parent_path() / op.file_name;
        job.operations.push_back(std::move(op));
    }
    if (job.operations.empty()) return Error{utf8_of(job_file) + ": the element Operation is missing"};
    return job;
}

namespace {
// A span of one device's memory that a job changes, in the order it does.
struct Change {
    int operation;
    const char* element;
    std::string device;
    std::uint8_t memory, bank;
    std::uint64_t begin, end;
};
}  // namespace

// The result holds one entry per operation in the same order as job.operations; the change check
// below indexes it by operation position.
Result<std::vector<Bytes>> load_operation_files(const UpdateJob& job) {
    std::vector<Bytes> files;
    std::map<fs::path, std::size_t> loaded;  // a file named again is read once
    int index = 0;
    for (const JobOperation& op : job.operations) {
        ++index;
        const std::string at = "operation " + std::to_string(index) + ": ";
        // The min guards the subtraction against a start beyond the bank. parse_update_job already
        // refuses such starts, so for its jobs the room is at least 1.
        const std::uint64_t room = kBankSize - std::min(op.start_address, kBankSize);
        if (auto it = loaded.find(op.file_name); it != loaded.end()) {
            // A repeated path reuses the bytes already read. The room checks below still run,
            // because each operation has its own start address.
            files.push_back(files[it->second]);
        } else {
            // Its size first: a huge file is refused without reading it.
            std::error_code ec;
            // If the size cannot be read (ec set), the read that follows reports the error
            // instead. The check after the read also covers this case and reused files.
            const auto size = fs::file_size(op.file_name, ec);
            if (!ec && size > room)
                return Error{at + utf8_of(op.file_name) + " holds " + std::to_string(size) + " bytes; from " +
                             "Ope_Start_Address the bank has room for " + std::to_string(room)};
            auto bytes = read_file_bytes(op.file_name);
            if (!bytes) return bytes.error().within(at);
            loaded.emplace(op.file_name, files.size());
            files.emplace_back(bytes->begin(), bytes->end());
        }
        // An empty file is refused even when an earlier operation already loaded it.
        if (files.back().empty()) return Error{at + utf8_of(op.file_name) + " is empty"};
        if (files.back().size() > room)
            return Error{at + utf8_of(op.file_name) + " holds " + std::to_string(files.back().size()) +
                         " bytes; from Ope_Start_Address the bank has room for " + std::to_string(room)};
    }
    // What each operation changes, in order: its image (and the erase of the
    // same region), then its CSS byte and internal data. A later change on an
    // earlier one would leave what was verified different from what is there.
    std::vector<Change> changes;
    index = 0;
    for (const JobOperation& op : job.operations) {
        const std::string& device = job.device_of(op);
        const auto& f = files[index];
        // Each change is a half-open span [begin, end). The image covers start plus file size, the
        // CSS one byte, and the internal data its byte count. The 64-bit sums keep an address of
        // 0xFFFFFFFF plus 1 from wrapping.
        changes.push_back({index, "Ope_Start_Address", device, op.memory_type, op.bank_type, op.start_address,
                           op.start_address + f.size()});
        if (op.write_css)
            changes.push_back({index, "Ope_Address_CSS", device, op.memory_type, op.bank_type, op.address_css,
                               std::uint64_t(op.address_css) + 1});
        if (op.write_internal_data)
            changes.push_back({index, "Ope_WID_Address", device, op.memory_type, op.bank_type, op.wid_address,
                               std::uint64_t(op.wid_address) + op.wid_data.size()});
        ++index;
    }
    // Every later change is compared with every earlier one, but only on the same device, memory
    // and bank. For example, if operation 1 writes [0x1000, 0x1400) and operation 2 has its CSS at
    // 0x13FF, the job is refused and the message names operation 1. Touching spans such as [0,
    // 0x400) and [0x400, 0x800) pass.
    for (std::size_t later = 0; later < changes.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const Change& a = changes[earlier];
            const Change& b = changes[later];
            if (a.device != b.device || a.memory != b.memory || a.bank != b.bank) continue;
            if (b.begin >= a.end || a.begin >= b.end) continue;
            // A CSS byte or data span inside its own operation's image is reported as "its own
            // Ope_Start_Address region".
            const std::string what = a.operation == b.operation
                                         ? "its own " + std::string(a.element) + " region"
                                         : "what operation " + std::to_string(a.operation + 1) + " writes (" +
                                               a.element + ")";
            return Error{"operation " + std::to_string(b.operation + 1) + ": the element " + b.element +
                         " places bytes on " + what + "; the job would overwrite what it verified"};
        }
    return files;
}

// Produces the same bytes every time for a given size. The header text comes first and is cut
// short when `size` is smaller; sizeof minus 1 leaves out the string's terminating NUL.
Bytes sample_firmware(std::size_t size) {
    static const char header[] = "QUORVEL-SAMPLE-FIRMWARE DA4D71U\n";
    Bytes b(size);
    std::uint32_t x = 0x12345678;
    for (std::size_t i = 0; i < size; ++i) {
        if (i < sizeof header - 1) {
            b[i] = static_cast<std::uint8_t>(header[i]);
            continue;
        }
        // A linear congruential step; only the top byte is used because the low bits of such a
        // generator repeat with short periods.
        x = x * 1664525u + 1013904223u;  // a fixed pattern, not data
        b[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

}  // namespace quorvel::update
