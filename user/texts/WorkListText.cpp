/*
 * Builds a task's work list text from three optional fields.
 */
#include "user/texts/WorkListText.h"

namespace kemu {

std::string WorkListText(const std::optional<std::string>& Client, const std::optional<std::string>& Subject,
                         const std::optional<std::string>& Category) {
  std::string Text;
  for (const std::optional<std::string>* Value : {&Client, &Subject, &Category}) {
    if (!*Value || (*Value)->empty() || **Value == "-") continue;
    // The separator goes before every value but the first, so client "A" and category "C" give "A,
    // C".
    if (!Text.empty()) Text += ", ";
    Text += **Value;
  }
  return Text.empty() ? "-, -" : Text;
}

}  // namespace kemu
