// The fakes' behaviour. Time only moves when the door waits (or a test says
// so), so every scenario is exact and instant.
#include "tests/fakes/fake_env.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/game_state.h"
#include "platform/random.h"
#include "terminal/input.h"

// The value of now counts seconds since midnight, and the cast drops any fraction: 32759.9 reads
// as 09:05:59, because 32759 / 3600 is 9, 32759 / 60 % 60 is 5 and 32759 % 60 is 59.
std::string FakeClock::system_time() {
  const int whole = static_cast<int>(now);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void FakeClock::advance(double seconds) {
  // A wait too short to change the clock's value (what is left of a
  // deadline after rounding) still lets time pass, as a real clock does;
  // otherwise a door waiting for that deadline would wait for ever.
  const auto step = [seconds](double& clock) {
    const double moved = clock + seconds;
    clock = seconds > 0 && moved == clock ? std::nextafter(clock, 1e300) : moved;
  };
  // Both clocks move by the same step, but only the wall clock wraps at midnight. Deadlines and
  // arrival times are compared with monotonic, so that one must never fall back.
  step(monotonic);
  step(now);
  while (now >= 86400) now -= 86400;
}

// Jumps straight to the earliest of the timeout, the next due input and a planned wall clock step,
// instead of really waiting. With a 10 second timeout and a key due in 3, the clocks move 3
// seconds and the caller finds the key on its next look.
void FakeClock::wait_for_input(double seconds) {
  ++wait_calls;
  // Runs before the sources are asked, so input that the hook schedules can still shorten this
  // same wait.
  if (before_wait) before_wait(seconds);
  double step = seconds;
  for (auto& source : next_input_at) {
    if (auto at = source()) {
      double until = *at - monotonic;
      // Input that is already overdue gives a wait of zero; a negative step would turn the clocks
      // back.
      if (until < 0) until = 0;
      step = std::min(step, until);
    }
  }
  if (wall_step_at_) step = std::min(step, std::max(0.0, *wall_step_at_ - monotonic));
  total_waited += step;
  advance(step);
  // The step touches only the wall clock, and only after the wait has reached its moment. It can
  // go either way across midnight: 10 seconds stepped by -20 becomes 86390.
  if (wall_step_at_ && *wall_step_at_ <= monotonic) {
    wall_step_at_.reset();
    now += wall_step_;
    while (now >= 86400) now -= 86400;
    while (now < 0) now += 86400;
  }
}

// One step can be planned at a time; a second call replaces one that has not happened yet.
void FakeClock::step_wall_clock(double seconds, double after) {
  wall_step_at_ = monotonic + after;
  wall_step_ = seconds;
}

// Unlike wait_for_input, this is not cut short by input, only by a hangup. A stop request returns
// at once with no time passed, though the call is still counted. A wall clock step that falls due
// during the sleep is applied by the next wait_for_input.
void FakeClock::sleep_until(double deadline) {
  ++sleep_calls;
  if (env().process != nullptr && env().process->stop_requested()) return;
  double step = std::max(0.0, deadline - monotonic);
  for (auto& source : next_hangup_at) {
    if (auto at = source()) step = std::min(step, std::max(0.0, *at - monotonic));
  }
  total_waited += step;
  advance(step);
}

// The clock keeps callbacks that hold this object's address, so the line must stay in place for as
// long as the clock is used to wait or sleep.
ScriptedLine::ScriptedLine(FakeClock& clock) : clock_(clock) {
  clock_.next_input_at.push_back([this] { return next_arrival(); });
  clock_.next_hangup_at.push_back([this] { return next_hangup(); });
}

std::optional<double> ScriptedLine::next_hangup() const {
  // As for arrivals: nobody watches a line opened as port 0, so its drop
  // would stay due for ever and a sleep would never pass it.
  if (opened_port == 0) return std::nullopt;
  // A drop stops being reported once take_due has noticed it; otherwise it would stay due and each
  // later sleep would end at once.
  if (carrier_drop_at_ && !carrier_lost_) return carrier_drop_at_;
  return std::nullopt;
}

// Schedule arrivals in time order. Both next_arrival and take_due look at the front entry first,
// so bytes due in 1 second that are queued behind bytes due in 5 come out only after 5.
void ScriptedLine::arrive(const std::string& bytes, double after) {
  pending_.push_back({clock_.monotonic + after, bytes, {}});
}

void ScriptedLine::drop_carrier(double after) {
  carrier_drop_at_ = clock_.monotonic + after;
}

std::optional<double> ScriptedLine::next_arrival() const {
  // A line opened as port 0 (a local log-on) wakes nobody: the door never
  // looks at it, so its input would stay due for ever.
  if (opened_port == 0) return std::nullopt;
  std::optional<double> next;
  if (!pending_.empty()) next = pending_.front().at;
  if (carrier_drop_at_ && !carrier_lost_)
    next = next ? std::min(*next, *carrier_drop_at_) : *carrier_drop_at_;
  return next;
}

// Moves what has fallen due by now, the exact moment included, into the received bytes, and
// notices a due carrier drop. Nothing here clears the loss again.
void ScriptedLine::take_due() {
  while (!pending_.empty() && pending_.front().at <= clock_.monotonic) {
    received_ += pending_.front().bytes;
    pending_.pop_front();
  }
  if (carrier_drop_at_ && *carrier_drop_at_ <= clock_.monotonic) carrier_lost_ = true;
}

void ScriptedLine::open(int port) {
  opened_port = port;
}

bool ScriptedLine::input_waiting() {
  take_due();
  // After the loss, bytes that arrived but were not read are no longer offered.
  if (carrier_lost_) return false;
  return !received_.empty();
}

// Call this only after input_waiting has returned true: it does not collect due arrivals itself,
// and taking the front of an empty string is undefined.
char ScriptedLine::read_byte() {
  const char c = received_.front();
  received_.erase(0, 1);
  return c;
}

void ScriptedLine::send(std::string_view text) {
  take_due();
  if (!carrier_lost_) sent.append(text);
}

void ScriptedLine::purge_input() {
  // Collecting first means that bytes already due are thrown away too; those scheduled for later
  // still arrive.
  take_due();
  ++purges;
  received_.clear();
}

// Like the real facility, the event is raised only once the port itself has
// noticed the loss, while reading or sending.
bool ScriptedLine::carrier_lost() {
  return carrier_lost_;
}

RecordedConsole::RecordedConsole(FakeClock& clock) : clock_(clock) {
  clock_.next_input_at.push_back([this] { return next_key_at(); });
}

void RecordedConsole::press(std::vector<int> codes, double after) {
  pending_.push_back({clock_.monotonic + after, {}, std::move(codes)});
}

void RecordedConsole::type(const std::string& text, double after) {
  std::vector<int> codes;
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes key code 233, not
  // -23.
  for (unsigned char c : text) codes.push_back(c);
  press(codes, after);
}

std::optional<double> RecordedConsole::next_key_at() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.front().at;
}

