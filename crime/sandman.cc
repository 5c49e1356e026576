// The visitor has not moved in yet: his chance is drawn, but he shows nothing.
#include "crime/sandman.h"

void sandman_visit() {}
