// Ending the program from anywhere. The exit path throws ProgramEnd after it
// has saved everything; main (or a test) catches it, so destructors restore
// the terminals on the way out and no cleanup is scattered through the code.
#pragma once

struct ProgramEnd {
  int status = 0;
};

[[noreturn]] inline void end_program(int status = 0) {
  throw ProgramEnd{status};
}
