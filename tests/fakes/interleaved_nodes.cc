/*
 * Runs node bodies on threads that take turns, and serves their file operations from one shared
 * map. run() starts the threads and acts as the scheduler; a node's operation calls step(), which
 * parks the node until turn_ names it, and then works on the map until its next step. The mutex
 * guards only the turn-taking: files, markers and locks are used without it, because just the node
 * holding the turn, or the scheduler while no node has it, touches them. Anything looked up before
 * a step may therefore be stale after it.
 */
#include "tests/fakes/interleaved_nodes.h"

#include <cerrno>
#include <thread>

// The condition variables cannot be moved, so their vector is made at its full size here and must
// not grow. The flags are vector<bool>, whose neighbours share storage, so even a node's own flag
// is touched only under the mutex.
Interleaving::Interleaving(uint32_t seed, int nodes)
    : node_turn_(static_cast<std::size_t>(nodes)),
      order_(seed),
      waiting_(nodes),
      ended_(nodes),
      dead_(nodes),
      on_stage_(nodes),
      states_(nodes) {}

// Good for one run per object, as ended_, running_out_ and the counts are not reset. An exception
// that leaves body ends the whole process, since it would escape a thread.
void Interleaving::run(const std::function<void(int node)>& body) {
  const int count = static_cast<int>(ended_.size());
  GameState callers = std::move(game);  // the test's own, put back at the end
  std::vector<std::thread> threads;
  for (int node = 0; node < count; ++node)
    threads.emplace_back([this, node, &body] {
      // Even the start is a step, so the nodes' order is the seed's too.
      if (step(node)) body(node);
      finish(node);
    });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Every live node has come to its next operation, or to its end.
      scheduler_.wait(lock, [&] {
        if (turn_ != -1) return false;
        // A thread that has not reached its first step holds the choice up too, so how fast the
        // system starts threads has no part in the order.
        for (int n = 0; n < count; ++n)
          if (!waiting_[n] && !ended_[n] && !dead_[n]) return false;
        return true;
      });
      std::vector<int> ready;
      for (int n = 0; n < count; ++n)
        if (waiting_[n] && !dead_[n]) ready.push_back(n);
      if (ready.empty()) {
        // The dead run out one at a time.
        running_out_ = true;
        int dead = -1;
        for (int n = 0; n < count && dead < 0; ++n)
          if (waiting_[n] && dead_[n]) dead = n;
        if (dead < 0) break;
        waiting_[dead] = false;
        turn_ = dead;
        node_turn_[static_cast<std::size_t>(dead)].notify_one();
        continue;
      }
      // The raw draw is reduced by hand because the standard fixes the output of mt19937 but not
      // that of its distributions. With nodes 0 and 2 ready, a draw of 7 gives 7 % 2 = 1, so node
      // 2 goes on.
      const int next = ready[order_() % ready.size()];
      waiting_[next] = false;
      // Starts are counted too: kill_at(1) kills the first node chosen before its body begins. An
      // unset kill_at_ of 0 never matches, as the count is at least 1 here.
      if (++operations_ == kill_at_) {
        dead_[next] = true;
        killed_ = next;
        // The turn stays at -1, so the next pass picks among the survivors at once, and they
        // already find the dead node's locks and markers free.
        let_go(next);
        waiting_[next] = true;  // for its turn to run out
      } else {
        turn_ = next;
        node_turn_[static_cast<std::size_t>(next)].notify_one();
      }
    }
  }
  // The threads must be over before the test's own state goes back into game, which they use as
  // theirs.
  for (std::thread& thread : threads) thread.join();
  game = std::move(callers);
}

bool Interleaving::step(int node) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Running out, a dead node keeps the baton to its end.
  if (dead_[node] && running_out_) return false;
  const auto index = static_cast<std::size_t>(node);
  // Its first step is its start: until then it never had the baton.
  if (on_stage_[index]) states_[index] = std::move(game);
  on_stage_[index] = true;
  waiting_[node] = true;
  turn_ = -1;
  scheduler_.notify_one();
  node_turn_[index].wait(lock, [&] { return turn_ == node; });
  // The node that ran before put its state away before it gave up the turn, so nothing is
  // overwritten that is still needed.
  game = std::move(states_[index]);
  return !dead_[node];
}

void Interleaving::finish(int node) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_[node] = true;
  waiting_[node] = false;
  // The process is gone: the system lets go of what it held.
  if (!dead_[node]) let_go(node);
  if (turn_ == node) turn_ = -1;
  scheduler_.notify_one();
}

void Interleaving::let_go(int node) {
  for (auto it = markers.begin(); it != markers.end();)
    it = it->second == node ? markers.erase(it) : std::next(it);
  // The whole holding goes, however deep it was taken.
  for (auto& [name, holders] : locks) holders.erase(node);
}

