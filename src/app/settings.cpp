/*
 * Reads and writes the workspace settings XML: last project, last IP address, language and four
 * on/off flags. parse_into is the common reader. load_settings reports read errors,
 * read_settings_checked flags a file that cannot be read or parsed and falls back to defaults, and
 * read_settings swallows errors. settings_to_xml writes the same element names the reader looks
 * for, and write_settings stores that text through an atomic document write.
 */
#include "app/settings.h"

#include <pugixml.hpp>
#include <sstream>

#include "common/atomic_file.h"
#include "common/xml.h"

namespace quorvel {

namespace {
// False when the text is not well-formed XML (`s` keeps its defaults then).
bool parse_into(std::string_view xml, WorkspaceSettings& s) {
    pugi::xml_document doc;
    // Values are kept as typed, line ends included: with normalisation a
    // carriage return in a name turned into a line feed at the next save.
    if (!doc.load_buffer(xml.data(), xml.size(), kXmlParseFlags & ~pugi::parse_eol, pugi::encoding_auto))
        return false;
    // The first node counts as the root, whatever it is: a declaration added by
    // hand makes every group fall back to its defaults.
    pugi::xml_node root = doc.first_child();

    // A missing element keeps the default; one present but empty gives an empty string.
    if (pugi::xml_node n = root.child("lastproj").child("projectname")) s.Project_Name = n.text().get();
    if (pugi::xml_node n = root.child("lastipadd").child("ipaddress")) s.Last_IP_Address = n.text().get();
    if (pugi::xml_node n = root.child("lastlang").child("language")) s.Language_Name = n.text().get();
    pugi::xml_node flags = root.child("lastinternet");
    // Only exactly "1" is true, so a missing element or "true" reads as false.
    auto flag = [&](const char* name) { return std::string_view(flags.child(name).text().get()) == "1"; };
    s.Enable_Internet = flag("enable_internet");
    s.Enable_Update = flag("enable_update");
    s.Enable_Jump_Field_Tables = flag("enable_jump_field_tables");
    s.Double_Click_Auto_Size = flag("Double_Click_Auto_Size");
    return true;
}
}  // namespace

WorkspaceSettings parse_settings(std::string_view xml) {
    WorkspaceSettings s;
    // Text that is not well-formed gives the defaults, and no error is reported.
    parse_into(xml, s);
    return s;
}

Result<WorkspaceSettings> load_settings(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing file gives defaults; if the existence test fails, reading goes on and reports the
    // error.
    if (!std::filesystem::exists(file, ec) && !ec) return WorkspaceSettings{};
    auto bytes = read_file_bytes(file);
    if (!bytes) return bytes.error();
    return parse_settings(*bytes);
}

SettingsRead read_settings_checked(const std::filesystem::path& file) {
    SettingsRead r;
    std::error_code ec;
    // Here a failed existence test counts as no file, not as unreadable.
    if (!std::filesystem::exists(file, ec)) return r;
    auto bytes = read_file_bytes(file);
    r.unreadable = !bytes || !parse_into(*bytes, r.settings);
    // Defaults whether reading or parsing failed.
    if (r.unreadable) r.settings = WorkspaceSettings{};
    return r;
}

Result<std::filesystem::path> keep_unreadable_settings(const std::filesystem::path& file) {
    std::filesystem::path kept = file;
    // Copies to the same name plus ".bad", for example settings.xml to settings.xml.bad; the
    // original stays in place.
    kept += ".bad";
    auto bytes = read_file_bytes(file);
    if (!bytes) return bytes.error();
    if (Status s = write_file_atomic(kept, *bytes); !s) return s.error();
    return kept;
}

WorkspaceSettings read_settings(const std::filesystem::path& file) {
    auto s = load_settings(file);
    return s ? *s : WorkspaceSettings{};
}

std::string settings_to_xml(const WorkspaceSettings& s) {
    pugi::xml_document doc;
    // The root's name is written, but the reader accepts any first node.
    pugi::xml_node root = doc.append_child("Conf_Settings");
    root.append_child("lastproj").append_child("projectname").text().set(s.Project_Name.c_str());
    root.append_child("lastipadd").append_child("ipaddress").text().set(s.Last_IP_Address.c_str());
    root.append_child("lastlang").append_child("language").text().set(s.Language_Name.c_str());
    pugi::xml_node flags = root.append_child("lastinternet");
    // Writes "1" or "0", matching the reader's test for exactly "1".
    auto flag = [&](const char* name, bool v) { flags.append_child(name).text().set(v ? "1" : "0"); };
    flag("enable_internet", s.Enable_Internet);
    flag("enable_update", s.Enable_Update);
    flag("enable_jump_field_tables", s.Enable_Jump_Field_Tables);
    flag("Double_Click_Auto_Size", s.Double_Click_Auto_Size);
    return save_xml(doc);
}

Status write_settings(const std::filesystem::path& file, const WorkspaceSettings& s) {
    return write_document_atomic(file, settings_to_xml(s));
}

}  // namespace quorvel
