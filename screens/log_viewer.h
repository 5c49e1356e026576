// The log viewer: the caller's notices from ZELMOR.LOG in the tall
// right-hand box, three to a page, oldest first.
#pragma once

// Menu key S. Every notice shown is marked seen in the file at once, and
// the marks are flushed to disk before each key wait, so a view cut short by
// a hang-up or a kill has marked what it showed (only a crash of the whole
// system may lose the marks of the page on screen). Reads the log forward
// once. Ends with "End Of Logs", a key, and the right-hand panels again.
void show_logs();
