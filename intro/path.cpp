#include "intro/path.h"

#include <cmath>
#include <numbers>

std::array<PathPoint, 361> pathTable{};
std::int16_t pathIndex = 0;
std::uint16_t displayStart = 0;

// x follows a sine of 4 degrees a step, y a cosine of 3 degrees a step: a 4:3 figure that
// closes on itself at point 360. Rounding is to the nearest integer, halves away from zero.
void BuildPath() {
  for (int a = 0; a <= 360; ++a) {
    const double x = static_cast<double>(std::lround(-std::sin(static_cast<double>(2 * a) * std::numbers::pi / 90) * 40)) - 120;
    const double y = static_cast<double>(std::lround(std::cos(static_cast<double>(3 * a) * std::numbers::pi / 180) * 90)) + 100;
    pathTable[a] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  }
  pathIndex = 0;
}

void StepPath() {
  const PathPoint p = pathTable[pathIndex];
  displayStart = static_cast<std::uint16_t>(p.y * 160 + p.x);
  ++pathIndex;
  if (pathIndex > 360) pathIndex = 0;
}
