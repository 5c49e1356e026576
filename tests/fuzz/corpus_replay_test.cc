// Replays every fuzz corpus file through its target with the ordinary
// compiler, so an input that once found a fault stays a test for good and
// the targets' checks run on every build, fuzzer or not. A target whose
// corpus directory is missing or empty fails: its checks would never run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> target_names() {
  std::vector<std::string> names;
  for (const FuzzTarget& target : fuzz_targets()) names.push_back(target.name);
  std::sort(names.begin(), names.end());
  return names;
}

FuzzEntry entry_of(const std::string& name) {
  for (const FuzzTarget& target : fuzz_targets())
    if (target.name == name) return target.entry;
  return nullptr;
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryFileHoldsTheTargetsChecks) {
  const fs::path directory = fs::path(ZELMOR_FUZZ_CORPUS) / GetParam();
  ASSERT_TRUE(fs::is_directory(directory)) << directory << " is missing";
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(directory))
    if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << directory << " holds no input";
  const FuzzEntry entry = entry_of(GetParam());
  for (const fs::path& file : files) {
    try {
      entry(read_bytes(file));
    } catch (const FuzzCheckFailed& failure) {
      ADD_FAILURE() << file.filename().string() << ": " << failure.what;
    }
  }
}

std::string target_name(const ::testing::TestParamInfo<std::string>& target) {
  return target.param;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(target_names()), target_name);

}  // namespace
