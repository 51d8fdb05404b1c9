#pragma once
// Reading a device's configuration without blocking the window: the read
// runs on a thread of its own and its end comes back as a queued signal.
// Closing the owner cancels the read and waits for the thread.
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "update/update_wire.h"

namespace quorvel {

struct DeviceReadResult {
    bool ok = false;
    std::string verdict;  // the reader's own words, success or failure
    update::Bytes bank1, bank2;
};

class DeviceRead : public QObject {
    Q_OBJECT
public:
    explicit DeviceRead(QObject* parent = nullptr);
    ~DeviceRead() override;

    // Starts reading the device at `address` (dotted IPv4, one device); false
    // while a read is under way.
    bool start(const std::string& address);
    bool running() const { return thread_ != nullptr; }
    void cancel() { cancel_ = true; }

    // How a device is read: the update protocol by default; tests put a
    // simulator's address or a function of their own here.
    std::function<DeviceReadResult(const std::string& address, const std::atomic<bool>& cancel)> reader;

signals:
    void finished(const quorvel::DeviceReadResult& result);

private:
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
};

// The update protocol's read of a device (the default reader).
DeviceReadResult read_device_configuration(const std::string& address, const std::atomic<bool>& cancel);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::DeviceReadResult)
