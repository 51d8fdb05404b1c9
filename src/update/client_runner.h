#pragma once
// The socket loop of the updater and of the read-back: drives a client (an
// update or a pull) with real UDP sockets and the steady clock until it ends
// or `cancel` is set.
#include <atomic>
#include <functional>

#include "update/update_client.h"

namespace quorvel::update {

// Returns the client's succeeded(). Events are passed to `on_event` on the
// calling thread as they happen. A read that ended keeps its socket for a
// while to answer a repeat of its final block (see ClientLinger), past the
// verdict when that read was the last exchange.
bool run_client(DatagramClient& client, const std::atomic<bool>* cancel,
                const std::function<void(const ClientEvent&)>& on_event);

}  // namespace quorvel::update
