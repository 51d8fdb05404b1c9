#pragma once
// Comparing two projects (their three documents, row by row and field by
// field) or two images (field by field through the image decoder). The same
// comparison feeds `quorvel-cli diff`, the update dialog's "compare with
// device" and the document history. The text and JSON forms are described in
// docs/diff.md; scripts read them, so they only ever grow.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvel::image {

// One difference: where it is and the value on each side. A side on which
// the document, row or field does not exist reads "(absent)".
struct Difference {
    std::string document;  // "ParGen.xml", "Modbus_Read" lists name their document; "bank1.bin" for images
    std::string row;       // "Modbus_Read row 3", "variable 2", ...; empty for a document's own keys
    std::string field;     // key, attribute or record field
    std::string old_value;
    std::string new_value;

    bool operator==(const Difference&) const = default;
};

inline constexpr const char* kAbsent = "(absent)";

// The documents of two project folders. A missing document is compared as
// its reader sees it (the defaults, or no rows) and its absence is listed
// as a difference of its own; a document that cannot be read is an error.
Result<std::vector<Difference>> compare_projects(const std::filesystem::path& a,
                                                 const std::filesystem::path& b);

// One document against another version of it (`a`, under any name): `b`'s
// file name says which document it is.
Result<std::vector<Difference>> compare_document_files(const std::filesystem::path& a,
                                                       const std::filesystem::path& b);

// Two images of the same kind (two parameter blocks or two table images).
// `name` names them in the differences ("bank1.bin"). Bytes that differ
// outside every decoded field are listed too, so equal fields never hide a
// changed image.
Result<std::vector<Difference>> compare_images(std::span<const std::uint8_t> a,
                                               std::span<const std::uint8_t> b, const std::string& name);

// Two project folders, or two image files; anything else is an error.
Result<std::vector<Difference>> compare_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// The stable text form: one line per difference,
//   DOCUMENT[: ROW]: FIELD: OLD -> NEW
// values quoted as messages quote them, and a closing line "N difference(s)"
// or "no differences".
std::string differences_text(const std::vector<Difference>& differences);
// {"same": bool, "differences": [{"document", "row", "field", "old", "new"}...]}
std::string differences_json(const std::vector<Difference>& differences);

}  // namespace quorvel::image
