#include "appform/form.h"

#include "appform/lineedit.h"
#include "appform/main.h"
#include "platform/api.h"

std::array<ShortStr<50>, 12> FormValues{};
std::array<std::uint8_t, 12> FieldMaxLen{};
std::int16_t FormField = 0;

namespace {

// Each label is the field's name left-aligned in 14 characters, a colon and a blank: every
// answer begins at character 17 of its line.
constexpr std::string_view kLabels[9] = {
    "",
    "Alias         : ",
    "Abbrev        : ",
    "First Real    : ",
    "Voice num     : ",
    "Age           : ",
    "Board         : ",
    "Data phone    : ",
    "Years BBSing  : ",
};
constexpr std::string_view kArtistLabels[3] = {"Years Drawing : ", "Style of art  : ", "style [2]     : "};
constexpr std::string_view kCoderLabels[3] = {"Years Coding  : ", "Languages [1] : ", "Languages [2] : "};

constexpr bool AllSixteen() {
  for (int i = 1; i < 9; ++i) {
    if (kLabels[i].size() != 16) return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (kArtistLabels[i].size() != 16 || kCoderLabels[i].size() != 16) return false;
  }
  return true;
}
static_assert(AllSixteen(), "every label is 16 characters");

void WriteLabelled(std::string_view label, const ShortStr<50>& answer) {
  ShortStr<255> line(label);
  for (std::size_t i = 0; i < answer.Length(); ++i) line.Append(answer.At(i));
  WriteTextLine(line.View());
}

}  // namespace

void InputForm() {
  for (FormField = 1; FormField <= 11; ++FormField) {
    const int row = FormField <= 7 ? FormField + 9 : FormField + 11;
    ConMoveTo(53, row);
    FormValues[FormField] = EditLine(FieldMaxLen[FormField]);
  }
  HideCursor();
}

// The name is the alias and ".APP" as typed; the DOS layer keeps it one file name in the
// current directory.
void WriteApplication() {
  ShortStr<255> name(FormValues[1].View());
  for (char c : std::string_view(".APP")) name.Append(static_cast<std::uint8_t>(c));
  CreateTextFile(name.View());
  for (int i = 1; i <= 8; ++i) WriteLabelled(kLabels[i], FormValues[i]);
  WriteTextLine({});
  const auto& tail = MenuChoice == 1 ? kArtistLabels : kCoderLabels;
  for (int i = 0; i < 3; ++i) WriteLabelled(tail[i], FormValues[9 + i]);
  CloseTextFile();
}
