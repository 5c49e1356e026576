// The editor's start: the only place that creates the settings file and the
// account file. The menus come later; for now CONFIG prepares the files and
// ends.
#include "data/config_editor.h"

#include "data/account_file.h"
#include "data/config_file.h"
#include "platform/env.h"

namespace {

// True when the editor may go on: the settings are loaded or were created.
bool start_config_editor() {
  if (!config_file_exists()) {
    set_default_config();
    if (!save_config()) return false;
  } else if (!load_config()) {
    return false;  // damaged: never overwritten
  }
  if (!env().files->exists(ACCOUNT_FILE_NAME)) env().files->write_file(ACCOUNT_FILE_NAME, "");
  return true;
}

}  // namespace

void run_config_editor() {
  start_config_editor();
}
