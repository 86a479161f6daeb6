// The closed curve along which the 320x200 window glides over the canvas.
#pragma once

#include <array>
#include <cstdint>

struct PathPoint {
  std::int16_t x;
  std::int16_t y;
};

extern std::array<PathPoint, 361> pathTable;
extern std::int16_t pathIndex;
extern std::uint16_t displayStart;

void BuildPath();
void StepPath();
