#include "platform/keyboard.h"

namespace platform {

bool Keyboard::Push(std::uint16_t word) {
  const int next = (tail + 1) % kSlots;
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
