/*
 * Joins text and CR LF first, so the console gets one write.
 */
#include "platform/print_local.h"

#include <string>

#include "platform/env.h"

void print_local(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  env().console->write(line);
}
