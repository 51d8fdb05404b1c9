/*
 * Reads a device's configuration and hands the result back to the window.
 * read_device_configuration checks the address, drives a PullClient through run_client and copies
 * both banks out only when the read succeeded. DeviceRead::start runs `reader` on a new QThread.
 * The result is queued back to the object's own thread, where the thread is joined and released
 * before finished is emitted, so running() is false by the time a slot sees the result. The
 * destructor sets the cancel flag and waits for the thread.
 */
#include "update/device_read.h"

#include "common/text.h"
#include "update/client_runner.h"
#include "update/pull_client.h"

namespace quorvel {

DeviceReadResult read_device_configuration(const std::string& address, const std::atomic<bool>& cancel) {
    DeviceReadResult r;
    const auto a = parse_dotted_ipv4(address);
    if (!a || !update::unicast_ipv4(*a)) {
        r.verdict = "Read FAILED: " + quote_value(address) + " is not the address of one device.";
        return r;
    }
    update::PullTarget target;
    target.host = std::to_string((*a)[0]) + "." + std::to_string((*a)[1]) + "." + std::to_string((*a)[2]) +
                  "." + std::to_string((*a)[3]);
    update::PullClient client(target);
    r.ok = update::run_client(client, &cancel, {});
    r.verdict = client.verdict();
    if (r.ok) {
        r.bank1 = client.bank1();
        r.bank2 = client.bank2();
    }
    return r;
}

DeviceRead::DeviceRead(QObject* parent) : QObject(parent), reader(read_device_configuration) {
    qRegisterMetaType<DeviceReadResult>();
}

DeviceRead::~DeviceRead() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
    }
}

bool DeviceRead::start(const std::string& address) {
    if (thread_) return false;
    cancel_ = false;
    // Copied so the thread keeps the reader it started with, even if `reader` is replaced while
    // the read runs.
    auto read = reader;
    thread_ = QThread::create([this, read, address] {
        DeviceReadResult r = read(address, cancel_);
        // Back on the owner's thread: the result and the end of the thread.
        QMetaObject::invokeMethod(
            this,
            [this, r = std::move(r)] {
                if (thread_) {
                    thread_->wait();
                    thread_->deleteLater();
                    thread_ = nullptr;
                }
                emit finished(r);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

}  // namespace quorvel
