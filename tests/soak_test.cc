// Soak: thousands of door runs in-process over one shared door directory,
// each a seeded random caller answering whatever the door shows, with the
// books checked after every command. The minutes in all balances plus the
// jackpot plus the caller's time on this call (together "the books") may
// move only by what the command's own rules move: purchases and resales,
// fees, thefts, lottery payouts, minutes cut off at the balance cap or at
// the jackpot's limits, the jail fee and the Sandman's minute. Every other
// field keeps its place in 16 bits, and every run leaves whole files behind.
// Between the files and the first prompt only the jackpot's floor and, on a
// new day, the maintenance's cop fees move minutes. Accounts are compared
// one by one, not only in total, and each command's own figures are
// checked: a deposit or withdrawal moves exactly the amount typed, within
// the day's limit and the cap. The soak counts the commands it checked and
// fails when one the random caller reaches was checked too rarely, so that
// a prompt the caller no longer recognises cannot make it check nothing.
//
// ZELMOR_SOAK_RUNS sets the number of runs (10,000 by default; the
// sanitizer build runs fewer, see scripts/sanitize.sh). A failure prints
// the seed of its run; ZELMOR_SOAK_SEED=<seed> stops the soak after that
// run, so the failing run is the last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"

namespace {

constexpr const char* DROP = "DROP.DAT";
constexpr const char* MARKER = "ZELMORIN.USE";
constexpr int ACCOUNTS = 36;
constexpr int NEW_CALLERS = 6;
constexpr uint32_t BASE_SEED = 20261222;
// The least number of times each command must be checked in a thousand
// runs; about a third of what the seeded caller reaches.
const std::map<char, int> MIN_CHECKED_PER_THOUSAND_RUNS = {
    {'D', 320}, {'W', 280}, {'X', 160}, {'H', 260}, {'T', 260}, {'P', 260}, {'R', 75}, {'B', 170}};

int soak_runs() {
  const char* runs = std::getenv("ZELMOR_SOAK_RUNS");
  return runs && *runs ? std::atoi(runs) : 10000;
}

std::string account_name(int n) {
  return n <= ACCOUNTS ? "CALLER " + std::to_string(n) : "NEWCOMER " + std::to_string(n);
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The rule of a credit: the cap stops what the credit adds, and never cuts
// a balance that already stood above it.
int credited(int before, int amount, int cap) {
  int after = before + amount;
  if (after > cap) after = before > cap ? before : cap;
  return after - before;
}

// The books as the door holds them: every account (the caller's from slot 1,
// the rest from the file), the jackpot and the caller's time.
struct Books {
  std::vector<UserRecord> accounts;  // index = record number - 1
  int jackpot = 0;
  int64_t time_budget = 0;
  Table<int16_t, CONFIG_VALUE_COUNT> config;
  Table<JailCell, 3> jail;

  int64_t seconds() const {
    int64_t total = time_budget + 60LL * jackpot;
    for (const UserRecord& a : accounts) total += 60LL * a.balance;
    return total;
  }
};

Books books_now(MemFileSystem& files) {
  Books books;
  const std::string& file = files.files[ACCOUNT_FILE_NAME];
  for (int n = 1; n <= config_value(CV_ACCOUNT_COUNT); ++n) {
    const size_t offset = static_cast<size_t>(n - 1) * ACCOUNT_RECORD_SIZE;
    books.accounts.push_back(decode_user_record(
        offset < file.size() ? std::string_view(file).substr(offset, ACCOUNT_RECORD_SIZE) : ""));
  }
  const UserSlot& caller = user_slot(1);
  if (caller.record_number >= 1 && caller.record_number <= static_cast<int>(books.accounts.size()))
    books.accounts[static_cast<size_t>(caller.record_number - 1)] = caller;
  books.jackpot = config_value(CV_CURRENT_JACKPOT);
  books.time_budget = game.run.time_budget;
  books.config = game.config_values;
  books.jail = game.jail_cells;
  return books;
}

// What the caller typed for one command.
struct Command {
  char key = 0;
  int amount = -1;   // the amount typed, when it was a plain number
  int maximum = 0;   // the most the question offered
  std::string name;  // the receiver's name as typed
};

// The door's output with escape sequences removed.
std::string plain_text(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 27) {
      out += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    }
  }
  return out;
}

