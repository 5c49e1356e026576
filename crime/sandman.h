// The Sandman, the random visitor who drops in between commands and leaves
// one gift or trick: robbery gear, relief from a penalty, a lottery tip, or a
// minute of on-line time taken or given.
#pragma once

// How long his message stands before the prompt comes back over it.
constexpr double SANDMAN_MESSAGE_SECONDS = 4;

// One visit: up to four rolls for a gift, the message on the prompt line,
// and a wait of SANDMAN_MESSAGE_SECONDS that keys do not cut short.
void sandman_visit();

// The main loop's timed chance: once more than the check period has passed
// since `last_check` (monotonic seconds), the check time moves to now and
// the Sandman comes on his chance.
void sandman_check(double& last_check);
