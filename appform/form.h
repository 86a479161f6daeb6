// The application form: eleven fields edited in turn, and the application file.
#pragma once

#include <array>
#include <cstdint>

#include "common/types.h"

// Entries 1..11 (index 0 unused).
extern std::array<ShortStr<50>, 12> FormValues;
extern std::array<std::uint8_t, 12> FieldMaxLen;
extern std::int16_t FormField;

void InputForm();
void WriteApplication();