enum class Prompt { menu, amount, name, yes_no, specific_or_random, pick, other };

// Which question the door asked last in `text`.
Prompt last_prompt(const std::string& text) {
  const std::pair<const char*, Prompt> markers[] = {
      {"Select Command [", Prompt::menu},         {"How Much [", Prompt::amount},
      {"[Full or Partial Name]? ", Prompt::name}, {"[Y/N]", Prompt::yes_no},
      {"[S/R]?", Prompt::specific_or_random},     {"Enter Your 4 Digit Number", Prompt::pick}};
  Prompt prompt = Prompt::other;
  size_t best = 0;
  bool any = false;
  for (const auto& [marker, kind] : markers) {
    const size_t at = text.rfind(marker);
    if (at != std::string::npos && (!any || at > best)) {
      best = at;
      prompt = kind;
      any = true;
    }
  }
  return prompt;
}

// The largest amount offered in "How Much [n minutes max]? ".
int offered_maximum(const std::string& text) {
  const size_t at = text.rfind("How Much [");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 10);
}

// One door run of a seeded random caller.
class SoakRun {
 public:
  // `entry` holds the books as the run finds them on disk; `new_day` that
  // the day's maintenance is due.
  SoakRun(uint32_t seed, FakeEnv& env, int known_accounts, Books entry, bool new_day,
          std::map<char, int>& checked)
      : rng_(seed),
        env_(env),
        checked_(checked),
        known_accounts_(known_accounts),
        entry_(std::move(entry)),
        new_day_(new_day) {
    commands_left_ = pick(1, 25);
    env_.clock.before_wait = [this](double seconds) { on_wait(seconds); };
  }
  ~SoakRun() { env_.clock.before_wait = nullptr; }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // After the run: the last command's books, then that the files hold what
  // the door held.
  void finish() {
    // Keys still unread when the run ended (thrown out for idling, out of
    // time, hung up) may be the command's own: whether it ran is not known.
    may_not_have_run_ = !env_.line.idle();
    if (started_) check_command(books_now(env_.files));
  }
  int waits() const { return waits_; }

 private:
  // `seconds` tells a pause (a few seconds, ended by any key, which would
  // then be taken as the next command) from a wait for an answer.
  void on_wait(double seconds) {
    if (++waits_ > 5000 || ended_ || !env_.line.idle() || seconds <= 5) return;
    const std::string& sent = env_.line.sent;
    const bool fresh = sent.size() > answered_at_;
    if (fresh) prompt_ = last_prompt(plain_text(std::string_view(sent).substr(answered_at_)));
    answered_at_ = sent.size();
    if (prompt_ == Prompt::menu && fresh) {
      const Books now = books_now(env_.files);
      if (started_) {
        check_command(now);
      } else {
        check_entry(now);
      }
      started_ = true;
      before_ = now;
    }
    answer(plain_text(std::string_view(sent).substr(sent.size() > 400 ? sent.size() - 400 : 0)));
  }

  // Types one key after another, as a caller does: the line editor drops
  // what arrives while it handles the key before.
  void type(const std::string& keys) {
    // Mostly quick, now and then a pause long enough to be thrown out.
    double at = chance(1) ? 125 : pick(0, 30) / 10.0;
    for (char key : keys) {
      env_.line.arrive(std::string(1, key), at);
      at += 0.1 + pick(0, 5) / 10.0;
    }
  }

  void answer(const std::string& screen) {
    switch (prompt_) {
      case Prompt::menu:
        return choose_command();
      case Prompt::amount:
        return type_amount(offered_maximum(screen));
      case Prompt::name:
        return type_name();
      case Prompt::yes_no:
        return type(chance(80) ? (chance(50) ? "Y" : "y") : (chance(50) ? "N" : "x"));
      case Prompt::specific_or_random:
        return type(chance(50) ? "S" : chance(90) ? "r" : "x");
      case Prompt::pick:
        return type(std::to_string(pick(chance(90) ? 1000 : 0, 9999)) + "\r");
      case Prompt::other:
        return type(chance(70) ? "\r" : std::string(1, static_cast<char>(pick(32, 126))));
    }
  }

