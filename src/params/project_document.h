#pragma once
// Pieces shared by the three project documents (ParGen.xml, OPC_UA_Server.xml,
// ModbusTCPM_SetAccess.xml): loading with a clear error, the version comment,
// element text.
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel {

class StringTable;

// The comment every document carries after its root at the top level.
std::string version_comment_text();

// Parses `text` into `doc` with the documents' flags. Line ends are not
// normalised, so a value holding a carriage return reads back as written.
// An error names `file` and the parse problem.
Status parse_project_document(pugi::xml_document& doc, std::string_view text,
                              const std::filesystem::path& file);

enum class Loaded { missing, loaded };

// Reads and parses `file`. A file that does not exist is no error (every reader
// then uses its defaults); an unreadable or not well-formed file is.
// `bytes`, when given, receives the file as read (empty when it is missing),
// so a caller that writes the document again need not read it twice.
Result<Loaded> load_project_document(pugi::xml_document& doc, const std::filesystem::path& file,
                                     std::string* bytes = nullptr);

// The text content of an element: all text and CDATA below it, in order.
std::string element_text(pugi::xml_node node);

// "<name>" for an element, or what kind of node it is, for error messages.
std::string describe_node(pugi::xml_node node);

// The first top-level node of `file`, as written, when it is not an element: a
// declaration, comment, processing instruction or DOCTYPE added by hand, before
// which readers that take the first node as the root see nothing of the
// document. Empty when the document begins with an element, or is missing or
// cannot be read (its reader says why).
std::string leading_node(const std::filesystem::path& file);
// The same for a document already parsed.
std::string leading_node(const pugi::xml_document& doc);

// What an editor says of such a document: that it does not begin with its root
// but with `node`, in the words the data map uses.
std::string leading_node_note(const StringTable& table, const std::filesystem::path& file,
                              const std::string& node);

// The error for a root without the expected list element `list_name`.
Error missing_list_error(const std::filesystem::path& file, pugi::xml_node root, const char* list_name);

// Builds a new document: `root_name` as its root followed by the version comment.
pugi::xml_node start_project_document(pugi::xml_document& doc, const char* root_name);

// "\"<file>\"" as every message names a file.
std::string quoted(const std::filesystem::path& file);

}  // namespace quorvel
