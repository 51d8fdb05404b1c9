// The updater's job-file reader: any text gives a job or an error naming the
// file; a job has at least one operation with a file name; an error stays short
// however long the values in the file are.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "update/update_job.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = "/jobs/Ethernet_Update.xml";
    auto job = update::parse_update_job(text, file);
    if (!job) {
        const std::string& m = job.error().message;
        if (m.rfind(file.string() + ": ", 0) != 0) fuzz::broken("a job-file error does not name the file");
        if (m.size() > 400) fuzz::broken("a job-file error quotes a value whole");
        return 0;
    }
    if (job->operations.empty()) fuzz::broken("a job without operations was accepted");
    if (job->ip_address.empty()) fuzz::broken("a job without a device was accepted");
    for (const auto& op : job->operations) {
        if (op.file_name.empty() || op.file_name.is_relative()) fuzz::broken("an operation's file is not placed");
        if (job->device_of(op).empty()) fuzz::broken("an operation without a device");
    }
    return 0;
}
