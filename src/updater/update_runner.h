#pragma once
// The updater's socket loop: drives an UpdateClient with real UDP sockets and
// the steady clock until the job ends or `cancel` is set.
#include <atomic>
#include <functional>

#include "update/update_client.h"

namespace quorvel::update {

// Returns true when every operation was written and verified. Events are
// passed to `on_event` on the calling thread as they happen.
bool run_update(UpdateClient& client, const std::atomic<bool>* cancel,
                const std::function<void(const ClientEvent&)>& on_event);

}  // namespace quorvel::update