  void choose_command() {
    command_ = Command{};
    command_at_ = env_.line.sent.size();
    if (--commands_left_ < 0) {
      ended_ = true;
      if (chance(3)) {
        env_.line.drop_carrier(pick(0, 5));
      } else {
        type("Q");
      }
      return;
    }
    static constexpr char KEYS[] = "DDDWWWXXXHHTTPPRRBBVJSLC?Z ";
    command_.key = KEYS[pick(0, static_cast<int>(sizeof KEYS) - 2)];
    type(std::string(1, chance(20) ? static_cast<char>(command_.key | 0x20) : command_.key));
  }

  void type_amount(int maximum) {
    const int kind = pick(1, 10);
    std::string text;
    if (kind <= 6 && maximum > 0) {
      text = std::to_string(pick(0, maximum));
    } else if (kind == 7) {
      text = "0";
    } else if (kind == 8) {
      text = "-" + std::to_string(pick(1, 9));
    } else if (kind == 9) {
      text = "0" + std::to_string(pick(1, 9));
    } else {
      text = std::to_string(maximum + pick(1, 50));
    }
    // The field takes as many characters as the maximum has digits.
    const size_t width = std::to_string(std::abs(maximum)).size();
    const std::string kept = text.substr(0, width);
    const bool plain = kept == "0" || (kept[0] >= '1' && kept[0] <= '9' &&
                                       kept.find_first_not_of("0123456789") == std::string::npos);
    command_.amount = plain ? std::atoi(kept.c_str()) : -1;
    command_.maximum = maximum;
    type(text + "\r");
  }

  void type_name() {
    const int n = pick(1, known_accounts_);
    std::string name = account_name(n);
    name = name.substr(0, static_cast<size_t>(pick(3, static_cast<int>(name.size()))));
    if (chance(30))
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    command_.name = name;
    type(name + "\r");
  }

  // From the files to the first prompt only the jackpot's floor and the
  // day's maintenance move minutes: each account pays its cops' fee, less the fees of the cops it
  // lets go, and lets go no more than it holds nor more than it must.
  void check_entry(const Books& now) const {
    SCOPED_TRACE(new_day_ ? "the day's maintenance" : "the entry");
    ASSERT_GE(now.accounts.size(), entry_.accounts.size());
    EXPECT_EQ(now.jackpot, std::max(entry_.jackpot, int{entry_.config(CV_MIN_JACKPOT)}))
        << "the jackpot moved before the first command, other than to its floor";
    // A caller let out of jail at entry pays with the call's time, not here.
    const int fee = new_day_ ? entry_.config(CV_TIME_COP_DAILY_FEE) : 0;
    for (size_t i = 0; i < entry_.accounts.size(); ++i) {
      const UserRecord& was = entry_.accounts[i];
      const UserRecord& is = now.accounts[i];
      const int released = was.time_cops - is.time_cops;
      EXPECT_GE(released, 0) << "account " << i + 1 << " gained cops";
      EXPECT_LE(released, fee == 0 ? 0 : std::max<int>(was.time_cops, 0)) << "account " << i + 1;
      const int charged = fee * (was.time_cops - released);
      EXPECT_EQ(is.balance, std::max(INT16_MIN, was.balance - charged))
          << "account " << i + 1 << " with " << was.time_cops << " cops";
      if (released > 0) {
        EXPECT_LT(is.balance - fee, 0) << "account " << i + 1 << " let go a cop it could pay";
      }
      EXPECT_EQ(is.booby_traps, was.booby_traps) << "account " << i + 1;
    }
  }

