#pragma once
// The one way documents are parsed and serialised: the first top-level node is
// the root (declarations and comments are kept as nodes), values are kept
// exactly as typed, output has no declaration and no indentation.
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr unsigned kXmlParseFlags = pugi::parse_default | pugi::parse_declaration |
                                           pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                                           pugi::parse_ws_pcdata_single;

// Parses `text` into `doc`; the result carries pugixml's description and offset.
pugi::xml_parse_result load_xml(pugi::xml_document& doc, std::string_view text);
// The same, parsing `text` where it lies: no copy of it is made, but it is
// changed, and the document refers to it, so it must outlive the document.
pugi::xml_parse_result load_xml_in_place(pugi::xml_document& doc, std::string& text);

// Serialises without declaration and indentation, UTF-8.
std::string save_xml(const pugi::xml_document& doc);

// "line L, column C: <description>" for a parse failure of `text`.
std::string describe_parse_error(const pugi::xml_parse_result& r, std::string_view text);

}  // namespace quorvel
