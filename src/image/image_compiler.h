#pragma once
// The image compiler: turns a project's three documents into the parameter
// block (bank1.bin) and the table image (bank2.bin).
//
// The compiler has its own per-key defaults, which differ from the editors':
// a missing document leaves the records at their base values, a missing key
// takes the compiler's default for that key.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "image/image_records.h"

namespace quorvel::image {

inline constexpr const char* Bank1_File_Name = "bank1.bin";
inline constexpr const char* Bank2_File_Name = "bank2.bin";

struct Images {
    std::vector<std::uint8_t> bank1;  // the parameter block, 2048 bytes
    std::vector<std::uint8_t> bank2;  // the rule table and the OPC UA section
    std::uint32_t checksum = 0;       // the parameter block's checksum
};

// The records and the steps of one build. Build_Images below runs the steps in
// their fixed order; the steps are public so each can be tested on its own.
class ImageCompiler {
public:
    TPar_Gen Par_Gen;
    TOPC_UA_Server OPC_UA_Server;
    std::array<TModbus_TCP_Rule, kRuleEntries> Modbus_Rules{};

    // Base values of the parameter block (what an absent ParGen.xml gives).
    void Default_Par_Gen();
    // Port 4840, no NTP server, poll time 10, one empty variable entry.
    void Init_OPC_UA_Server();
    void Clear_Modbus_Rules();

    // Each reader leaves the records unchanged when its document is absent and
    // fails with a message naming the document when it cannot be used.
    Status Read_Par_Gen(const std::filesystem::path& ParGen_File);
    // Reads the variables (when the document exists), then always computes the
    // section's addresses for a section at device address `section_address`.
    Status Read_OPC_UA_Server(const std::filesystem::path& OPC_UA_Server_File, std::uint32_t section_address);
    // Reads the enabled rules (when the document exists) and always stores
    // their number in the parameter block.
    Status Read_Modbus_Rules(const std::filesystem::path& ModbusTCPM_SetAccess_File);

    // The writers put their bytes into `buffer` at `position` and return the
    // position after them. `buffer` is the image's fixed-size output buffer;
    // a write that would pass its end fails.
    Result<std::size_t> Write_Par_Gen(std::vector<std::uint8_t>& buffer, std::size_t position);
    Result<std::size_t> Write_Modbus_Rules(std::vector<std::uint8_t>& buffer, std::size_t position);
    Result<std::size_t> Write_OPC_UA_Server(std::vector<std::uint8_t>& buffer, std::size_t position);

    // The whole build over the three documents of `project_folder`.
    Result<Images> Build_Images(const std::filesystem::path& project_folder);

private:
    void compute_opcua_addresses(std::uint32_t section_address);
};

// Builds both images from the documents in `project_folder`. Nothing is written.
Result<Images> Build_Images(const std::filesystem::path& project_folder);

// Writes bank1.bin and bank2.bin into `bin_folder` (created when missing).
// Both files are written beside their targets first and then renamed, bank1.bin
// first; when any step fails the earlier pair is left as it was.
Status Save_Images(const std::filesystem::path& bin_folder, const Images& images);

// Sum of the bytes before the checksum field, as the device verifies it.
std::uint32_t par_gen_checksum(const std::vector<std::uint8_t>& bank1);

}  // namespace quorvel::image
