// Several door runs in one process, interleaved one file operation at a
// time in an order drawn from a seed, over one door directory in memory:
// the deterministic simulation of several BBS nodes sharing the door.
//
// Each node runs on a thread of its own, with its own fake clock, line,
// console and generator (FakeEnv) and a NodeFiles view of the shared
// directory. Before every file operation a node hands the baton back to the
// scheduler, which lets exactly one node go on to its next file operation,
// chosen by the seeded generator among the nodes waiting there. So only one
// node ever runs at a time, and the one game state holds the state of the
// node that runs: each node's is put away when it hands the baton on and put
// back when it gets it again. Nothing else is shared, so the same seed
// replays the same interleaving exactly. kill_at(n) kills the node that is
// to make the n-th operation, before it makes it, as kill -9 would: its
// locks and markers are let go at once (the marker files stay), and once
// every live node has ended, its thread runs out alone, every operation of
// it failing without touching the directory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/game_state.h"
#include "tests/fakes/fake_env.h"

class Interleaving {
 public:
  Interleaving(uint32_t seed, int nodes);

  // The n-th file operation (from 1) is not made: its node dies there.
  void kill_at(int operation) { kill_at_ = operation; }
  // From the n-th file operation on, every write of every node fails, as on
  // a full disk: nothing of it reaches the file.
  void fill_disk_at(int operation) { full_from_ = operation; }
  bool disk_full() const { return full_from_ != 0 && operations_ >= full_from_; }

  // Runs body(node) for every node on its own thread, interleaved, until
  // every one has ended or died.
  void run(const std::function<void(int node)>& body);

  // Called by a node before each file operation; false when it is dead.
  bool step(int node);

  int operations() const { return operations_; }
  int killed() const { return killed_; }  // the node that died, or -1

  // The door directory, shared by every node.
  std::map<std::string, std::string> files;

  // Markers and locks, by name, of the node holding them.
  std::map<std::string, int> markers;
  struct Holding {
    bool shared = false;
    int depth = 0;
  };
  std::map<std::string, std::map<int, Holding>> locks;

 private:
  void finish(int node);
  void let_go(int node);

  std::mutex mutex_;
  // Each waits for one thing, so a hand-over wakes only the one thread
  // that goes on: the scheduler for a node's next step, a node for its turn.
  std::condition_variable scheduler_;
  std::vector<std::condition_variable> node_turn_;
  std::mt19937 order_;
  int turn_ = -1;  // the node that may run now
  std::vector<bool> waiting_, ended_, dead_, on_stage_;
  std::vector<GameState> states_;  // each node's while another runs
  bool running_out_ = false;       // the live nodes have ended; the dead run out
  int operations_ = 0;
  int kill_at_ = 0;
  int full_from_ = 0;
  int killed_ = -1;
};

// One node's file system: the directory of an Interleaving, one step per
// operation, with this node's markers and locks.
class NodeFiles : public FileSystem {
 public:
  NodeFiles(Interleaving& nodes, int node) : nodes_(nodes), node_(node) {}

  bool readable(const std::string& name) override;
  int64_t file_size(const std::string& name) override;
  std::string file_stamp(const std::string& name) override;
  std::optional<std::string> read_file(const std::string& name) override;
  int read_error() override { return read_error_; }
  bool read_at_into(const std::string& name, int64_t offset, int64_t size,
                    std::string& into) override;
  std::unique_ptr<OpenedFile> open_to_read(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_update(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_write(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_append(const std::string& name) override;
  std::unique_ptr<OpenedFile> create_new_like(const std::string& name,
                                              const std::string& like) override;
  Temporary create_temporary_for(const std::string& target) override;
  std::optional<std::string> writable_target(const std::string& name) override { return name; }
  std::unique_ptr<OpenedFile> open_in_place(const std::string& target) override {
    return open_to_write(target);
  }
  bool create_new(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync(const std::string& name) override { return readable(name); }
  void sync_directory_of(const std::string& /*name*/) override {}
  MarkerResult take_marker(const std::string& name) override;
  bool release_marker(const std::string& name) override;
  LockResult try_lock(const std::string& name) override;
  LockResult try_lock_shared(const std::string& name) override;
  void unlock(const std::string& name) override;

 private:
  LockResult take_lock(const std::string& name, bool shared);
  friend class NodeFile;
  // A step that writes: false when the node is dead or the disk is full.
  bool write_step();
  std::unique_ptr<OpenedFile> held(const std::string& name, bool writable);
  std::map<std::string, std::string>& files() { return nodes_.files; }

  Interleaving& nodes_;
  const int node_;
  int read_error_ = 0;
  int temporaries_ = 0;
};