bool NodeFiles::write_step() {
  // The step comes first, so that disk_full() sees this operation's own number: after
  // fill_disk_at(5) operation 5 is the first to fail, whichever node makes it.
  return nodes_.step(node_) && !nodes_.disk_full();
}

bool NodeFiles::readable(const std::string& name) {
  return nodes_.step(node_) && files().count(name) != 0;
}

int64_t NodeFiles::file_size(const std::string& name) {
  if (!nodes_.step(node_)) return -1;
  const auto it = files().find(name);
  return it == files().end() ? -1 : static_cast<int64_t>(it->second.size());
}

std::string NodeFiles::file_stamp(const std::string& name) {
  if (!nodes_.step(node_)) return "";
  const auto it = files().find(name);
  return it == files().end() ? "" : "=" + it->second;
}

std::optional<std::string> NodeFiles::read_file(const std::string& name) {
  // Set ahead of the step, so that a dead node reports EIO and a missing file ENOENT. A successful
  // read leaves ENOENT behind, so the value means something only after a failure.
  read_error_ = EIO;
  if (!nodes_.step(node_)) return std::nullopt;
  const auto it = files().find(name);
  read_error_ = ENOENT;
  if (it == files().end()) return std::nullopt;
  return it->second;
}

bool NodeFiles::read_at_into(const std::string& name, int64_t offset, int64_t size,
                             std::string& into) {
  if (!nodes_.step(node_)) return false;
  const auto it = files().find(name);
  if (it == files().end() || offset < 0 || size < 0) return false;
  // A read at or past the end succeeds with no bytes; assign would throw for an offset beyond the
  // end.
  if (offset >= static_cast<int64_t>(it->second.size())) {
    into.clear();
    return true;
  }
  // assign stops at the end of the file: 5 bytes asked for at offset 8 of a 10-byte file give 2.
  into.assign(it->second, static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  return true;
}

bool NodeFiles::create_new(const std::string& name) {
  // The test for the name and the creation fall in one step, so two nodes cannot both create it.
  if (!write_step() || files().count(name)) return false;
  files()[name] = "";
  return true;
}

bool NodeFiles::remove(const std::string& name) {
  return nodes_.step(node_) && files().erase(name) != 0;
}

bool NodeFiles::rename(const std::string& from, const std::string& to) {
  if (!write_step()) return false;
  const auto it = files().find(from);
  if (it == files().end()) return false;
  // Taking the content out before the erase lets a file be renamed to its own name without being
  // lost. An existing target is replaced, and no other node sees a state in between.
  std::string content = std::move(it->second);
  files().erase(it);
  files()[to] = std::move(content);
  return true;
}

// A file of the shared directory held open by one node: every operation on
// it is a step of that node, found again by name, as the directory may have
// changed between two of its steps.
class NodeFile : public OpenedFile {
 public:
  NodeFile(NodeFiles& files, std::string name, bool writable)
      : files_(files), name_(std::move(name)), writable_(writable) {}

  int64_t read_at(int64_t offset, char* into, int64_t size) override {
    std::string bytes;
    if (!files_.read_at_into(name_, offset, size, bytes)) return -1;
    bytes.copy(into, bytes.size());
    return static_cast<int64_t>(bytes.size());
  }
  int64_t size() override { return files_.file_size(name_); }
  bool writable() const override { return writable_; }
  bool write_at(int64_t offset, std::string_view data) override {
    // A handle opened for reading is refused before the step, so that attempt is not counted as an
    // operation.
    if (!writable_ || !files_.write_step() || offset < 0) return false;
    std::string* file = content();
    if (!file) return false;
    const auto end = static_cast<std::size_t>(offset) + data.size();
    // A gap is filled with zeros: 2 bytes written at offset 5 of a 3-byte file make it 7 long,
    // with bytes 3 and 4 zero.
    if (file->size() < end) file->resize(end, '\0');
    file->replace(static_cast<std::size_t>(offset), data.size(), data);
    return true;
  }
  bool append(std::string_view data) override {
    if (!writable_ || !files_.write_step()) return false;
    std::string* file = content();
    if (!file) return false;
    // The end is the one at this moment, so appends of two nodes follow each other instead of
    // overwriting.
    file->append(data);
    return true;
  }
  bool truncate(int64_t size) override {
    if (!writable_ || !files_.write_step() || size < 0) return false;
    std::string* file = content();
    if (!file) return false;
    file->resize(static_cast<std::size_t>(size), '\0');
    return true;
  }
  bool sync() override { return files_.nodes_.step(files_.node_) && content(); }
  bool close() override { return true; }

 private:
  // Call it after the step and drop the pointer before the next one, as another node may remove
  // the file. If another file has been renamed to this name, the handle works on that one; if the
  // name is gone, the operation fails.
  std::string* content() {
    const auto it = files_.files().find(name_);
    return it == files_.files().end() ? nullptr : &it->second;
  }

  NodeFiles& files_;
  const std::string name_;
  const bool writable_;
};

std::unique_ptr<OpenedFile> NodeFiles::held(const std::string& name, bool writable) {
  return std::make_unique<NodeFile>(*this, name, writable);
}

std::unique_ptr<OpenedFile> NodeFiles::open_to_read(const std::string& name) {
  read_error_ = EIO;
  if (!nodes_.step(node_)) return nullptr;
  read_error_ = ENOENT;
  if (!files().count(name)) return nullptr;
  return held(name, false);
}

std::unique_ptr<OpenedFile> NodeFiles::open_to_update(const std::string& name) {
  if (!write_step()) return nullptr;
  files().try_emplace(name, "");
  return held(name, true);
}

std::unique_ptr<OpenedFile> NodeFiles::open_to_write(const std::string& name) {
  // A plain step, not a writing one: opening an existing file works on a full disk, and its writes
  // then fail. The content is kept, and a missing file is not created.
  if (!nodes_.step(node_) || !files().count(name)) return nullptr;
  return held(name, true);
}

std::unique_ptr<OpenedFile> NodeFiles::open_to_append(const std::string& name) {
  if (!write_step()) return nullptr;
  files().try_emplace(name, "");
  return held(name, true);
}

std::unique_ptr<OpenedFile> NodeFiles::create_new_like(const std::string& name,
                                                       const std::string& /*like*/) {
  if (!create_new(name)) return nullptr;
  return held(name, true);
}

FileSystem::Temporary NodeFiles::create_temporary_for(const std::string& target) {
  // Each node's names are its own, as a process's are on disk.
  const std::string name =
      "." + target + "." + std::to_string(node_) + "." + std::to_string(++temporaries_);
  if (!create_new(name)) return {};
  return {held(name, true), name, false};
}

FileSystem::MarkerResult NodeFiles::take_marker(const std::string& name) {
  if (!nodes_.step(node_)) return {MarkerState::failed, "Killed"};
  // A live holder, this node included, keeps it: a second take of one
  // process opens it anew, and its lock on the new descriptor is refused.
  if (nodes_.markers.count(name)) return {MarkerState::in_use, ""};
  nodes_.markers[name] = node_;
  // A file with no holder was left by a node that died, so it is taken over rather than created.
  if (files().count(name)) return {MarkerState::taken_over, ""};
  files()[name] = "";
  return {MarkerState::created, ""};
}

bool NodeFiles::release_marker(const std::string& name) {
  if (!nodes_.step(node_)) return false;
  const auto held = nodes_.markers.find(name);
  // Only the holder may release a marker; for another node the marker and its file stay.
  if (held == nodes_.markers.end() || held->second != node_) return false;
  nodes_.markers.erase(held);
  return files().erase(name) != 0;
}

FileSystem::LockResult NodeFiles::take_lock(const std::string& name, bool shared) {
  if (!nodes_.step(node_)) return {LockState::failed, "Killed"};
  std::map<int, Interleaving::Holding>& holders = nodes_.locks[name];
  const auto own = holders.find(node_);
  // A repeated take only deepens the holding, without a look at other holders, and leaves its kind
  // as first taken.
  if (own != holders.end()) {
    ++own->second.depth;
    return {LockState::locked, ""};
  }
  // An exclusive take is refused by any other holder, a shared one only by an exclusive holder.
  // With nodes 0 and 1 sharing, node 2 may share but not lock exclusively.
  for (const auto& [node, holding] : holders)
    if (!shared || !holding.shared) return {LockState::busy, ""};
  holders[node_] = {shared, 1};
  // The lock file itself is made, as on disk.
  files().try_emplace(name, "");
  return {LockState::locked, ""};
}

FileSystem::LockResult NodeFiles::try_lock(const std::string& name) {
  return take_lock(name, false);
}

FileSystem::LockResult NodeFiles::try_lock_shared(const std::string& name) {
  return take_lock(name, true);
}

void NodeFiles::unlock(const std::string& name) {
  if (!nodes_.step(node_)) return;
  std::map<int, Interleaving::Holding>& holders = nodes_.locks[name];
  const auto own = holders.find(node_);
  // Each take needs its own unlock: after two takes the first unlock leaves depth 1 and the lock
  // still held. Without a holding nothing happens.
  if (own != holders.end() && --own->second.depth == 0) holders.erase(own);
}
