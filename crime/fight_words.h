// The words the fight shouts and the sounds it makes. One draw roll(N) picks
// an entry by its 0-based index in the order listed here.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 10> DISMAY_WORDS = {
    "BYE BYE", "OOPS",     "OH NO",  "UH OH",        "WHY ME?",
    "AH MAN",  "NOOOooo!", "MOMMY!", "WHAT'S THIS?", "OH WELL",
};

inline constexpr std::array<std::string_view, 11> BATTLE_CRIES = {
    "EAT LEAD!",         "DIE!",       "SCUMBAG!",
    "SMOKE THIS!",       "SURPRISE!",  "GONNA KILL YOU!",
    "BYE BYE BONEHEAD!", "BANZAI!!!",  "YOU'VE HAD IT!",
    "ROCK'N ROLL!",      "TAKE THAT!",
};

inline constexpr std::array<std::string_view, 9> COP_CRIES = {
    "INTRUDER", "ARREST",     "ELIMINATE", "APPREHEND", "DISMEMBER",
    "PROTECT",  "NUETRALIZE", "DEFEND",    "DETAIN",
};

inline constexpr std::array<std::string_view, 17> IMPACT_SOUNDS = {
    "BOINK", "SPLAT", "POCK", "WHAM",  "THUNK", "BLIP",  "WHOP",  "BOING", "PLINK",
    "PLOP",  "BANG",  "TING", "CLUNK", "TOINK", "WHACK", "THUMP", "BONK",
};

inline constexpr std::array<std::string_view, 11> HURT_CRIES = {
    "OUCH!", "AYE!", "OOF!", "ACH!", "OWE!", "WAA!", "ERRR!", "HUP!", "AHH!", "$%@(#%!", "IEEEE!",
};
