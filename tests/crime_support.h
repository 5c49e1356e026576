// Helpers for the crime tests: the fraction that makes roll(k) give a chosen
// value, a door directory of accounts in memory, and a reading of row 22 as
// the fight flashes on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"

// The fraction for which roll(k) gives `value`.
inline double draw(int value, int k) {
  return (value + 0.5) / k;
}

inline UserRecord account(const char* name, int balance = 0) {
  UserRecord record;
  record.name.set(name);
  record.balance = static_cast<int16_t>(balance);
  return record;
}

inline void store_accounts(FakeEnv& env, const std::vector<UserRecord>& records) {
  std::string bytes;
  for (const UserRecord& record : records) bytes += encode_user_record(record);
  env.files.files[ACCOUNT_FILE_NAME] = bytes;
  config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(records.size());
}

inline UserRecord stored_account(FakeEnv& env, int record_number) {
  return decode_user_record(env.files.files[ACCOUNT_FILE_NAME].substr(
      static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE));
}

// Loads a stored account into a slot, as the door run and the search do.
inline void load_slot(FakeEnv& env, int slot, int record_number) {
  static_cast<UserRecord&>(user_slot(slot)) = stored_account(env, record_number);
  user_slot(slot).record_number = static_cast<int16_t>(record_number);
}

inline std::vector<std::string> log_records(FakeEnv& env) {
  std::vector<std::string> records;
  const std::string& bytes = env.files.files[LOG_FILE_NAME];
  for (std::size_t at = 0; at + LOG_RECORD_SIZE <= bytes.size(); at += LOG_RECORD_SIZE)
    records.push_back(bytes.substr(at, LOG_RECORD_SIZE));
  return records;
}

// A notice as ZELMOR.LOG holds it, built byte by byte: owner, unseen, the
// fake clock's date and time, three lines of 48 characters.
inline std::string notice_bytes(int owner, const std::vector<std::string>& lines) {
  std::string bytes;
  bytes += static_cast<char>(owner & 0xff);
  bytes += static_cast<char>((owner >> 8) & 0xff);
  bytes += std::string(2, '\0');
  bytes += "03-15-199612:00";
  for (std::size_t i = 0; i < 3; ++i) {
    std::string line = i < lines.size() ? lines[i] : "";
    line.resize(LOG_LINE_WIDTH, ' ');
    bytes += line;
  }
  return bytes;
}

// What the fight showed on row 22, one entry per label or flash: "Trap 1:"
// for a defender label (column 30), "R <CLICK>" for a flash at the robber's
// column 7, "D38 <CLICK>" for one at the defender's column 38. Colours are
// dropped. Every flash must be blanked again at its own column with 21
// blanks; a flash that is not adds "unblanked" to the list.
inline std::vector<std::string> fight_lines(const std::string& bytes) {
  struct Piece {
    int row = 0;
    int column = 0;
    std::string text;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end = bytes.find_first_of("fm", i);
      const std::string params = bytes.substr(i + 2, end - i - 2);
      if (bytes[end] == 'f') {
        const std::size_t semicolon = params.find(';');
        pieces.push_back(
            {std::stoi(params.substr(0, semicolon)), std::stoi(params.substr(semicolon + 1)), ""});
      }
      i = end + 1;
      continue;
    }
    if (!pieces.empty()) pieces.back().text += bytes[i];
    ++i;
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.row != 22) continue;
    if (piece.column == 30) {
      lines.push_back(piece.text);
      continue;
    }
    const bool blanked = i + 1 < pieces.size() && pieces[i + 1].row == 22 &&
                         pieces[i + 1].column == piece.column &&
                         pieces[i + 1].text == std::string(21, ' ');
    lines.push_back(
        (piece.column == 7 ? std::string("R ") : "D" + std::to_string(piece.column) + " ") +
        piece.text);
    if (!blanked) lines.push_back("unblanked");
    ++i;
  }
  return lines;
}
