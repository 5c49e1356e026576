// get_choice: the key loop of every one-key question.
#include "terminal/key_choice.h"

#include <cctype>
#include <string>

#include "terminal/input.h"

std::optional<char> get_choice(std::string_view letters) {
  for (;;) {
    bool timed_out = false;
    const std::string key = get_key(&timed_out);
    if (timed_out) return std::nullopt;
    // A sysop chat ends get_key with an empty key, so key[0] must not be read.
    if (key.empty()) continue;
    // A byte above 127 may be a negative char, which toupper cannot take.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (letters.find(letter) != std::string_view::npos) return letter;
  }
}
