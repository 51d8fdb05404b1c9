#pragma once
// Reading images back: decodes bank1.bin and bank2.bin into the records they
// were written from and checks that they hold together (checksum, fixed
// fields, addresses that point into the image itself).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "image/image_records.h"

namespace quorvel::image {

enum class ImageKind { ParGen, Tables, Unknown };

// Tells the two images apart by size: the parameter block is exactly 2048
// bytes, the table image at least the rule table and an empty OPC UA section.
ImageKind image_kind(std::span<const std::uint8_t> bytes);

struct ParGenReport {
    TPar_Gen Par_Gen;
    std::uint32_t computed_checksum = 0;
    std::vector<std::string> problems;  // empty when the block is consistent
};

struct TableReport {
    std::array<TModbus_TCP_Rule, kRuleEntries> Modbus_Rules{};
    TOPC_UA_Server OPC_UA_Server;
    std::size_t size = 0;
    std::vector<std::string> problems;  // empty when the image is consistent
};

Result<ParGenReport> decode_par_gen(std::span<const std::uint8_t> bank1);
Result<TableReport> decode_tables(std::span<const std::uint8_t> bank2);

// How decoded fields are shown: addresses as a.b.c.d (a 32-bit one with its
// first octet in the high byte), numbers as 0x followed by `digits` hex digits.
std::string dotted(const Octets& o);
std::string dotted(std::uint32_t ip);
std::string hex(std::uint32_t v, int digits = 5);

// Readable text of a decoded image, one field per line.
std::string describe(const ParGenReport& report);
std::string describe(const TableReport& report);

}  // namespace quorvel::image
