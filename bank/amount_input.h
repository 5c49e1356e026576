// The one question every bank operation that moves minutes asks: "how much?".
// The amount is typed on the prompt line and taken only in its plain decimal
// form, so that what the caller sees is exactly what gets booked.
#pragma once

#include <optional>
#include <string_view>

// Shows "<verb> How Much [<maximum> minutes max]? " in bright cyan on the
// prompt line and reads the answer in bright white, in a field as wide as the
// maximum has digits (its sign not counted), at least one character long.
// Returns the amount when the text is exactly its own decimal form and the
// amount lies between 0 and the maximum; otherwise nothing, and the caller
// shows its refusal.
std::optional<int> ask_amount(std::string_view verb, int maximum);
