/*
 * Maps data type names to their numeric codes and back through one shared table, so each listed
 * name and its code round-trip; both lookups scan the thirteen entries in order.
 */
#include "image/image_records.h"

namespace quorvel::image {

namespace {
struct TypeCode {
    std::string_view name;
    std::uint32_t code;
};
// Codes 12 and 13 belong to types this gateway does not publish.
constexpr TypeCode kTypeCodes[] = {
    {"Boolean", 0}, {"Signed Byte", 1}, {"Byte", 2},        {"Int16", 3},  {"UInt16", 4},
    {"Int32", 5},   {"UInt32", 6},      {"Int64", 7},       {"UInt64", 8}, {"Float", 9},
    {"Double", 10}, {"String", 11},     {"ByteString", 14},
};

}  // namespace

std::uint32_t Data_Type_Code(std::string_view type_text) {
    for (const auto& t : kTypeCodes)
        if (t.name == type_text) return t.code;
    // An unknown or misspelt name falls back to 0, the Boolean code, so the result alone cannot
    // tell it from "Boolean".
    return 0;
}

std::string_view data_type_name(std::uint32_t code) {
    for (const auto& t : kTypeCodes)
        if (t.code == code) return t.name;
    return {};
}

}  // namespace quorvel::image