void RecordedConsole::take_due() {
  while (!pending_.empty() && pending_.front().at <= clock_.monotonic) {
    for (int code : pending_.front().codes) keys_.push_back(code);
    pending_.pop_front();
  }
}

// Returns 0 when no key is due, so a scripted code of 0 could not be told from an empty queue.
int RecordedConsole::read_key() {
  take_due();
  if (keys_.empty()) return 0;
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

bool RecordedConsole::key_waiting() {
  take_due();
  return !keys_.empty();
}

bool RecordedConsole::interactive() {
  take_due();
  if (!sysop_present) return false;  // output still shows: only stdin is not a terminal
  // Asking has a lasting effect: once no key is queued or still to come, the console counts as
  // hung up, and from then on put_text, clear and move_cursor do nothing. Keys scheduled for later
  // keep it alive.
  if (keys_.empty() && pending_.empty()) hung_up = true;
  return !hung_up;
}

void RecordedConsole::put_text(int row, int column, std::string_view text, int attribute) {
  if (hung_up) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Rows and columns count from 1, and text is clipped cell by cell without wrapping: "abc" at
    // column 79 fills 79 and 80 and loses the c.
    if (row < 1 || row > 24 || c < 1 || c > 80) continue;
    cells[row][c] = {text[i], attribute};
  }
}

void RecordedConsole::clear() {
  if (hung_up) return;
  ++clears;
  for (auto& row : cells)
    for (auto& cell : row) cell = Cell{};
  cursor_row = 1;
  cursor_column = 1;
}

void RecordedConsole::move_cursor(int row, int column) {
  if (hung_up) return;
  cursor_row = row;
  cursor_column = column;
}

std::string RecordedConsole::video_row(int row) const {
  std::string text;
  for (int c = 1; c <= 80; ++c) text += cells[row][c].ch;
  return text;
}

// Each call counts as one change, so an operation must ask exactly once, and before its other
// checks if refused attempts are to count. A limit of 0 is off; a limit of 3 fails the third
// change and all later ones until it is lifted.
bool MemFileSystem::mutation_fails() {
  ++mutations;
  return (fail_at_ != 0 && mutations >= fail_at_) || (crash_at_ != 0 && mutations >= crash_at_);
}