  // The books after the command against the books before it.
  void check_command(const Books& after) {
    const Books& before = before_;
    const int caller = user_slot(1).record_number;
    SCOPED_TRACE(std::string("command ") + command_.key + " amount " +
                 std::to_string(command_.amount) + " name '" + command_.name + "'");
    ASSERT_GE(caller, 1);
    ASSERT_GE(after.accounts.size(), before.accounts.size());
    const auto& was = before.accounts[static_cast<size_t>(caller - 1)];
    const auto& is = after.accounts[static_cast<size_t>(caller - 1)];
    const int cap = before.config(CV_MAX_ACCOUNT_BALANCE);
    int64_t moved = 0;  // minutes the rules let into (+) or out of (-) the books
    const std::string text = plain_text(std::string_view(env_.line.sent).substr(command_at_));
    std::map<int, UserRecord> may_change = {{caller, is}};
    switch (upper(std::string(1, command_.key))[0]) {
      case 'D': {
        const int deposited = is.balance - was.balance;
        EXPECT_GE(deposited, 0) << "a deposit took minutes from the account";
        EXPECT_LE(60 * deposited, before.time_budget) << "deposited more than the call's time";
        if (deposited > 0) {
          EXPECT_LE(is.balance, cap) << "a deposit over the cap";
        }
        if (command_.amount >= 0 && !may_not_have_run_) {
          EXPECT_EQ(deposited, command_.amount <= command_.maximum ? command_.amount : 0)
              << "a deposit moves the amount typed, " << command_.maximum << " at most";
          ++checked_['D'];
        }
        break;
      }
      case 'W': {
        const int withdrawn = was.balance - is.balance;
        EXPECT_GE(withdrawn, 0) << "a withdrawal put minutes into the account";
        EXPECT_EQ(is.withdrawn_today - was.withdrawn_today, withdrawn)
            << "the day's withdrawals count every minute withdrawn";
        if (withdrawn > 0) {
          EXPECT_LE(is.withdrawn_today, max_daily_withdrawal()) << "over the day's limit";
          EXPECT_GE(is.balance, 0) << "withdrawn below an empty account";
        }
        if (command_.amount >= 0 && !may_not_have_run_) {
          EXPECT_EQ(withdrawn, command_.amount <= command_.maximum ? command_.amount : 0)
              << "a withdrawal moves the amount typed, " << command_.maximum << " at most";
          ++checked_['W'];
        }
        break;
      }
      case 'H':
        if (is.time_cops == was.time_cops + 1) {
          moved = -before.config(CV_TIME_COP_COST);
          EXPECT_EQ(is.balance, was.balance + moved) << "a cop costs his price";
        }
        if (!may_not_have_run_) {
          EXPECT_EQ(is.time_cops - was.time_cops,
                    was.time_cops < before.config(CV_MAX_TIME_COPS) &&
                        was.balance >= before.config(CV_TIME_COP_COST));
          ++checked_['H'];
        }
        break;
      case 'T':
        if (is.time_cops == was.time_cops - 1) {
          moved = credited(was.balance, before.config(CV_TIME_COP_RESALE_VALUE), cap);
          EXPECT_EQ(is.balance, was.balance + moved) << "a cop sold back pays his resale value";
        }
        if (!may_not_have_run_) {
          EXPECT_EQ(was.time_cops - is.time_cops, was.time_cops > 0);
          ++checked_['T'];
        }
        break;
      case 'P':
        if (is.booby_traps == was.booby_traps + 1) {
          moved = -before.config(CV_BOOBY_TRAP_COST);
          EXPECT_EQ(is.balance, was.balance + moved) << "a trap costs its price";
        }
        if (!may_not_have_run_) {
          EXPECT_EQ(is.booby_traps - was.booby_traps,
                    was.booby_traps < before.config(CV_MAX_BOOBY_TRAPS) &&
                        was.balance >= before.config(CV_BOOBY_TRAP_COST));
          ++checked_['P'];
        }
        break;
      case 'X': {
        const int paid = was.balance - is.balance;
        if (paid != 0) {
          EXPECT_EQ(paid, command_.amount) << "the caller pays what he typed";
          const int receiver = first_match(before, command_.name);
          ASSERT_GT(receiver, 0) << "a transfer needs a receiver";
          ASSERT_NE(receiver, caller);
          const int gained =
              credited(before.accounts[static_cast<size_t>(receiver - 1)].balance, paid, cap);
          moved = gained - paid;  // what the cap cut off at the receiver
          may_change[receiver] = after.accounts[static_cast<size_t>(receiver - 1)];
          EXPECT_EQ(after.accounts[static_cast<size_t>(receiver - 1)].balance,
                    before.accounts[static_cast<size_t>(receiver - 1)].balance + gained)
              << "the receiver gets what the caller paid, up to the cap";
          ++checked_['X'];
        }
        break;
      }
      case 'R':
        moved = robbery_moves(before, after, caller, text, may_change);
        if (after.config(CV_TOTAL_CRIMES_TODAY) != before.config(CV_TOTAL_CRIMES_TODAY))
          ++checked_['R'];
        break;
      case 'B':
        moved = lottery_moves(before, after, caller, text);
        if (text.rfind("My Number: ") != std::string::npos) ++checked_['B'];
        break;
      default:
        break;
    }
    // The jail fee and the Sandman come after the command's own rule.
    const int64_t seconds = 60 * moved + jail_fee_seconds(before, text);
    EXPECT_EQ(after.seconds() - before.seconds(),
              seconds + sandman_seconds(before, after, seconds, text))
        << "the books moved; caller balance " << was.balance << " -> " << is.balance << ", time "
        << before.time_budget << " -> " << after.time_budget << ", jackpot " << before.jackpot
        << " -> " << after.jackpot;
    check_fields(before, after, may_change, cap);
  }

