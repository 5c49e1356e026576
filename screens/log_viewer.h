// The log viewer: the caller's notices from ZELMOR.LOG in the tall
// right-hand box, three to a page, oldest first.
#pragma once

// Menu key S. Every notice shown is marked seen on disk at once, so a view
// cut short by a hang-up has marked what it showed. Ends with "End Of Logs",
// a key, and the right-hand panels again.
void show_logs();