// Forgets what this process held but leaves the files. A marker file left behind is therefore
// found by the next take_marker and, unless it is listed as live, taken over.
void MemFileSystem::restart() {
  crash_at_ = 0;
  own_markers_.clear();
  own_locks_.clear();
  own_shared_.clear();
}

// An entry in flushed_ holds a file's content as it was before its first unsynced change. Dropping
// the entry makes the present content the one that survives lose_unsynced; a failed sync keeps the
// old one.
bool MemFileSystem::sync(const std::string& name) {
  ++syncs;
  if (failing_syncs) return false;
  flushed_.erase(name);
  return true;
}

void MemFileSystem::lose_unsynced() {
  for (const auto& [name, content] : flushed_) files[name] = content;
  flushed_.clear();
}

FileSystem::MarkerResult MemFileSystem::take_marker(const std::string& name) {
  if (mutation_fails()) return {MarkerState::failed, "No space left on device"};
  if (files.count(name)) {
    // An existing marker is in use if another process or this one holds it; otherwise its owner is
    // gone and it can be taken over.
    if (live_markers.count(name) || own_markers_.count(name)) return {MarkerState::in_use, ""};
    own_markers_.insert(name);
    return {MarkerState::taken_over, ""};
  }
  if (marker_failure) return {MarkerState::failed, *marker_failure};
  files[name] = "";
  own_markers_.insert(name);
  return {MarkerState::created, ""};
}

bool MemFileSystem::release_marker(const std::string& name) {
  if (!own_markers_.count(name)) return false;
  // A failed release keeps the marker owned, so the caller can try again.
  if (mutation_fails()) return false;
  own_markers_.erase(name);
  return files.erase(name) != 0;
}

// Nests in this process; busy while another holds it.
FileSystem::LockResult MemFileSystem::try_lock(const std::string& name) {
  ++lock_tries;
  if (lock_failure) return {LockState::failed, *lock_failure};
  // A name already locked here skips the check and only raises the count, so each successful lock
  // needs its own unlock.
  if (!own_locks_.count(name) && (live_locks.count(name) || live_shared_locks.count(name)))
    return {LockState::busy, ""};
  ++own_locks_[name];
  return {LockState::locked, ""};
}

FileSystem::LockResult MemFileSystem::try_lock_shared(const std::string& name) {
  ++lock_tries;
  if (lock_failure) return {LockState::failed, *lock_failure};
  // Shared locks held elsewhere do not get in the way here; only an exclusive one does.
  if (!own_locks_.count(name) && live_locks.count(name)) return {LockState::busy, ""};
  if (!own_locks_.count(name)) own_shared_.insert(name);
  ++own_locks_[name];
  return {LockState::locked, ""};
}

void MemFileSystem::unlock(const std::string& name) {
  const auto held = own_locks_.find(name);
  if (held != own_locks_.end() && --held->second == 0) {
    own_locks_.erase(held);
    own_shared_.erase(name);
  }
}

// Counts attempts to open a file for writing, per name, not the writes themselves. From the
// configured attempt onwards each one is refused.
bool MemFileSystem::write_refused(const std::string& name) {
  const int write = ++file_writes_[name];
  const auto limit = file_fail_at_.find(name);
  return limit != file_fail_at_.end() && write >= limit->second;
}

bool MemFileSystem::read_fails(const std::string& name, int64_t offset, int64_t size) {
  const int read = ++file_reads_[name];
  const auto limit = read_fail_at_.find(name);
  const auto bad = bad_blocks_.find(name);
  // The sum is capped so that a huge size cannot overflow, and an empty read counts as one byte so
  // that it can still hit a bad block. For a bad block of 512 bytes at 512, a read of 12 bytes at
  // 500 ends at 512 and passes; one of 13 bytes fails.
  const int64_t end = size > INT64_MAX - offset ? INT64_MAX : offset + std::max<int64_t>(size, 1);
  const bool on_bad_block = bad != bad_blocks_.end() &&
                            offset < bad->second.first + bad->second.second &&
                            bad->second.first < end;
  if (!on_bad_block && (limit == read_fail_at_.end() || read < limit->second)) return false;
  read_error_ = EIO;
  return true;
}

bool MemFileSystem::readable(const std::string& name) {
  return files.count(name) != 0 && unreadable.count(name) == 0;
}

int64_t MemFileSystem::file_size(const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
}

