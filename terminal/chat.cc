// The sysop chat is not open yet: F1 only makes the key wait return an empty
// key, which no menu letter matches.
#include "terminal/chat.h"

void sysop_chat() {}
