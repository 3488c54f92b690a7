#include "pipeline/cipher_job.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvosen {

namespace {

ActiveKey selected_key() {
  ActiveKey active;
  active.key.name = "Cuenta";
  for (int k = 1; k <= 10; ++k) {
    user_key(active.key, k) = "clave numero " + std::to_string(k);
  }
  active.key.fattening = 1234.5;
  active.key.disorder = -0.0625;
  active.key.disorder_sign = 1;
  active.key.disorder_point = 3;
  active.record_count = 9;
  // Nonzero, like the nonempty book name below, so that a reset or a wrongly copied book part
  // shows up in the assertions.
  active.record_number = 4;
  active.book_name = "libro.key";
  return active;
}

TEST(CipherJobTest, ResetKeyPartEmptiesOnlyTheBookPart) {
  CipherJob job;
  job.active_key = selected_key();
  job.source_name = "a";
  job.source_path = "a";
  job.input_size = 77;
  reset_key_part(job);
  EXPECT_TRUE(job.active_key.book_name.empty());
  EXPECT_EQ(job.active_key.record_number, 0);
  EXPECT_EQ(job.active_key.key.name, "Cuenta");
  EXPECT_EQ(job.active_key.key.fattening, 1234.5);
  EXPECT_EQ(job.source_name, "a");
  EXPECT_EQ(job.source_path, std::optional<std::string>("a"));
  EXPECT_EQ(job.input_size, 77u);
}

TEST(CipherJobTest, LoadKeyCopiesTheKeyFieldsAndNothingElse) {
  const ActiveKey active = selected_key();
  CipherJob job;
  reset_key_part(job);
  load_key(job, active);
  const MasterKey& key = job.active_key.key;
  EXPECT_EQ(key.name, active.key.name);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(user_key(key, k), user_key(active.key, k)) << k;
  }
  EXPECT_EQ(key.fattening, active.key.fattening);
  EXPECT_EQ(key.disorder, active.key.disorder);
  EXPECT_EQ(key.disorder_sign, 1);
  EXPECT_EQ(key.disorder_point, 3);
  // The book part stays empty whatever the live state holds.
  EXPECT_TRUE(job.active_key.book_name.empty());
  // The live key has record 4; a load_key that assigned the whole ActiveKey would bring that 4
  // here.
  EXPECT_EQ(job.active_key.record_number, 0);
  EXPECT_FALSE(job.source_path.has_value());
  EXPECT_FALSE(job.destination_path.has_value());
}

TEST(CipherJobTest, LoadKeyReplacesAnEarlierKeyAndStopsAtTerminators) {
  CipherJob job;
  // Longer than its replacement, so a copy that overwrote only the first characters would leave a
  // visible tail.
  job.active_key.key.key3 = "a much longer earlier text";
  ActiveKey active = selected_key();
  // The length 11 counts 5 letters, the zero and 5 more letters. Without it the string would
  // already end at the zero and the cut in load_key would go untested.
  active.key.key3 = std::string("corta\0resto", 11);
  active.key.name = std::string("N\0x", 3);
  load_key(job, active);
  EXPECT_EQ(job.active_key.key.key3, "corta");
  EXPECT_EQ(job.active_key.key.name, "N");
}

TEST(CipherJobTest, SetNamesKeepsTheExactTextsAndResetsTheKeyPart) {
  CipherJob job;
  job.active_key = selected_key();
  const std::string source =
      "dir con blancos/datos \xF1"
      "a.txt";
  const std::string destination(400, 'd');  // longer than a name field
  set_names(job, source, destination);
  EXPECT_EQ(job.source_name, source);
  ASSERT_TRUE(job.source_path.has_value());
  EXPECT_EQ(*job.source_path, source);
  EXPECT_EQ(job.destination_name, destination);
  ASSERT_TRUE(job.destination_path.has_value());
  EXPECT_EQ(*job.destination_path, destination);
  EXPECT_TRUE(job.active_key.book_name.empty());
  EXPECT_EQ(job.active_key.record_number, 0);
  EXPECT_EQ(job.active_key.key.name, "Cuenta");
  EXPECT_TRUE(names_chosen(job));
}

// Presence is what counts, not the text: a name given empty is still a
// chosen name, and one path alone is not enough.
TEST(CipherJobTest, NamesChosenCountsPresenceNotText) {
  CipherJob job;
  EXPECT_FALSE(names_chosen(job));
  job.source_path = "";
  EXPECT_FALSE(names_chosen(job));
  job.destination_path = "";
  EXPECT_TRUE(names_chosen(job));
}

// The fattening stage seeds its filler from the job's clock: a job built by
// a run reads the system's clock, not a fixed one.
TEST(CipherJobTest, NewJobReadsTheSystemClock) {
  const CipherJob job;
  // Only the address is compared, so the result does not depend on the time.
  EXPECT_EQ(job.clock, &clock_seconds);
}

}  // namespace

}  // namespace tarvosen