std::string MemFileSystem::file_stamp(const std::string& name) {
  auto it = files.find(name);
  // The content itself is the stamp, so any change shows. The "=" keeps an empty file apart from a
  // missing one.
  return it == files.end() ? "" : "=" + it->second;
}

std::optional<std::string> MemFileSystem::read_file(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end() || unreadable.count(name)) {
    read_error_ = it == files.end() ? ENOENT : EACCES;
    return std::nullopt;
  }
  if (read_fails(name)) return std::nullopt;
  bytes_read += static_cast<int64_t>(it->second.size());
  return it->second;
}

bool MemFileSystem::read_at_into(const std::string& name, int64_t offset, int64_t size,
                                 std::string& into) {
  auto it = files.find(name);
  // A negative offset or size is refused, as the disk refuses it.
  if (it == files.end() || unreadable.count(name) || offset < 0 || size < 0) return false;
  if (read_fails(name, offset, size)) return false;
  const auto& data = it->second;
  // Reading at or past the end succeeds with no bytes. This check also keeps the assign below from
  // throwing on an offset beyond the data.
  if (offset >= static_cast<int64_t>(data.size())) {
    into.clear();
    return true;
  }
  // A read that runs over the end is shortened: 5 bytes at offset 8 of a 10-byte file give 2.
  into.assign(data, static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  bytes_read += static_cast<int64_t>(into.size());
  return true;
}

bool MemFileSystem::create(const std::string& name) {
  if (mutation_fails() || files.count(name)) return false;
  files[name] = "";
  // A new file counts as safely on disk while empty, so lose_unsynced leaves it empty instead of
  // removing it.
  flushed_.erase(name);
  return true;
}

bool MemFileSystem::create_new(const std::string& name) {
  return create(name);
}

// A file held open, by name: its reads and writes are the file system's.
class MemOpenedFile : public OpenedFile {
 public:
  MemOpenedFile(MemFileSystem& files, std::string name, bool writable)
      : files_(files), name_(std::move(name)), writable_(writable) {}
  int64_t read_at(int64_t offset, char* into, int64_t size) override {
    return files_.read_held(name_, offset, into, size);
  }
  int64_t size() override { return files_.file_size(name_); }
  bool writable() const override { return writable_; }
  bool write_at(int64_t offset, std::string_view data) override {
    // Negative offsets must be stopped here, because write_held takes them as a request to append.
    return writable_ && offset >= 0 && files_.write_held(name_, offset, data);
  }
  bool append(std::string_view data) override {
    return writable_ && files_.write_held(name_, -1, data);
  }
  bool truncate(int64_t size) override { return writable_ && files_.truncate_held(name_, size); }
  bool sync() override { return files_.sync_held(name_); }
  bool close() override { return true; }

 private:
  MemFileSystem& files_;
  // Only the name is kept. After the file is renamed or removed, this handle no longer reaches its
  // content and works on whatever bears the name then.
  std::string name_;
  bool writable_;
};

std::unique_ptr<OpenedFile> MemFileSystem::held(const std::string& name, bool writable) {
  return std::make_unique<MemOpenedFile>(*this, name, writable);
}

std::unique_ptr<OpenedFile> MemFileSystem::open_to_read(const std::string& name) {
  ++opens;
  if (!readable(name)) return nullptr;
  return held(name, false);
}

std::unique_ptr<OpenedFile> MemFileSystem::open_to_update(const std::string& name) {
  ++opens;
  // An existing file is opened without counting towards write_refused; only an open that has to
  // create the file can be refused.
  if (!files.count(name) && (write_refused(name) || !create(name))) return nullptr;
  return held(name, true);
}

std::unique_ptr<OpenedFile> MemFileSystem::open_to_write(const std::string& name) {
  if (write_refused(name) || !files.count(name)) return nullptr;
  return held(name, true);
}

std::unique_ptr<OpenedFile> MemFileSystem::open_to_append(const std::string& name) {
  if (write_refused(name) || (!files.count(name) && !create(name))) return nullptr;
  return held(name, true);
}

std::unique_ptr<OpenedFile> MemFileSystem::create_new_like(const std::string& name,
                                                           const std::string& /*like*/) {
  if (write_refused(name) || !create(name)) return nullptr;
  return held(name, true);
}

FileSystem::Temporary MemFileSystem::create_temporary_for(const std::string& target) {
  // The attempt is counted against the target, so a test can refuse a replacement without knowing
  // the temporary's name.
  if (write_refused(target)) return {};
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name;
  do {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%06d", ++temporaries_ % 1000000);
    // The temporary sits beside its target: for "data/A.LOG" and a counter of 1 it is
    // "data/.A.LOG.000001". Names already taken are skipped.
    name = directory + "." + base + "." + suffix;
  } while (files.count(name));
  if (!create(name)) return {};
  return {held(name, true), name, false};
}

std::unique_ptr<OpenedFile> MemFileSystem::open_in_place(const std::string& target) {
  if (write_refused(target) || !files.count(target)) return nullptr;
  return held(target, true);
}

int64_t MemFileSystem::read_held(const std::string& name, int64_t offset, char* into,
                                 int64_t size) {
  std::string bytes;
  if (!read_at_into(name, offset, size, bytes)) return -1;
  std::copy(bytes.begin(), bytes.end(), into);
  return static_cast<int64_t>(bytes.size());
}

void MemFileSystem::note_unsynced(const std::string& name) {
  // Only the first change since the last sync saves the old content; a later one would save data
  // that never reached the disk. Callers must therefore come here before they change the file.
  if (flushed_.count(name)) return;
  const auto file = files.find(name);
  if (file != files.end()) flushed_[name] = file->second;
}

bool MemFileSystem::write_held(const std::string& name, int64_t offset, std::string_view data) {
  if (mutation_fails()) return false;
  const auto it = files.find(name);
  if (it == files.end()) return false;
  note_unsynced(name);
  auto& file = it->second;
  if (offset < 0) {
    file.append(data);
    return true;
  }
  const auto end = static_cast<std::size_t>(offset) + data.size();
  // Writing beyond the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
  // make it 7 long, with bytes 3 and 4 zero.
  if (file.size() < end) file.resize(end, '\0');
  file.replace(static_cast<std::size_t>(offset), data.size(), data);
  return true;
}

bool MemFileSystem::truncate_held(const std::string& name, int64_t size) {
  if (mutation_fails() || size < 0) return false;
  const auto it = files.find(name);
  if (it == files.end()) return false;
  note_unsynced(name);
  it->second.resize(static_cast<std::size_t>(size), '\0');
  return true;
}

bool MemFileSystem::sync_held(const std::string& name) {
  return sync(name);
}

bool MemFileSystem::remove(const std::string& name) {
  if (mutation_fails()) return false;
  flushed_.erase(name);
  return files.erase(name) != 0;
}

bool MemFileSystem::rename(const std::string& from, const std::string& to) {
  if (mutation_fails()) return false;
  auto it = files.find(from);
  if (it == files.end()) return false;
  // The unsynced state moves with the file. If a temporary is created, written and renamed without
  // a sync, lose_unsynced leaves the target empty, not with its former content.
  if (const auto flushed = flushed_.find(from); flushed != flushed_.end()) {
    flushed_[to] = flushed->second;
    flushed_.erase(flushed);
  } else {
    // The new content was synced, so a snapshot of the replaced file must go, or lose_unsynced
    // would bring the old content back.
    flushed_.erase(to);
  }
  files[to] = it->second;
  files.erase(from);
  return true;
}

FakeEnv::FakeEnv() {
  reset_game_state();
  // The environment points into this object, and the one clock fills two of its slots, so waits
  // and time readings share the same time.
  install_env(Env{&clock, &console, &line, &files, &random, &clock, &process});
  // The caller's time starts with the fake platform, as a door run starts
  // its count at entry; a test may start it again later.
  start_time_accounting();
}

FakeEnv::~FakeEnv() {
  // Clears the pointers before the fakes they refer to are destroyed.
  install_env(Env{});
}

double ScriptedGenerator::fraction() {
  // Once the script has run out, numbers come from the real generator again.
  if (script.empty()) return real_.fraction();
  const double fraction = script.front();
  script.pop_front();
  return fraction;
}

void script_random_fractions(std::vector<double> fractions) {
  auto* scripted = dynamic_cast<ScriptedGenerator*>(env().random);
  // The cast also gives null when no generator is installed. Stopping here keeps a test from going
  // on with unscripted numbers.
  if (scripted == nullptr) {
    std::fprintf(stderr, "script_random_fractions: no ScriptedGenerator is installed\n");
    std::abort();
  }
  // Replaces whatever is left of an earlier script instead of adding to it.
  scripted->script.assign(fractions.begin(), fractions.end());
}

// Works on its own copy, so the caller's files keep the entry; a missing one is no error.
std::map<std::string, std::string> without_sysop_log(std::map<std::string, std::string> files) {
  files.erase("ZELMSYS.LOG");
  return files;
}
