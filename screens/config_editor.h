// The sysop's configuration editor (the CONFIG command): a full-screen
// editor on the local console for every setting, in four groups, saved only
// when the sysop chooses "Save and Exit".
#pragma once

// Creates a default ZELMOR.CFG and an empty ZLMRUSER.DAT when they are
// missing, then runs the menus until the sysop leaves with S or X. A
// ZELMOR.CFG that is there but cannot be read, or is damaged, is reported
// and left alone, and the editor ends; so does an editor started without
// the sysop's terminal, once the missing files are created. False when
// the settings could not be used or created, or the account file not
// created, or when the sysop gave up after a save that failed; true when
// he saved, or left the menus without trying to.
// REQUIRES: build_config_item_table() has run.
bool run_config_editor();
