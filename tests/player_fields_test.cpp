// The table of player fields in docs/headless.md against the record's list
// of fields: the same fields in the same order, with the same types and
// meanings, so that the documented state lines are the ones the runner writes.
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "duel/player.h"

namespace {
// The rows of the table under "### Player fields", one a line, as written.
std::string DocumentedRows() {
  std::ifstream in(std::string(STARDUEL_SOURCE_DIR) + "/docs/headless.md");
  std::string rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      inSection = line == "### Player fields";
    } else if (inSection && line.starts_with("| `")) {
      rows += line + "\n";
    }
  }
  return rows;
}

// On a difference the message shows the rows to change.
TEST(PlayerFields, TheDocumentedTableIsTheRecordsList) {
#define TABLE_ROW(type, name, meaning) "| `" #name "` | `" #type "` | " meaning " |\n"
  const std::string expected = PLAYER_FIELDS(TABLE_ROW);
#undef TABLE_ROW
  EXPECT_EQ(DocumentedRows(), expected) << "docs/headless.md, table under ### Player fields";
}
}  // namespace
