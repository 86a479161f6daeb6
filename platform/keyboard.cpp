/*
 * Keeps the break codes still owed, keyed by due retrace and code, and the BIOS type-ahead ring,
 * which leaves one slot empty so a full ring can be told from an empty one.
 */
#include "platform/keyboard.h"

namespace platform {

void PendingBreaks::Add(std::uint64_t due, std::uint8_t code) { entries_[{due, code}] = order_++; }

void PendingBreaks::Cancel(std::uint8_t code) { staleBefore_[code] = order_; }

std::optional<std::uint8_t> PendingBreaks::TakeDue(std::uint64_t now) {
  std::optional<std::uint8_t> shown;
  std::uint64_t latest = 0;
  auto it = entries_.begin();
  for (; it != entries_.end() && it->first.first <= now; ++it) {
    const std::uint8_t code = it->first.second;
    const std::uint64_t order = it->second;
    // An entry counts only if it was added after its code's last Cancel. For example, Add gives
    // order 0, then Cancel sets the limit to 1, so that entry is skipped. Among the entries that
    // count, the latest press wins.
    if (order >= staleBefore_[code] && (!shown || order > latest)) {
      shown = code;
      latest = order;
    }
  }
  entries_.erase(entries_.begin(), it);
  return shown;
}

bool Keyboard::Push(std::uint16_t word) {
  const int next = (tail + 1) % kSlots;
  // With 16 slots, tail reaching head would look empty, so the 16th key is refused.
  if (next == head) return false;
  ring[tail] = word;
  tail = next;
  return true;
}

std::uint16_t Keyboard::Pop() {
  const std::uint16_t w = ring[head];
  head = (head + 1) % kSlots;
  return w;
}

}  // namespace platform
