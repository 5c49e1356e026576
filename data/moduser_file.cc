// Writing MODUSER.DAT; see moduser_file.h.
#include "data/moduser_file.h"

#include "data/file_policies.h"
#include "platform/env.h"

namespace {

constexpr int MODUSER_BANK_LINE = 9;

}  // namespace

std::string moduser_path(const std::string& drop_file) {
  const size_t slash = drop_file.find_last_of('/');
  if (slash == std::string::npos) return "MODUSER.DAT";
  return drop_file.substr(0, slash + 1) + "MODUSER.DAT";
}

std::string moduser_content(int32_t minutes) {
  return std::string(MODUSER_BANK_LINE - 1, '\n') + std::to_string(minutes) + "\n";
}

bool moduser_write(const std::string& drop_file, int32_t minutes) {
  // The host deletes the file before the door starts, so it is made new in
  // the BBS's directory, under the link rule of every file the door writes.
  return replace_file(*env().files, moduser_path(drop_file), moduser_content(minutes));
}
