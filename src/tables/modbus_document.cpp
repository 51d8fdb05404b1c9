/*
 * Converts the Modbus rule document between XML and the two rule lists, in both directions.
 * Reading walks each list's element children and maps each attribute onto a rule member through
 * the column tables, turning the stored topic index into topic text. Writing keeps only the
 * leading rules that have a Slave IP address and turns topic text back into an index. Both
 * directions share the same column tables, so the attribute order written is the order the reader
 * tries first. File loading and saving go through the project document helpers, and the bytes read
 * at load can be handed back to the save as `current`.
 */
#include "tables/modbus_document.h"

#include <cstring>

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/xml.h"
#include "params/project_document.h"
#include "params/document_history.h"

namespace quorvel {

namespace {

using RR = ModbusReadRule;
using WR = ModbusWriteRule;
// The one attribute whose value is translated through the topic list rather than copied; read_list
// and write_list both compare each column's attribute text against it.
constexpr const char* kTopicAttribute = "Index_Topic";

// Read columns in grid order. The third field marks check-box columns, and the fourth is what a
// missing attribute reads as. So Enable, Swap, SwapWord and Index_Topic may be absent, and every
// other attribute is required.
const std::array<RuleColumn<RR>, 15> kReadColumns = {{
    {"Enable", &RR::Enable, true, "Y"},
    {"IP_Address", &RR::IP_Address, false, nullptr},
    {"Port", &RR::Port, false, nullptr},
    {"Slave_ID", &RR::Slave_ID, false, nullptr},
    {"Type", &RR::Type, false, nullptr},
    {"Address", &RR::Address, false, nullptr},
    {"NPoint", &RR::NPoint, false, nullptr},
    {"PollTime", &RR::PollTime, false, nullptr},
    {"MaxError", &RR::MaxError, false, nullptr},
    {"Position", &RR::Position, false, nullptr},
    {"Bit", &RR::Bit, false, nullptr},
    {"Swap", &RR::Swap, true, "N"},
    {"SwapWord", &RR::SwapWord, true, "N"},
    {kTopicAttribute, &RR::Topic, false, "-1"},
    {"Mnemonic", &RR::Mnemonic, false, nullptr},
}};

// Write columns: OnChange is a check box but has a null default, so unlike OnCMD it must be
// present on each rule.
const std::array<RuleColumn<WR>, 16> kWriteColumns = {{
    {"Enable", &WR::Enable, true, "Y"},
    {"IP_Address", &WR::IP_Address, false, nullptr},
    {"Port", &WR::Port, false, nullptr},
    {"Slave_ID", &WR::Slave_ID, false, nullptr},
    {"Type", &WR::Type, false, nullptr},
    {"Address", &WR::Address, false, nullptr},
    {"NPoint", &WR::NPoint, false, nullptr},
    {"PollTime", &WR::PollTime, false, nullptr},
    {"OnChange", &WR::OnChange, true, nullptr},
    {"OnCMD", &WR::OnCMD, true, "N"},
    {"MaxError", &WR::MaxError, false, nullptr},
    {"Position", &WR::Position, false, nullptr},
    {"Bit", &WR::Bit, false, nullptr},
    {"Swap", &WR::Swap, true, "N"},
    {"SwapWord", &WR::SwapWord, true, "N"},
    {"Mnemonic", &WR::Mnemonic, false, nullptr},
}};

// Appends one rule per element child of root's first list_name child to out, and stops at the
// first missing list, excess rule or missing required attribute. On an error, out still holds the
// rules appended before it.
template <class Rule, std::size_t N>
Status read_list(pugi::xml_node root, const char* list_name, const std::array<RuleColumn<Rule>, N>& columns,
                 const std::vector<std::string>& topics, const std::filesystem::path& file,
                 std::vector<Rule>& out) {
    const pugi::xml_node list = root.child(list_name);
    // A missing list element is an error, not an empty list; a list element with no children is
    // accepted and yields no rules.
    if (!list) return missing_list_error(file, root, list_name);
    int row = 0;
    // Only elements are rules: a comment inside a list is no rule.
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        // row counts elements from 1, so the 513th element fails before it is parsed; the same
        // number identifies the rule in attribute errors.
        if (++row > Max_Modbus_Rules)
            return Error{"Cannot read " + quoted(file) + ": <" + list_name + "> holds more than " +
                         std::to_string(Max_Modbus_Rules) + " rules, the most the list can hold"};
        Rule rule;
        // Attributes in the order written are taken one after the other; once
        // the order differs each is looked up by name. While in order every
        // attribute passed belongs to an earlier column, so the one found is
        // the first of its name, as the look-up would find.
        pugi::xml_attribute next = e.first_attribute();
        bool in_order = true;
        for (const RuleColumn<Rule>& c : columns) {
            pugi::xml_attribute a;
            if (in_order && next && std::strcmp(next.name(), c.attribute) == 0) {
                a = next;
                next = next.next_attribute();
            } else {
                in_order = false;
                // Once the order breaks, every later column is looked up by name, even if the
                // remaining attributes happen to line up again.
                a = e.attribute(c.attribute);
            }
            // Only an absent required attribute fails; a present one with an empty value is taken
            // as it is.
            if (!a && !c.missing_value)
                return Error{"Cannot read " + quoted(file) + ": rule " + std::to_string(row) + " of <" +
                             list_name + "> has no " + c.attribute + " attribute"};
            const char* value = a ? a.value() : c.missing_value;
            // Example: with an empty topic list, Index_Topic "-1" and "3" both give empty Topic
            // text, and text that is not a whole number falls back to -1.
            if (std::string_view(c.attribute) == kTopicAttribute)
                rule.*c.member = Get_Topic_From_Index(topics, whole_number_or(value, -1));
            else
                rule.*c.member = value;
        }
        out.push_back(std::move(rule));
    }
    return success();
}

template <class Rule>
std::size_t list_length(const std::vector<Rule>& rules) {
    std::size_t n = 0;
    while (n < rules.size() && n < Max_Modbus_Rules && !trim_view(rules[n].IP_Address).empty()) ++n;
    return n;
}

template <class Rule, std::size_t N>
void write_list(pugi::xml_node root, const char* list_name, const std::array<RuleColumn<Rule>, N>& columns,
                const std::vector<std::string>& topics, const std::vector<Rule>& rules) {
    // The list element is written even when it holds no rules, so reading the saved file back
    // never finds it missing.
    pugi::xml_node list = root.append_child(list_name);
    const std::size_t n = list_length(rules);
    for (std::size_t i = 0; i < n; ++i) {
        // Every rule element is named row; the reader accepts any element name.
        pugi::xml_node e = list.append_child("row");
        for (const RuleColumn<Rule>& c : columns) {
            const std::string& cell = rules[i].*c.member;
            // Topic text not in the list is written as index -1, which reads back as empty text.
            if (std::string_view(c.attribute) == kTopicAttribute)
                e.append_attribute(c.attribute).set_value(Get_Index_From_Topic(topics, cell));
            else
                e.append_attribute(c.attribute).set_value(cell.c_str());
        }
    }
}

}  // namespace