  // A robbery: the fee leaves the caller for the jackpot (what the jackpot
  // cannot hold is lost), the victim's loss reaches the caller as far as the
  // cap lets it through; cops killed and traps disarmed move no minutes.
  static int64_t robbery_moves(const Books& before, const Books& after, int caller,
                               const std::string& text, std::map<int, UserRecord>& may_change) {
    const auto& was = before.accounts[static_cast<size_t>(caller - 1)];
    const auto& is = after.accounts[static_cast<size_t>(caller - 1)];
    // Called off before the fee. (The caller's own count may fall again at
    // once: the Sandman's Extra Crime.)
    if (after.config(CV_TOTAL_CRIMES_TODAY) == before.config(CV_TOTAL_CRIMES_TODAY)) return 0;
    const int fee = before.config(CV_ROBBERY_ATTEMPT_COST);
    const int jackpot = std::min(INT16_MAX, before.jackpot + fee);
    EXPECT_EQ(after.jackpot, jackpot) << "the fee feeds the jackpot";
    int stolen = 0;
    int victims = 0;
    // An arrest into a full jail lets the prisoner of cell 3 out.
    const int released = before.jail(3).prisoner;
    for (size_t i = 0; i < before.accounts.size(); ++i) {
      const int record = static_cast<int>(i) + 1;
      const UserRecord& was_then = before.accounts[i];
      const UserRecord& is_now = after.accounts[i];
      if (record == caller || is_now == was_then) continue;
      may_change[record] = is_now;
      const int lost = was_then.balance - is_now.balance;
      EXPECT_GE(lost, 0) << "account " << record << " gained in a robbery";
      if (lost != 0) stolen = lost;
      if (record == released && is_now.balance == was_then.balance) continue;
      // The victim loses minutes, cops and traps, and nothing else.
      ++victims;
      UserRecord losses_only = was_then;
      losses_only.balance = is_now.balance;
      losses_only.time_cops = std::min(is_now.time_cops, was_then.time_cops);
      losses_only.booby_traps = std::min(is_now.booby_traps, was_then.booby_traps);
      if (record == released) {
        losses_only.in_jail = is_now.in_jail;
        losses_only.paroled = is_now.paroled;
      }
      EXPECT_EQ(is_now, losses_only) << "account " << record << " changed beyond a victim's losses";
    }
    EXPECT_LE(victims, 1) << "one robbery, one victim";
    const size_t success = text.rfind("Success! You Managed To Steal");
    const int told = success == std::string::npos ? 0 : std::atoi(text.c_str() + success + 29);
    EXPECT_EQ(stolen, told) << "the victim loses what the robber is told he stole";
    const int gained = credited(was.balance - fee, stolen, before.config(CV_MAX_ACCOUNT_BALANCE));
    EXPECT_EQ(is.balance, was.balance - fee + gained) << "the robber pays the fee, gains the theft";
    return (jackpot - before.jackpot - fee) + (gained - stolen);
  }

