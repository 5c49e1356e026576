// The sysop's configuration editor (the CONFIG command) on the local screen.
#pragma once

// Creates a default ZELMOR.CFG and an empty ZLMRUSER.DAT when they are
// missing, then edits the settings. A damaged ZELMOR.CFG is left alone.
void run_config_editor();