const std::array<RuleColumn<ModbusReadRule>, 15>& read_rule_columns() { return kReadColumns; }
const std::array<RuleColumn<ModbusWriteRule>, 16>& write_rule_columns() { return kWriteColumns; }

// Null means the attribute was absent, which counts as enabled. Otherwise " y " trims and
// upper-cases to "Y" and is enabled, while "N", "" and "yes" are not.
bool rule_enabled(const char* enable_attr_or_null) {
    if (!enable_attr_or_null) return true;
    return to_upper_ascii(trim_view(enable_attr_or_null)) == "Y";
}

bool rule_flag_on(bool write_list, std::string_view attribute, const char* value_or_null) {
    // Enable is tested first, so its trimming, case-blind reading applies in both lists.
    if (attribute == "Enable") return rule_enabled(value_or_null);
    if (!value_or_null) return false;
    const std::string_view v(value_or_null);
    // The device firmware takes a read rule's Swap only in capitals.
    if (!write_list && attribute == "Swap") return v == "Y";
    // Any other flag is on only for exactly "Y" or "y"; there is no trimming, so " Y" is off.
    return v == "Y" || v == "y";
}

// A linear scan that returns the first match, so a topic name listed twice maps to its lowest
// index.
int Get_Index_From_Topic(const std::vector<std::string>& List_Publish_Topic, std::string_view Topic) {
    for (std::size_t i = 0; i < List_Publish_Topic.size(); ++i)
        if (List_Publish_Topic[i] == Topic) return static_cast<int>(i);
    return -1;
}

