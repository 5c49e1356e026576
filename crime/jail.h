// The jail: a jailed caller pays out of his time or goes back to the BBS.
#pragma once

// Returns 1 when the caller stays in jail and the door run must end.
int jail_check();