  // A ticket: its cost leaves the balance for the jackpot (which stops
  // growing at 9999), a win leaves the jackpot for the balance as far as the
  // cap allows, and the jackpot's floor then creates what it lacks.
  static int64_t lottery_moves(const Books& before, const Books& after, int caller,
                               const std::string& text) {
    const auto& was = before.accounts[static_cast<size_t>(caller - 1)];
    const auto& is = after.accounts[static_cast<size_t>(caller - 1)];
    if (after.config(CV_TICKETS_SOLD_TODAY) == before.config(CV_TICKETS_SOLD_TODAY)) return 0;
    const int cost = before.config(CV_LOTTO_TICKET_COST);
    EXPECT_GE(was.balance, cost) << "a ticket sold to a caller who could not pay";
    int balance = was.balance - cost;
    int jackpot = before.jackpot < 9999 ? std::min(INT16_MAX, before.jackpot + cost) : 9999;
    int64_t moved = jackpot - before.jackpot - cost;
    const size_t at = text.rfind("My Number: ");
    // A caller who hangs up at the pick has paid for a ticket never drawn.
    if (at != std::string::npos) {
      const std::string drawn = text.substr(at + 11, 4);
      const size_t yours = text.find("  Your Number: ", at);
      const size_t matched = text.find("  You Matched ", at);
      EXPECT_TRUE(yours != std::string::npos && matched != std::string::npos) << text.substr(at);
      if (yours == std::string::npos || matched == std::string::npos) return moved;
      const std::string pick = text.substr(yours + 15, 4);
      int matches = 0;
      for (size_t i = 0; i < 4; ++i) matches += drawn[i] == pick[i];
      EXPECT_EQ(std::atoi(text.c_str() + matched + 14), matches) << drawn << " against " << pick;
      const int won = matches == 0  ? 0
                      : matches < 4 ? before.config(CV_LOTTO_MATCH_1_PAYOFF - 1 + matches)
                                    : jackpot;
      const int gained = credited(balance, won, before.config(CV_MAX_ACCOUNT_BALANCE));
      balance += gained;
      moved += gained - won;
      jackpot = std::max(INT16_MIN, jackpot - won);
      const int floor = before.config(CV_MIN_JACKPOT);
      if (jackpot < floor) {
        moved += floor - jackpot;
        jackpot = floor;
      }
    }
    EXPECT_EQ(is.balance, balance) << "the balance after the ticket";
    EXPECT_EQ(after.jackpot, jackpot) << "the jackpot after the ticket";
    return moved;
  }

  // Paying the jail fee after an arrest hands the fee's time out of the books.
  static int64_t jail_fee_seconds(const Books& before, const std::string& text) {
    if (text.find("You are released, however, you are on probation") == std::string::npos) return 0;
    return -std::min<int64_t>(60LL * before.config(CV_JAIL_FEE), before.time_budget);
  }

  // The Sandman's visit after the command: a minute more or a minute less
  // of the call (never below none). `seconds` is what the command moved.
  static int64_t sandman_seconds(const Books& before, const Books& after, int64_t seconds,
                                 const std::string& text) {
    const size_t at = text.rfind("Sandman appears ");
    if (at == std::string::npos) return 0;
    if (text.find("gives you an extra minute.", at) != std::string::npos) return 60;
    if (text.find("steals a minute from you.", at) == std::string::npos) return 0;
    if (after.time_budget > 0) return -60;
    // Taken down to none: he took whatever was left, at most a minute.
    const int64_t taken = after.seconds() - before.seconds() - seconds;
    EXPECT_TRUE(taken <= 0 && taken >= -60) << "the Sandman took " << -taken << " seconds";
    return taken;
  }

  // Every account outside `may_change` as it was, no field wrapped, no
  // balance raised over the cap, no day's counter fallen.
  static void check_fields(const Books& before, const Books& after,
                           const std::map<int, UserRecord>& may_change, int cap) {
    for (size_t i = 0; i < after.accounts.size(); ++i) {
      const int record = static_cast<int>(i) + 1;
      const UserRecord& a = after.accounts[i];
      if (i >= before.accounts.size()) {
        EXPECT_EQ(a.balance, 0) << "a new account starts empty";
        continue;
      }
      const UserRecord& b = before.accounts[i];
      if (!may_change.count(record)) {
        EXPECT_EQ(a, b) << "account " << record << " changed";
      }
      for (auto [x, y] : {std::pair{a.balance, b.balance},
                          {a.time_cops, b.time_cops},
                          {a.booby_traps, b.booby_traps},
                          {a.withdrawn_today, b.withdrawn_today},
                          {a.robberies_today, b.robberies_today}})
        EXPECT_LT(std::abs(x - y), 10000) << "a 16-bit field of account " << record << " wrapped";
      EXPECT_LE(a.balance, std::max<int>(b.balance, cap))
          << "account " << record << " over the cap";
    }
    for (int index = CV_TOTAL_CRIMES_TODAY; index <= CV_PAYOUTS_TODAY; ++index)
      EXPECT_GE(after.config(index), before.config(index)) << "counter " << index << " fell";
  }