std::string Get_Topic_From_Index(const std::vector<std::string>& List_Publish_Topic, int Index) {
    // Negative and past-end indexes give empty text instead of indexing out of range.
    if (Index < 0 || static_cast<std::size_t>(Index) >= List_Publish_Topic.size()) return {};
    return List_Publish_Topic[static_cast<std::size_t>(Index)];
}

Result<ModbusRules> parse_modbus(const pugi::xml_document& doc, const std::filesystem::path& file,
                                 const std::vector<std::string>& List_Publish_Topic) {
    // The root is whatever the document's first child is; its name is not checked.
    const pugi::xml_node root = doc.first_child();
    ModbusRules rules;
    // The read list is parsed first, so when both lists are faulty, the error reported is the read
    // list's.
    if (Status s = read_list(root, Modbus_Read_List_Name, kReadColumns, List_Publish_Topic, file, rules.Read);
        !s)
        return s.error();
    if (Status s =
            read_list(root, Modbus_Write_List_Name, kWriteColumns, List_Publish_Topic, file, rules.Write);
        !s)
        return s.error();
    return rules;
}

Result<ModbusRules> parse_modbus_text(std::string_view xml, const std::filesystem::path& file,
                                      const std::vector<std::string>& List_Publish_Topic) {
    pugi::xml_document doc;
    // A document that fails to parse returns the helper's error before any list is looked at.
    if (Status s = parse_project_document(doc, xml, file); !s) return s.error();
    return parse_modbus(doc, file, List_Publish_Topic);
}

Result<ModbusRules> read_modbus_file(const std::filesystem::path& file,
                                     const std::vector<std::string>& List_Publish_Topic, std::string* bytes) {
    pugi::xml_document doc;
    auto loaded = load_project_document(doc, file, bytes);
    if (!loaded) return loaded.error();
    // A file that does not exist opens as two empty lists rather than an error.
    if (*loaded == Loaded::missing) return ModbusRules{};
    return parse_modbus(doc, file, List_Publish_Topic);
}

// Non-template overloads that expose list_length for each rule type.
std::size_t modbus_list_length(const std::vector<ModbusReadRule>& rules) { return list_length(rules); }
std::size_t modbus_list_length(const std::vector<ModbusWriteRule>& rules) { return list_length(rules); }

std::string modbus_to_xml(const ModbusRules& rules, const std::vector<std::string>& List_Publish_Topic) {
    pugi::xml_document doc;
    pugi::xml_node root = start_project_document(doc, Modbus_Root_Name);
    write_list(root, Modbus_Read_List_Name, kReadColumns, List_Publish_Topic, rules.Read);
    write_list(root, Modbus_Write_List_Name, kWriteColumns, List_Publish_Topic, rules.Write);
    // Both lists go under the root that start_project_document created, the read list first,
    // matching the order parse_modbus reads them.
    return save_xml(doc);
}

Status write_modbus_file(const std::filesystem::path& file, const ModbusRules& rules,
                         const std::vector<std::string>& List_Publish_Topic, const std::string* current) {
    return save_document(file, modbus_to_xml(rules, List_Publish_Topic), current);
}

}  // namespace quorvel
