#pragma once
// The user program's product texts, shown by its login and about boxes.
#include <string>

namespace kemu {

struct TProductTexts {
  std::string AppName = "KEMU";
  // The version text ends in a blank, as the program's start message has it.
  std::string FullNameAndVersion = "Plain Task Register V1.10.12 ";
  std::string Copyright = "Tessik Works";
  std::string IconCredit = "Icons: the standard icons of the Qt toolkit";
};

}  // namespace kemu
