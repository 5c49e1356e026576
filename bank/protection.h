// Protection against robbers, bought from the account balance one unit per
// key press: time cops are hired (menu key H) and released for a resale
// credit (menu key T), booby traps are bought (menu key P) and never resold.
// The daily cop fee is charged by the daily maintenance, not here.
#pragma once

// One more time cop for "Time Cop Cost", unless the caller already has
// "Maximum Time Cops per User" or cannot pay; the limit is told first.
void hire_time_cop();

// One time cop fewer for "Time Cop Resale Value" (but never more than "Time
// Cop Cost"), the credit stopped at "Maximum Account Balance"; refused when
// the caller has none.
void terminate_time_cop();

// One more booby trap for "Booby Trap Cost", unless the caller already has
// "Maximum Booby Traps per User" or cannot pay; the limit is told first.
void buy_booby_trap();
