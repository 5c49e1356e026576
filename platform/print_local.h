// The console's own write: text for the sysop alone, never for the caller.
// Files and start-up checks report through it, so it stands on the platform
// edge beneath them rather than with the caller's output.
#pragma once

#include <string_view>

// The text and a line end on the local screen only.
void print_local(std::string_view text);
