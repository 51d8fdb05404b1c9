/*
 * Sets up throw-away projects for the image tests and reads the built images back. TempProject
 * makes a fresh folder under the system temporary directory, writes ParGen.xml, OPC_UA_Server.xml
 * and ModbusTCPM_SetAccess.xml inside their root elements followed by an SW_VERSION comment, and
 * removes the folder when it goes out of scope. key, kReadRow, kWriteRow and with_attr build the
 * document text, so a test can make a rule row that differs from a known-good row in one
 * attribute. le32, slice and file_bytes take bytes out of bank1.bin and bank2.bin for comparison.
 */
#pragma once
// Small helpers for the image tests: a throw-away project folder and rule rows
// that differ from a known-good row in one attribute.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel::test {

class TempProject {
public:
    // The name joins the process id, a counter shared by all projects in the process and the
    // current test's name, so two projects do not share a folder. Parameterized test names contain
    // '/', which would otherwise make a subfolder.
    TempProject() {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "quorvel_image_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (info) name += std::string("_") + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / name;
        // Clears anything left under the same name by an earlier run, so each project starts
        // empty.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempProject() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    // Returns only the path: the bin folder is not created here.
    std::filesystem::path bin() const { return dir_ / "bin"; }

    void write(const std::string& file, const std::string& text) const {
        // Binary mode writes the text byte for byte, and the whole file is replaced each time.
        // file is relative to the project folder, so "bin/..." reaches the images, and any
        // subfolder in it must already exist.
        std::ofstream(dir_ / file, std::ios::binary) << text;
    }
    void par_gen(const std::string& keys) const {
        // The SW_VERSION text after the root element is what inspect later shows as SW_VERSION
        // "1.001".
        write("ParGen.xml", "<Par_Gen>" + keys + "</Par_Gen><!--SW_VERSION = 1.001-->");
    }
    void variables(const std::string& rows) const {
        write("OPC_UA_Server.xml", "<OPC_UA_Server><OPC_UA_Server_Variables>" + rows +
                                       "</OPC_UA_Server_Variables></OPC_UA_Server><!--SW_VERSION = 1.001-->");
    }
    void rules(const std::string& read_rows, const std::string& write_rows) const {
        // Read rows and write rows go into separate sections; an empty string leaves that section
        // empty.
        write("ModbusTCPM_SetAccess.xml", "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>" + read_rows +
                                              "</Modbus_Read><Modbus_Write>" + write_rows +
                                              "</Modbus_Write></PROFINET_Master_to_Modbus_TCP_Master>"
                                              "<!--SW_VERSION = 1.001-->");
    }

private:
    std::filesystem::path dir_;
};

inline std::string key(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

// A read rule as the editor writes it.
inline const std::string kReadRow =
    R"(<row Enable="Y" IP_Address="192.168.1.20" Port="503" Slave_ID="7" Type="Holding Register" )"
    R"(Address="100" NPoint="10" PollTime="1000" MaxError="3" Position="20" Bit="0" Swap="N" )"
    R"(SwapWord="N" Index_Topic="-1" Mnemonic="boiler"/>)";
// A write rule as the editor writes it.
inline const std::string kWriteRow =
    R"(<row Enable="Y" IP_Address="10.1.2.3" Port="502" Slave_ID="2" Type="Coil Status" Address="40" )"
    R"(NPoint="16" PollTime="500" OnChange="Y" OnCMD="N" MaxError="0" Position="8" Bit="3" Swap="N" )"
    R"(SwapWord="N" Mnemonic="valves"/>)";

// `row` with attribute `name` set to `value`, or removed when `value` is null.
inline std::string with_attr(std::string row, const std::string& name, const char* value) {
    const std::string marker = " " + name + "=\"";
    // The marker starts with a blank and ends with =", so "Swap" does not match SwapWord, and only
    // the first match is erased. Example: with_attr(kReadRow, "Swap", "Y") erases ' Swap="N"' and
    // appends ' Swap="Y"' just before the closing />.
    const auto at = row.find(marker);
    if (at != std::string::npos) {
        const auto end = row.find('"', at + marker.size());
        row.erase(at, end + 1 - at);
    }
    if (value) row.insert(row.rfind("/>"), " " + name + "=\"" + value + "\"");
    return row;
}

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Reads a little-endian value; at() range-checks each index. The top byte is widened first
    // because a byte of 0x80 or more, promoted to int and shifted left 24, would overflow int.
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
           (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

inline std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    // Copies n bytes starting at offset at; at + n must not pass the end of b.
    return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty vector.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvel::test
