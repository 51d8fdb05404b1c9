#include "update/job_file.h"

#include <pugixml.hpp>
#include <vector>

#include "common/atomic_file.h"
#include "common/gateway_ports.h"
#include "common/text.h"
#include "common/xml.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {

// One write operation of the updater; the fields not listed here are the same
// for every operation.
struct Operation {
    std::string file_name;
    const char* start_address;
    const char* bank_type;
    const char* write_css;
    bool go_to_app_after = false;
};

// The job file is UTF-8: take the path's UTF-8 form, not the narrow code page.
std::string native(const fs::path& p) {
    const auto u8 = fs::path(p).make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

void add(pugi::xml_node parent, const char* name, const std::string& text) {
    pugi::xml_node n = parent.append_child(name);
    if (!text.empty()) n.text().set(text.c_str());
}

}  // namespace

std::string Compile_XML_Parameter_New_Boot(const JobFileInput& s) {
    // The option list has three items and always a selection; anything else
    // means its first item, as the list shows when nothing was chosen.
    const auto option = s.option >= 0 && s.option <= 2 ? static_cast<UpdateOption>(s.option)
                                                       : UpdateOption::FirmwareAndConfiguration;

    const Operation firmware{native(s.master_folder / Firmware_File_Name), "0x8000", "1", "1"};
    const Operation par_gen{native(s.bin_folder / "bank1.bin"), "0x07000", "2", "0"};
    const Operation tables{native(s.bin_folder / "bank2.bin"), "0x80000", "2", "0"};
    std::vector<Operation> ops;
    if (option != UpdateOption::Configuration) ops.push_back(firmware);
    if (option != UpdateOption::Firmware) {
        ops.push_back(par_gen);
        ops.push_back(tables);
    }
    // The device starts its application after the last write only.
    ops.back().go_to_app_after = true;

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    add(root, "Version", "1000");
    add(root, "Title", "Velqor - DA4D71U Ethernet Update");
    add(root, "IP_Address_Dev", s.device_address);
    add(root, "Application_Port", std::to_string(gateway::kApplicationPort));
    add(root, "Boot_Port", std::to_string(gateway::kBootPort));
    add(root, "Boot_Port_Sec", std::to_string(gateway::kSecondaryBootPort));
    add(root, "Address_Protection", "0x07800");
    add(root.append_child("Protections"), "Protection", "0x3C1");
    pugi::xml_node list = root.append_child("Operations");
    for (const Operation& op : ops) {
        pugi::xml_node o = list.append_child("Operation");
        add(o, "Ope_Protection_Enabled", "");
        add(o, "Ope_GoToBoot_Before", "0");
        add(o, "Ope_GoToApp_Before", "0");
        add(o, "Ope_IP_Address", "");
        add(o, "Ope_Port", std::to_string(gateway::kBootPort));
        add(o, "Ope_Port_Sec", std::to_string(gateway::kSecondaryBootPort));
        add(o, "Ope_Erase_Memory", "0");
        add(o, "Ope_FileName", op.file_name);
        add(o, "Ope_Start_Address", op.start_address);
        add(o, "Ope_Memory_Type", "0");
        add(o, "Ope_Bank_Type", op.bank_type);
        add(o, "Ope_Read_Back", s.read_back ? "1" : "0");
        add(o, "Ope_Write_CSS", op.write_css);
        add(o, "Ope_Address_CSS", "0x07A00");
        add(o, "Ope_Command_CSS", "0x02");
        add(o, "Ope_Write_Internal_Data", "0");
        add(o, "Ope_WID_Address", "0x07810");
        add(o, "Ope_WID_Command", "0x02");
        add(o, "Ope_WID_Data", "0x00, 0x00, 0x00, 0x01");
        add(o, "Ope_GoToApp_After", op.go_to_app_after ? "1" : "0");
    }
    return save_xml(doc);
}

Status check_job_file_input(const JobFileInput& input) {
    // pugixml writes any bytes it is given; a job file with a control
    // character or a byte that is not UTF-8 is one no XML parser accepts.
    if (const auto bad = not_xml_text_offset(input.device_address))
        return Error{"The device address " + quote_value(input.device_address) +
                     " holds a character an XML file cannot hold (at byte " + std::to_string(*bad) + ")"};
    for (const fs::path& folder : {input.master_folder, input.bin_folder}) {
        const std::string path = native(folder);
        if (const auto bad = not_xml_text_offset(path))
            return Error{"The path " + quote_value(path) +
                         " cannot be written into the job file: it is not valid UTF-8 text (at byte " +
                         std::to_string(*bad) + ")"};
    }
    return success();
}

Status write_job_file(const fs::path& job_file, const JobFileInput& input) {
    if (auto s = check_job_file_input(input); !s) return s;
    return write_file_atomic(job_file, Compile_XML_Parameter_New_Boot(input));
}

}  // namespace quorvel
