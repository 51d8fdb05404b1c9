#pragma once
// The updater's reading of the job file (Ethernet_Update.xml): every element
// turned into the value the protocol uses, and the files it names loaded.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/gateway_ports.h"
#include "common/result.h"
#include "update/update_wire.h"

namespace quorvel::update {

struct JobOperation {
    bool protection_enabled = true;  // empty means yes
    bool go_to_boot_before = false;
    bool go_to_app_before = false;
    std::string ip_address;  // empty: the job's device
    std::uint16_t port = gateway::kBootPort;
    std::uint16_t port_sec = gateway::kSecondaryBootPort;
    bool erase_memory = false;
    std::filesystem::path file_name;
    std::uint32_t start_address = 0;
    std::uint8_t memory_type = 0;
    std::uint8_t bank_type = 0;
    bool read_back = false;
    bool write_css = false;
    std::uint32_t address_css = 0;
    std::uint8_t command_css = 0;
    bool write_internal_data = false;
    std::uint32_t wid_address = 0;
    std::uint8_t wid_command = 0;
    Bytes wid_data;
    bool go_to_app_after = false;
};

struct UpdateJob {
    std::string version;
    std::string title;
    std::string ip_address;
    std::uint16_t application_port = gateway::kApplicationPort;
    std::uint16_t boot_port = gateway::kBootPort;
    std::uint16_t boot_port_sec = gateway::kSecondaryBootPort;
    std::uint32_t address_protection = 0;
    std::vector<std::uint32_t> protections;
    std::vector<JobOperation> operations;

    const std::string& device_of(const JobOperation& op) const {
        return op.ip_address.empty() ? ip_address : op.ip_address;
    }
};

// A device address as every part reads it: a dotted IPv4 address of one
// device (not 0.0.0.0/8, multicast, reserved or broadcast), leading zeros
// decimal. Gives the address as the device's answers name it
// ("192.168.02.205" gives "192.168.2.205"), or why it is refused.
Result<std::string> read_device_address(std::string_view text);

// Parses the job file. An error names the file and the missing or bad element
// (with the operation's number). Relative file names count from the job's folder.
Result<UpdateJob> read_update_job(const std::filesystem::path& job_file);
Result<UpdateJob> parse_update_job(const std::string& text, const std::filesystem::path& job_file);

// Loads the file of every operation (a file named twice is read once); an
// error names the first missing or unreadable one, or one larger than its
// region. Then refuses a job that would overwrite what it has written: a
// write, CSS byte or internal data that lies on an earlier change of the
// same device's memory (its own image included). Nothing is sent before.
Result<std::vector<Bytes>> load_operation_files(const UpdateJob& job);

// A small firmware file for the simulator and the tests: a recognisable
// header and a deterministic pattern of `size` bytes in all.
Bytes sample_firmware(std::size_t size);

}  // namespace quorvel::update