  // The first account whose name begins with `text`, letters compared
  // without case, as the door offers it; 0 when none.
  static int first_match(const Books& books, const std::string& text) {
    for (size_t i = 0; i < books.accounts.size(); ++i)
      if (upper(books.accounts[i].name.trimmed()).starts_with(upper(text)))
        return static_cast<int>(i) + 1;
    return 0;
  }

  std::mt19937 rng_;
  FakeEnv& env_;
  std::map<char, int>& checked_;  // commands checked, by key
  int known_accounts_;
  int commands_left_ = 0;
  int waits_ = 0;
  bool ended_ = false;
  bool may_not_have_run_ = false;
  bool started_ = false;
  size_t answered_at_ = 0;
  size_t command_at_ = 0;  // where the command's own output begins
  Prompt prompt_ = Prompt::other;
  Command command_;
  Books entry_;
  bool new_day_ = false;
  Books before_;
};

std::string drop_file(const std::string& name, int minutes, int level) {
  const std::map<int, std::string> lines = {{2, name},    {5, "1"},
                                            {6, "1"},     {7, std::to_string(minutes)},
                                            {10, "TRUE"}, {11, std::to_string(level)},
                                            {16, "0"}};
  std::string content;
  for (int n = 1; n <= DROP_FILE_LINE_COUNT; ++n)
    content += (lines.count(n) ? lines.at(n) : "") + "\r\n";
  return content;
}

// The shared door directory: default settings with a few tiers, accounts
// of every kind (empty, at and above the cap, well protected).
std::map<std::string, std::string> first_directory(std::mt19937& rng) {
  FakeEnv env;
  set_default_config();
  game.drop_file_path.set(DROP);
  for (int tier = 1; tier <= 19; tier += 2) {
    config_value(tier) = static_cast<int16_t>(tier * 10);
    config_value(tier + 1) = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 360)(rng));
  }
  config_value(CV_MAX_ACCOUNT_BALANCE) = 1000;
  config_value(CV_TIME_COP_DAILY_FEE) = 3;  // cops let go for want of minutes round
  config_value(CV_ACCOUNT_COUNT) = ACCOUNTS;
  std::string accounts;
  for (int n = 1; n <= ACCOUNTS; ++n) {
    UserRecord record;
    record.name.set(account_name(n));
    const int kind = n % 6;
    record.balance = static_cast<int16_t>(kind == 0   ? 0
                                          : kind == 1 ? 1000
                                          : kind == 2 ? 1500
                                                      : (n * 37) % 1000);
    record.time_cops = static_cast<int16_t>(n % 4 == 0 ? 50 : n % 9);
    record.booby_traps = static_cast<int16_t>(n % 5 == 0 ? 25 : n % 4);
    accounts += encode_user_record(record);
  }
  return {{CONFIG_FILE_NAME, encode_config()}, {ACCOUNT_FILE_NAME, accounts}};
}

int line_16(const std::string& drop) {
  size_t start = 0;
  for (int n = 1; n < 16; ++n) start = drop.find("\r\n", start) + 2;
  return std::atoi(drop.c_str() + start);
}

