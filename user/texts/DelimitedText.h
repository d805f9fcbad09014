#pragma once
// A caption list stored as delimited text ("all;open;closed"), split the way
// the stored rows were written for: an item ends at the delimiter and also at
// a blank or control character outside double quotes; double quotes group an
// item (a doubled quote inside stands for one); a delimiter at the very end
// adds an empty item.
// Thread rule: pure function, any thread.
#include <string>
#include <string_view>
#include <vector>

namespace kemu {

std::vector<std::string> SplitDelimited(std::string_view Text, char Delimiter);

}  // namespace kemu
