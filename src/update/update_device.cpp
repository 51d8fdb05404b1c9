#include "update/update_device.h"

#include "common/text.h"
#include "image/image_compiler.h"
#include "map/data_map.h"
#include "map/map_text.h"
#include "params/pargen_check.h"
#include "params/pargen_document.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"
#include "tables/opcua_check.h"
#include "tables/opcua_document.h"
#include "update/boot_dialog.h"

namespace quorvel {

namespace {
constexpr int Entry_Send_Despite_Warnings = 2910;

// The three editors' checks over the saved documents; the first failure's
// text, or empty. A document not saved yet is not checked (its defaults pass).
std::string first_check_failure(const AppState& state) {
    std::error_code ec;
    if (std::filesystem::exists(state.ParGen_File, ec))
        if (auto p = read_pargen_file(state.ParGen_File); p)
            if (const int entry = Controllo_Dati(*p)) return state.str(entry);
    if (std::filesystem::exists(state.OPC_UA_Server_File, ec))
        if (auto v = read_opcua_file(state.OPC_UA_Server_File); v)
            if (const auto f = Controllo_dati(*v)) return variable_check_message(state.String_Table, *f);
    if (std::filesystem::exists(state.ModbusTCPM_SetAccess_File, ec))
        if (auto r = read_modbus_file(state.ModbusTCPM_SetAccess_File); r)
            if (const auto f = Controllo_dati(*r)) return rule_check_message(state.String_Table, *f);
    return {};
}

// The saved texts the device will show otherwise than typed.
std::vector<std::string> texts_altered_on_device(const AppState& state) {
    std::vector<std::string> out;
    std::error_code ec;
    if (std::filesystem::exists(state.ParGen_File, ec))
        if (auto p = read_pargen_file(state.ParGen_File); p)
            for (const auto& [key, text] : {std::pair{"Eth_Conn_Device_Name", p->Eth_Conn_Device_Name},
                                            std::pair{"NTP_Server_URL", p->NTP_Server_URL}})
                if (const auto shown = text_altered_on_device(text))
                    out.push_back(fill_in(state.str(Entry_Text_Altered), {key, quote_value(text), quote_value(*shown)}));
    if (std::filesystem::exists(state.OPC_UA_Server_File, ec))
        if (auto v = read_opcua_file(state.OPC_UA_Server_File); v)
            for (std::string& line : names_altered_on_device(state.String_Table, *v)) out.push_back(std::move(line));
    return out;
}
}  // namespace

bool run_update_device(AppState& state, Messenger& messenger, TFBoot& boot) {
    auto images = image::Build_Images(state.Project_Folder);
    if (!images) {
        messenger.error(images.message());
        return false;
    }
    // What the editors' OK refuses is never sent: the first failure is shown,
    // as there. The data map's warnings are listed and asked about; Enter
    // answers No, which sends nothing.
    if (const std::string failure = first_check_failure(state); !failure.empty()) {
        messenger.error(failure);
        return false;
    }
    std::string list;
    if (auto m = map::map_project(state.Project_Folder); m && m->warnings() > 0)
        for (const map::Finding& f : m->findings)
            if (f.severity == map::Severity::Warning) list += "\n- " + map::finding_text(state.String_Table, f);
    if (const auto altered = texts_altered_on_device(state); !altered.empty()) {
        list += "\n" + state.str(Entry_Texts_Altered);
        for (const std::string& line : altered) list += "\n- " + line;
    }
    if (!list.empty() && !messenger.ask(state.str(Entry_Send_Despite_Warnings) + list)) return false;
    // Opening the dialog after a failed save would send stale images.
    if (Status saved = image::Save_Images(bin_folder(state), *images); !saved) {
        messenger.error(saved.message());
        return false;
    }
    boot.Form_Type = 1;  // update over Ethernet (UDP)
    boot.exec();
    return true;
}

}  // namespace quorvel
