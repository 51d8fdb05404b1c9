/*
 * Every parse goes through the one flag set kXmlParseFlags, with the encoding detected from the
 * bytes, and every save writes UTF-8 on one line without a declaration. A parse failure's byte
 * offset is turned into a line and column for messages.
 */
#include "common/xml.h"

#include <algorithm>
#include <sstream>

namespace quorvel {

pugi::xml_parse_result load_xml(pugi::xml_document& doc, std::string_view text) {
    return doc.load_buffer(text.data(), text.size(), kXmlParseFlags, pugi::encoding_auto);
}

pugi::xml_parse_result load_xml_in_place(pugi::xml_document& doc, std::string& text) {
    return doc.load_buffer_inplace(text.data(), text.size(), kXmlParseFlags, pugi::encoding_auto);
}

std::string save_xml(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

std::string describe_parse_error(const pugi::xml_parse_result& r, std::string_view text) {
    std::size_t line = 1, col = 1;
    const auto end = std::min<std::size_t>(static_cast<std::size_t>(r.offset), text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + r.description();
}

}  // namespace quorvel
