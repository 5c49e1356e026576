// The BBS's drop file, found and read whole at entry; the 34-line file is
// written back at exit with only line 16 (the time adjustment) changed.
// What each format says is read in data/drop_file_formats.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/drop_file_formats.h"

// Reads the drop file, keeping it byte for byte in drop_file_text and its
// first 34 lines in drop_file_lines. True when the file was read; when it
// is missing, or there but unreadable (with the system's reason), the local
// screen says so.
[[nodiscard]] bool read_drop_file();

// Rewrites the drop file with the 34 lines of drop_file_lines. True when the
// new lines reached the file the BBS reads; says nothing (the caller knows
// whether this is the exit). A symlink is followed to its target only as
// the door's own files' are (its owner owns the target, or is root); the
// target is replaced through a temporary file beside it, or rewritten in
// place when its directory is closed to us. A drop file that vanished
// during the run is not recreated.
[[nodiscard]] bool write_drop_file();

// Rewrites the drop file with `content`, as write_drop_file does.
bool drop_file_rewrite(std::string_view content);

// The drop file's name: the path given after RUN, else ZELMOR_DROPFILE when
// set (each node of a multi-node BBS has its own), else drop_file_path
// without trailing blanks.
std::string drop_file_name();
