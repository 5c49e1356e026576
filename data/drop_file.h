// The BBS's drop file, found and read whole at entry; the 34-line file is
// written back at exit with only line 16 (the time adjustment) changed.
// What each format says is read in data/drop_file_formats.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/drop_file_formats.h"

constexpr int DROP_FILE_DIRECTION_READ = 0;
constexpr int DROP_FILE_DIRECTION_WRITE = 1;

// Reads (direction 0) or rewrites (direction 1) the drop file. Reading keeps
// the file byte for byte in drop_file_text and its first 34 lines in
// drop_file_lines; rewriting writes those 34 lines.
//
// Reading returns true when the file was read; when it is missing, or there
// but unreadable (with the system's reason), the local screen says so.
//
// Rewriting returns true when the new lines reached the file the BBS reads,
// and says nothing (the caller knows whether this is the exit). A symlink is
// followed to its target only as the door's own files' are (its owner owns
// the target, or is root); the target is replaced through a temporary file
// beside it, or rewritten in place when its directory is closed to us. A
// drop file that vanished during the run is not recreated.
bool drop_file_io(int direction);

// Rewrites the drop file with `content`, as drop_file_io (1) does.
bool drop_file_rewrite(std::string_view content);

// The drop file's name: the path given after RUN, else ZELMOR_DROPFILE when
// set (each node of a multi-node BBS has its own), else drop_file_path
// without trailing blanks.
std::string drop_file_name();
