// The Sandman, the random visitor who hands out gear, relief, minutes and
// lottery tips after a command.
#pragma once

void sandman_visit();
