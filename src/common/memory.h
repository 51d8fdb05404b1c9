#pragma once
// Memory hints for short-lived programs.
#include <cstddef>

namespace quorvel {

// Faults in about `bytes` of fresh heap in one call, for a program about to
// fill that much: page by page, the faults cost twice as much. It pays only
// where freed memory stays with the program (quorvel-cli sets its allocator
// so); elsewhere, and where the system has no such call, it does nothing.
void prefault_heap(std::size_t bytes);

}  // namespace quorvel
