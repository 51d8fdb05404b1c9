/*
 * Loads, checks and starts the XML project documents. load_project_document checks whether the
 * file exists, reads its bytes and passes them to parse_project_document, which turns a parse
 * failure into a message naming the file through quoted. Once a tree exists, readers use
 * element_text, describe_node and missing_list_error. start_project_document and
 * version_comment_text begin every document that is written. leading_node and leading_node_note
 * detect and word a hand-added node before the root, because readers that take the first top-level
 * node as the root would otherwise find no keys there.
 */
#include "params/project_document.h"

#include <exception>

#include "common/bounded_read.h"
#include "common/paths.h"
#include "common/xml.h"
#include "state/app_state.h"

namespace quorvel {
namespace fs = std::filesystem;

// Built from Software_Version, so each saved document records the program version that wrote it.
std::string version_comment_text() { return std::string("SW_VERSION = ") + Software_Version; }

std::string quoted(const fs::path& file) { return "\"" + utf8_of(file) + "\""; }

Status parse_project_document(pugi::xml_document& doc, std::string_view text, const fs::path& file) {
    // Clearing parse_eol makes pugixml leave "\r\n" and lone "\r" as they are instead of turning
    // them into "\n", so a value holding a carriage return round-trips.
    constexpr unsigned flags = kXmlParseFlags & ~pugi::parse_eol;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_auto);
    if (!r) {
        // The tree is reset so a caller never sees a half-built tree after a failed parse.
        doc.reset();
        return Error{"Cannot read " + quoted(file) + ": not well-formed XML (" +
                     describe_parse_error(r, text) + ")"};
    }
    return success();
}

Result<Loaded> load_project_document(pugi::xml_document& doc, const fs::path& file, std::string* kept) {
    // Clearing first means every early return leaves both the tree and the kept bytes empty.
    doc.reset();
    if (kept) kept->clear();
    std::error_code ec;
    // The error_code form separates "no such file" (Loaded::missing, no error) from "cannot tell"
    // (ec set, reported as an Io error).
    if (!fs::exists(file, ec)) {
        if (ec) return Error{"Cannot read " + quoted(file) + ": " + ec.message(), Error::Kind::Io};
        return Loaded::missing;
    }
    // Checked before reading so a folder gets its own message instead of a read failure.
    if (fs::is_directory(file, ec)) return Error{"Cannot read " + quoted(file) + ": it is a folder"};
    // Declared outside the try so it survives the block; every path through the catch returns, so
    // the placeholder error is never used.
    Result<std::string> bytes = Error{};
    try {
        bytes = read_file_bytes(file);
    } catch (const std::exception& e) {
        // The stream library reports some read failures by throwing.
        return Error{"Cannot read " + quoted(file) + ": " + e.what(), Error::Kind::Io};
    }
    if (!bytes) return bytes.error();
    if (Status s = parse_project_document(doc, *bytes, file); !s) return s.error();
    // The bytes move into `kept` only after a successful parse, so a failed load leaves it empty.
    if (kept) *kept = std::move(*bytes);
    return Loaded::loaded;
}

// Depth-first walk over parent and sibling links. Example: for <a>x<b>y</b>z</a> it takes "x",
// descends into <b> for "y", climbs back to <b>, moves on to "z" and returns "xyz". Comments and
// processing instructions contribute nothing, because only pcdata and cdata nodes are appended.
std::string element_text(pugi::xml_node node) {
    // Walked without recursion: a hostile document may nest very deeply.
    std::string out;
    for (pugi::xml_node n = node.first_child(); n;) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbing stops on reaching `node` itself, so the walk never strays into that element's
        // siblings.
        while (!n.next_sibling()) {
            n = n.parent();
            if (n == node) return out;
        }
        n = n.next_sibling();
    }
    // Reached only when the element has no children, which gives an empty string.
    return out;
}

std::string describe_node(pugi::xml_node node) {
    switch (node.type()) {
        case pugi::node_element:
            return std::string("<") + node.name() + ">";
        case pugi::node_declaration:
            return "an XML declaration";
        case pugi::node_comment:
            return "a comment";
        case pugi::node_pi:
            return "a processing instruction";
        case pugi::node_doctype:
            return "a document type declaration";
        case pugi::node_null:
            return "nothing";
        // Any type not listed above, including pcdata and cdata, is described as "text".
        default:
            return "text";
    }
}

Error missing_list_error(const fs::path& file, pugi::xml_node root, const char* list_name) {
    // A non-element first node, or "nothing" for an empty document, gets the message about how the
    // document must begin; otherwise the root is named in the missing-list message.
    if (root.type() != pugi::node_element)
        return Error{"Cannot read " + quoted(file) +
                     ": the document must begin with its root element, not with " + describe_node(root)};
    return Error{"Cannot read " + quoted(file) + ": the root element " + describe_node(root) + " holds no <" +
                 list_name + "> element"};
}

pugi::xml_node start_project_document(pugi::xml_document& doc, const char* root_name) {
    // Reset discards any earlier content, so the root is always the first top-level node.
    doc.reset();
    pugi::xml_node root = doc.append_child(root_name);
    doc.append_child(pugi::node_comment).set_value(version_comment_text().c_str());
    return root;
}

namespace {
// A top-level node as the user wrote it ("<?xml version=\"1.0\"?>", a comment),
// cut to a length a message can show: a hand-written comment may be long.
std::string node_as_written(pugi::xml_node node) {
    // The limit counts bytes of UTF-8 text, not characters: a 100-byte comment keeps 80 bytes plus
    // "...".
    constexpr std::size_t kMaxNodeTextChars = 80;
    std::string text;
    switch (node.type()) {
        case pugi::node_declaration: {
            text = "<?xml";
            // The declaration is rebuilt from its attributes, so quoting and spacing follow this
            // format rather than the file's.
            for (pugi::xml_attribute a : node.attributes())
                text += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
            text += "?>";
            break;
        }
        case pugi::node_comment: text = std::string("<!--") + node.value() + "-->"; break;
        case pugi::node_pi: text = std::string("<?") + node.name() + " " + node.value() + "?>"; break;
        case pugi::node_doctype: text = std::string("<!DOCTYPE ") + node.value() + ">"; break;
        default: text = describe_node(node); break;
    }
    if (text.size() > kMaxNodeTextChars) {
        std::size_t cut = kMaxNodeTextChars;  // not inside a UTF-8 sequence
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}
}  // namespace

std::string leading_node(const pugi::xml_document& doc) {
    const pugi::xml_node first = doc.first_child();
    // An empty document and one that begins with an element both give an empty string.
    return first && first.type() != pugi::node_element ? node_as_written(first) : std::string();
}

std::string leading_node(const fs::path& file) {
    pugi::xml_document doc;
    const auto loaded = load_project_document(doc, file);
    // A missing or unloadable file gives an empty string and leaves the reporting to that
    // document's own reader.
    return loaded && *loaded == Loaded::loaded ? leading_node(doc) : std::string();
}

std::string leading_node_note(const StringTable& table, const fs::path& file, const std::string& node) {
    constexpr int kNotBeginningWithRoot = 2727;
    // Fills the table's wording with the file name alone, not the full path, and the node as
    // written.
    return fill_in(table[kNotBeginningWithRoot], {utf8_of(file.filename()), node});
}

}  // namespace quorvel
