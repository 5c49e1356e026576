// The once-a-day pass: cop fees, releases, the notice purge and the reset of
// the daily fields and statistics.
#pragma once

// Does its work only when last_maintenance_date differs from today.
void run_daily_maintenance();
