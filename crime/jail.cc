// Nobody can be arrested before robberies exist, so the check has nothing to
// do yet.
#include "crime/jail.h"

int jail_check() {
  return 0;
}