void check_files(MemFileSystem& files, const Books& in_memory, int64_t entry_budget) {
  auto& f = files.files;
  ASSERT_EQ(f[CONFIG_FILE_NAME].size(), static_cast<size_t>(CONFIG_FILE_SIZE));
  EXPECT_EQ(f[ACCOUNT_FILE_NAME].size() % ACCOUNT_RECORD_SIZE, 0u);
  if (f.count(LOG_FILE_NAME)) {
    EXPECT_EQ(f[LOG_FILE_NAME].size() % LOG_RECORD_SIZE, 0u);
  }
  EXPECT_FALSE(files.readable(MARKER));
  const std::string& drop = f[DROP];
  size_t lines = 0;
  for (size_t at = drop.find("\r\n"); at != std::string::npos; at = drop.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 34u);
  EXPECT_TRUE(drop.ends_with("\r\n"));

  // The files hold what the door held: the books on disk, with the time
  // handed back to the BBS, are the books in memory at the end.
  reset_game_state();
  decode_config(f[CONFIG_FILE_NAME]);
  Books on_disk = books_now(files);
  on_disk.time_budget = entry_budget + line_16(drop);
  EXPECT_EQ(on_disk.seconds(), in_memory.seconds()) << "the files differ from the door's books";
  EXPECT_EQ(on_disk.jackpot, in_memory.jackpot) << "the jackpot on disk";
  ASSERT_EQ(on_disk.accounts.size(), in_memory.accounts.size());
  for (size_t i = 0; i < on_disk.accounts.size(); ++i)
    EXPECT_EQ(on_disk.accounts[i], in_memory.accounts[i]) << "account " << i + 1 << " on disk";
}

TEST(Soak, EveryCommandMovesTheBooksOnlyByItsRules) {
  std::mt19937 world(BASE_SEED);
  std::map<std::string, std::string> directory = first_directory(world);
  const char* only = std::getenv("ZELMOR_SOAK_SEED");
  const int runs = soak_runs();
  int day = 0;  // a new day every 500 runs, so maintenance runs now and then
  std::map<char, int> checked;
  for (int run = 0; run < runs; ++run) {
    const uint32_t seed = BASE_SEED + static_cast<uint32_t>(run);
    if (only && seed > std::strtoul(only, nullptr, 10)) break;
    SCOPED_TRACE("soak run " + std::to_string(run) + ", seed " + std::to_string(seed) +
                 " (ZELMOR_SOAK_SEED=" + std::to_string(seed) + " replays it)");
    if (run % 500 == 499) ++day;
    FakeEnv env;
    env.files.files = directory;
    const int day_of_month = day % 28 + 1;
    env.clock.date = std::string("04-") + (day_of_month < 10 ? "0" : "") +
                     std::to_string(day_of_month) + "-1996";
    env.clock.now = 8 * 3600 + (run * 7) % 40000;
    reset_game_state();
    decode_config(directory[CONFIG_FILE_NAME]);
    const int known = config_value(CV_ACCOUNT_COUNT);
    const Books entry = books_now(env.files);
    FixedText<DATE_WIDTH> today;
    today.set(env.clock.date);
    const bool new_day = !(game.last_maintenance_date == today);
    std::mt19937 pick(seed);
    const int who = std::uniform_int_distribution<int>(1, ACCOUNTS + NEW_CALLERS)(pick);
    const int minutes = std::uniform_int_distribution<int>(0, 120)(pick);
    const int level = std::uniform_int_distribution<int>(0, 200)(pick);
    env.files.files[DROP] = drop_file(account_name(who), minutes, level);
    SoakRun caller(seed, env, known, entry, new_day, checked);
    ASSERT_EQ(run_program("RUN"), 0);
    ASSERT_TRUE(game.run.exiting);
    caller.finish();
    ASSERT_LT(caller.waits(), 5000) << "the run did not end";
    const Books at_exit = books_now(env.files);
    const int64_t entry_budget = game.run.time_budget_at_entry;
    check_files(env.files, at_exit, entry_budget);
    if (::testing::Test::HasFailure()) return;
    directory = env.files.files;
    directory.erase(DROP);
  }
  // A command the caller no longer reaches (its key or question worded
  // differently) would pass unchecked: each must have been checked about as
  // often as the caller picks it, allowing for refusals.
  std::string counts;
  for (const auto& [key, per_thousand_runs] : MIN_CHECKED_PER_THOUSAND_RUNS) {
    counts += std::string(counts.empty() ? "" : ", ") + key + " " + std::to_string(checked[key]);
    if (only) continue;
    EXPECT_GE(checked[key], per_thousand_runs * runs / 1000)
        << "command " << key << " was checked too rarely in " << runs << " runs";
  }
  std::printf("soak: %d runs; commands checked: %s\n", runs, counts.c_str());
}

}  // namespace
