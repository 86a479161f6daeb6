#include "appform/form.h"

#include "appform/lineedit.h"
#include "platform/api.h"

std::array<ShortStr<50>, 12> FormValues{};
std::array<std::uint8_t, 12> FieldMaxLen{};
std::int16_t FormField = 0;

// The walk over the eleven fields and the file arrive with the form's own work; until then
// the form ends at once with every answer empty.
void InputForm() {
  for (FormField = 1; FormField <= 11; ++FormField) FormValues[FormField].Clear();
  HideCursor();
}

void WriteApplication() {}
