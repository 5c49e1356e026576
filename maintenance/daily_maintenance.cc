// Daily maintenance. The pass itself is not built yet; until it is, a day's
// first run changes nothing.
#include "maintenance/daily_maintenance.h"

void run_daily_maintenance() {}
