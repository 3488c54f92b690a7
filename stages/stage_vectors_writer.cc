// Writes the stage vectors of stages/testdata/ from the stages as they are:
//
//   stage_vectors_writer FOLDER
//
// writes FOLDER/stage_01.txt .. stage_23.txt, one file per stage, with the
// cases below: each case's input is encoded by the stage, and the output
// written beside it. A case whose output does not decode back to its input
// is not written (the program then ends with 1). Run it only to make the
// vectors anew on purpose, when the encoded format is meant to change: the
// vector test (stage_vectors_posix_test.cc) reads the files and expects
// today's outputs from every later version of the stages.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "stages/stage_tables.h"
#include "stages/stage_vectors_test_support.h"

namespace tarvosen {

namespace {

using stage_vectors::Bytes;
using stage_vectors::StageVector;

// Each byte is its index cut to eight bits, so the values wrap after 255: counting(400) runs 0 to
// 255 and then 0 to 143.
Bytes counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>(i);
  }
  return bytes;
}

// Pseudo-random bytes from a 32-bit state (the same on every machine).
Bytes scattered(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t s = seed;
  for (unsigned char& b : bytes) {
    // Unsigned 32-bit arithmetic wraps by definition, which keeps the sequence the same
    // everywhere. The state moves on before the first byte is taken, so changing the seed or
    // either constant changes every vector built from it.
    s = s * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator, taken modulo a power of two,
    // repeat after very short periods.
    b = static_cast<unsigned char>(s >> 24);
  }
  return bytes;
}

// The key most cases start from: user keys of different lengths, so that
// each repeats with its own period.
MasterKey base_key() {
  MasterKey key;
  key.name = "vectores";
  key.key1 = "uno";
  key.key2 = "dos dos";
  key.key3 = "tres3";
  key.key4 = "cuatro";
  key.key5 = "cin";
  key.key6 = "seis seis";
  key.key7 = "siete";
  key.key8 = "ocho!";
  key.key9 = "nueve";
  key.key10 = "diez diez d";
  // Ten significant digits with no zero among them; cases that need particular digits or a zero
  // overwrite this number or the next.
  key.fattening = 56789.12345;
  key.disorder = 3.14159;
  return key;
}

// Takes its arguments by value, so a caller may go on changing one key between cases without
// touching those already built. Output, clock, texts and confirmation keep StageVector's defaults
// until a case or main sets them.
StageVector vector(std::string title, MasterKey key, Bytes input) {
  StageVector v;
  v.title = std::move(title);
  v.key = std::move(key);
  v.input = std::move(input);
  return v;
}

// A key with the disorder number's sign and point fields as the key book
// gives them back.
MasterKey with_disorder(MasterKey key, double disorder, int sign, int point) {
  // The three fields are stored as given and not derived from one another, so the caller must keep
  // them consistent: -0.05 goes with sign 1 and point -1, 3.14 with sign 0 and point 1, 0.5 with
  // point 0.
  key.disorder = disorder;
  key.disorder_sign = sign;
  key.disorder_point = point;
  return key;
}

// Builds the cases shared by stages 1 to 10, then those for given texts, whose slots differ
// between stages 1 to 8, 9 and 10, and last the key combinations peculiar to single stages. Zero
// input is used where a pattern matters, since the output then shows the stage's own terms alone.
std::vector<StageVector> substitution_cases(int stage) {
  std::vector<StageVector> cases;
  const MasterKey key = base_key();
  cases.push_back(vector("built-in texts, 400 bytes: every text wraps", key,
                         counting(400)));
  cases.push_back(vector("built-in texts, empty input", key, {}));
  MasterKey plain = key;
  // user_key gives access to the numbered key inside the struct, so this empties it in the copy
  // only; the cases below still start from the full key.
  user_key(plain, stage).clear();
  cases.push_back(vector("plain copy: key" + std::to_string(stage) + " empty",
                         plain, counting(16)));
  if (stage <= 8) {
    StageVector given =
        vector("given text \"abc\", zero input: the text repeats every 3 bytes",
               key, Bytes(48, 0));
    given.texts[0] = "abc";
    cases.push_back(given);
  } else if (stage == 9) {
    StageVector all = vector(
        "given texts A, B and C from their starts 3, "
        "21 and 56",
        key, Bytes(80, 0));
    // The texts have 13, 32 and 70 characters, each longer than its start (3, 21, 56), so no start
    // is reduced here. The 80 input bytes outlast the longest text, so all three wrap.
    all.texts = {"texto A nueve", "texto B de la etapa nueve, largo",
                 "texto C de la etapa nueve, que pasa de los cincuenta y "
                 "seis caracteres"};
    cases.push_back(all);
    StageVector only_b =
        vector("given text B only: built-in A and C", key, Bytes(48, 0));
    // Slots 0 and 2 stay absent, which selects the built-in texts for A and C.
    only_b.texts[1] = "texto B de la etapa nueve, largo";
    cases.push_back(only_b);
    StageVector short_a = vector(
        "given text A shorter than its start 3: the start taken modulo its "
        "length",
        key, Bytes(12, 0));
    // Start 3 modulo length 2 is 1, so the text begins at 'b'.
    short_a.texts[0] = "ab";
    cases.push_back(short_a);
  } else {
    StageVector all = vector(
        "given texts A, B and C from their starts 0, "
        "5 and 32",
        key, Bytes(64, 0));
    // Lengths 12, 12 and 40 against starts 0, 5 and 32: again each start lies inside its text, and
    // 64 bytes are enough to wrap all of them.
    all.texts = {"texto A diez", "texto B diez",
                 "texto C de la etapa diez, bastante largo"};
    cases.push_back(all);
  }
  if (stage == 3) {
    MasterKey no_key2 = key;
    // key3 stays set, so this is not the plain copy tested above: only one term drops out.
    no_key2.key2.clear();
    cases.push_back(vector("key2 empty: its term is 0 at every byte", no_key2,
                           Bytes(24, 0)));
  }
  if (stage == 4) {
    // Lengths 2 and 3 have no common factor, so the pair returns after 2 * 3 = 6 bytes; 24 bytes
    // hold four rounds.
    MasterKey pair = key;
    pair.key1 = "ab";
    pair.key4 = "xyz";
    cases.push_back(vector(
        "key1 of 2 and key4 of 3 characters: the pair repeats every 6 bytes",
        pair, Bytes(24, 0)));
  }
  if (stage == 7) {
    MasterKey coupled = key;
    // These are base_key's values written out again, so the lengths named in the title hold here
    // whatever base_key contains.
    coupled.key5 = "cin";
    coupled.key3 = "tres3";
    cases.push_back(vector(
        "key5 of 3, key3 of 5 characters: key3 and key1 return at key5's end",
        coupled, Bytes(24, 0)));
    // key5 sets the round of 3 bytes. A one-character key3 covers position 0 only, and positions 1
    // and 2 give 0 before the round starts over.
    coupled.key3 = "t";
    cases.push_back(
        vector("key3 of 1 character, key5 of 3: the character, 0, 0, again",
               coupled, Bytes(24, 0)));
    coupled.key5.clear();
    // Has to be put back, because the previous case left key3 as "t".
    coupled.key3 = "tres3";
    cases.push_back(vector(
        "key5 empty: key3 and key1 give their first character at every byte",
        coupled, Bytes(24, 0)));
  }
  if (stage == 8) {
    // In the cases above key9 and key10 always differ, so only this one reaches the behaviour for
    // equal keys.
    MasterKey equal = key;
    equal.key9 = "igual";
    equal.key10 = "igual";
    cases.push_back(vector("key9 equal to key10: both terms subtracted", equal,
                           Bytes(24, 0)));
  }
  if (stage == 1) {
    MasterKey digits = key;
    // Ten different digits make the period visible: 24 bytes take the whole series twice and then
    // its first four digits.
    digits.fattening = 1234567890;
    cases.push_back(vector(
        "fattening digits 1234567890: byte 11 takes the first digit again",
        digits, Bytes(24, 0)));
  }
  return cases;
}

// Covers both sides of the block size, which is the digit product plus 5: sizes above 0 with whole
// blocks, tails and no block at all, then the ways in which the data stays as it is. The digits,
// point and sign in each key are chosen together to reach one product.
std::vector<StageVector> fattening_cases() {
  std::vector<StageVector> cases;
  // Digits 3111111111, point 1, positive: product 1*1*1*1*1*3 = 3, block
  // size 3 + 5 = 8, three filler bytes after every block.
  MasterKey key = with_disorder(base_key(), 3.14, 0, 1);
  key.fattening = 3111111111;
  // 20 bytes are 2 * 8 + 4, so 2 * 3 = 6 filler bytes are added and the output has 26.
  cases.push_back(
      vector("block size 8, 3 filler bytes: 20 bytes, two "
             "blocks and a 4-byte tail",
             key, counting(20)));
  StageVector later =
      vector("the same 20 bytes at another clock: other filler bytes", key,
             counting(20));
  // The filler depends on the clock, so the clock belongs to the vector; without a fixed value the
  // output could not be repeated.
  later.clock = 1700000000;
  cases.push_back(later);
  cases.push_back(
      vector("block size 8: 16 bytes, filler after the last block too", key,
             counting(16)));
  cases.push_back(
      vector("block size 8: 5 bytes, shorter than a block", key, counting(5)));
  // 100 = 12 * 8 + 4, giving 36 filler bytes and an output of 136.
  cases.push_back(vector("block size 8: 100 bytes, twelve blocks", key,
                         scattered(100, 11)));
  cases.push_back(vector("block size 8: empty input", key, {}));
  // Digits 2111011111, negative: d4 (0) is left out, product 1*1*1*1*2 = 2,
  // block size 7, two filler bytes.
  MasterKey negative = with_disorder(base_key(), -3.14, 1, 1);
  negative.fattening = 2111011111;
  cases.push_back(
      vector("negative disorder leaves d4 out: block size 7, 2 filler bytes",
             negative, counting(16)));
  MasterKey positive = with_disorder(base_key(), 3.14, 0, 1);
  // Same digits as the negative case: only the sign differs, which brings d4 = 0 into the product
  // and makes it 0.
  positive.fattening = 2111011111;
  cases.push_back(vector("positive disorder with d4 = 0: plain copy", positive,
                         counting(16)));
  // The point is itself a factor of the product, so 0 here cancels it whatever the digits are.
  MasterKey point_zero = with_disorder(base_key(), 0.5, 0, 0);
  point_zero.fattening = 3111111111;
  cases.push_back(
      vector("point position 0: plain copy", point_zero, counting(16)));
  // Digits 9911111111, point -1, negative: product -1*1*1*9*9 = -81, block
  // size -76.
  MasterKey below = with_disorder(base_key(), -0.05, 1, -1);
  below.fattening = 9911111111;
  // Unlike the plain copies above, the product is not 0 here; the data stays unchanged because -81
  // + 5 leaves no usable block size.
  cases.push_back(
      vector("negative block size: data unchanged", below, counting(20)));
  // Digits 5111111111, point -1, negative: product -5, block size 0.
  MasterKey zero = with_disorder(base_key(), -0.05, 1, -1);
  zero.fattening = 5111111111;
  cases.push_back(vector("block size 0: data unchanged", zero, counting(20)));
  return cases;
}

// The figures in these cases agree with a half length h equal to P plus the last five digits: for
// 1234567890 that is 6 + 7 + 8 + 9 + 0 = 30, so -24 gives 6 and 120 gives 150. The rotation is h +
// d0 while d0 is below h, and h otherwise.
std::vector<StageVector> disorder_cases() {
  std::vector<StageVector> cases;
  // Digits 1234567890, point -1, negative: P = -1*4*3*2*1 = -24, h = 6,
  // blocks of 12 rotated left by 7.
  const MasterKey small = with_disorder(base_key(), -0.0123456789, 1, -1);
  cases.push_back(
      vector("h = 6: 100 bytes, 8 blocks of 12 rotated by 7 and "
             "a 4-byte tail",
             small, counting(100)));
  cases.push_back(vector("h = 6: empty input", small, {}));
  // Digits 1234567890, point 1, positive: P = 120, h = 150, r = 151.
  const MasterKey large = with_disorder(base_key(), 1.23456789, 0, 1);
  cases.push_back(
      vector("h = 150: 1000 bytes, 3 blocks of 300 rotated by 151, 100 unmoved",
             large, counting(1000)));
  // One byte short of the 2 * 150 = 300 a block needs, so nothing moves.
  cases.push_back(
      vector("h = 150: 299 bytes, no whole block", large, counting(299)));
  // Digits 9111100000, point 1, negative: P = 9, h = 9, d0 not below h.
  const MasterKey halves = with_disorder(base_key(), -9.1111, 1, 1);
  // 40 bytes hold two blocks of 18 and a tail of 4.
  cases.push_back(
      vector("h = 9 and d0 = 9: the halves of 18-byte blocks "
             "swapped",
             halves, counting(40)));
  cases.push_back(vector("digits 3140000000: P = 0, plain copy",
                         with_disorder(base_key(), 3.14, 0, 1), counting(10)));
  // Digits 9999999999, point -1, negative: P = -6561, h negative.
  cases.push_back(vector("negative half length: no block, data unchanged",
                         with_disorder(base_key(), -0.09999999999, 1, -1),
                         counting(30)));
  // Digits 5111101112, point -1, negative: P = -5, h = -5 + 5 = 0.
  cases.push_back(vector("half length 0: no block, data unchanged",
                         with_disorder(base_key(), -0.05111101112, 1, -1),
                         counting(30)));
  return cases;
}

// Stages 13 to 22 use key1 to key10 in turn. The key is read in columns of three characters, and
// the codes of a column's second and third characters add up to its block length; characters left
// over after the last full column take no part.
std::vector<StageVector> column_cases(int stage) {
  std::vector<StageVector> cases;
  const int k = stage - 12;
  // The member's bias constant V, from the column-block table.
  const std::size_t v =
      stage_table::kColumnRows[static_cast<std::size_t>(stage - 13)].bias;
  MasterKey key = base_key();
  const std::string key_name = "key" + std::to_string(k);
  user_key(key, k) = "!!!!!";
  cases.push_back(
      vector(key_name + " of 5 characters: plain copy", key, counting(20)));
  // "!!!!!!": two full columns, blocks of 33 + 33 bytes split at 33 + V.
  user_key(key, k) = "!!!!!!";
  // A block is taken only while its 66 bytes and V more remain, so one byte less leaves everything
  // as tail.
  cases.push_back(vector(key_name + " \"!!!!!!\": 66 + V - 1 bytes, all tail",
                         key, counting(66 + v - 1)));
  cases.push_back(vector(
      key_name + " \"!!!!!!\": 66 + V bytes, one block and a V-byte tail", key,
      counting(66 + v)));
  // 198 is three blocks of 66. Before the third, 66 + V + 5 bytes remain, just enough to take it,
  // and V + 5 are left as tail.
  cases.push_back(vector(key_name +
                             " \"!!!!!!\": 198 + V + 5 bytes, two blocks, "
                             "the next cycle's first and a tail",
                         key, counting(198 + v + 5)));
  cases.push_back(vector(key_name + " \"!!!!!!\": empty input", key, {}));
  if (stage == 13) {
    // B + C is 66 + 67 = 133 and E + F is 69 + 70 = 139; G fills no column. 600 - 2 * 272 leaves
    // 56.
    user_key(key, k) = "ABCDEFG";
    cases.push_back(vector(
        "key1 \"ABCDEFG\": blocks of 133 and 139, cycle 272, a 56-byte tail",
        key, counting(600)));
    // The literal is split because B, C and D are hexadecimal digits: joined to \x90 they would be
    // read as part of the escape.
    user_key(key, k) =
        "A\xF0\x90"
        "BCD";
    cases.push_back(vector(
        "key1 with codes above 127: a column of 240 + 144 bytes, no bias", key,
        scattered(400, 13)));
  }
  if (stage == 18) {
    // The tab has code 9, so column 0 gives 9 + 66 = 75 bytes and column 1 gives 33 + 33 = 66.
    user_key(key, k) = "A\tB!!!";
    cases.push_back(
        vector("key6 with a tab second: bias 0 at column 0, 16 at column 1",
               key, counting(75 + 66 + 16 + 10)));
  }
  if (stage == 22) {
    // 21 columns use 63 characters; the last one, '/', is left out.
    user_key(key, k) =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
    cases.push_back(vector("key10 of 64 characters: 21 full columns", key,
                           scattered(400, 22)));
  }
  return cases;
}

// The long case applies when the confirmation file is at least as long as the input, the short
// case when it is shorter. The bytes 41 and 10 in the titles are hexadecimal.
std::vector<StageVector> confirmation_cases() {
  std::vector<StageVector> cases;
  MasterKey key = base_key();
  key.fattening = 123;  // digits 1230000000
  key.disorder = 3.14;  // digits 3140000000
  StageVector v = vector("long case: 41 41 with 10 10 10", key, {0x41, 0x41});
  v.confirmation = Bytes{0x10, 0x10, 0x10};
  cases.push_back(v);
  // Assigning a whole new vector also drops the previous case's confirmation, so none carries
  // over.
  v = vector("short case: 41 41 41 with 10", key, {0x41, 0x41, 0x41});
  v.confirmation = Bytes{0x10};
  cases.push_back(v);
  v = vector("empty confirmation file: short case, 255 at every byte", key,
             counting(12));
  // An empty file that is present, and so not the same as the "no confirmation file" case, which
  // never assigns this field.
  v.confirmation = Bytes{};
  cases.push_back(v);
  v = vector("confirmation file as long as the input: long case", key,
             counting(12));
  v.confirmation = scattered(12, 23);
  cases.push_back(v);
  v = vector("empty input", key, {});
  v.confirmation = Bytes{0x10};
  cases.push_back(v);
  v = vector("no confirmation file: copied unchanged", key, counting(12));
  cases.push_back(v);
  MasterKey other = base_key();
  other.disorder = -0.000123456789;
  v = vector("short case over 25 bytes with 7 confirmation bytes", other,
             scattered(25, 24));
  v.confirmation = scattered(7, 25);
  cases.push_back(v);
  return cases;
}

// The ranges must match those in family, which names the same groups in the file header. Any
// number above 22 falls through to the confirmation cases.
std::vector<StageVector> cases_of(int stage) {
  if (stage <= 10) return substitution_cases(stage);
  if (stage == 11) return fattening_cases();
  if (stage == 12) return disorder_cases();
  if (stage <= 22) return column_cases(stage);
  return confirmation_cases();
}

const char* family(int stage) {
  if (stage <= 10) return "a substitution stage";
  if (stage == 11) return "the fattening stage";
  if (stage == 12) return "the disorder stage";
  if (stage <= 22) return "a column-block stage";
  return "the confirmation stage";
}

}  // namespace

}  // namespace tarvosen

using namespace tarvosen;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stage_vectors_writer FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  int status = 0;
  for (int stage = 1; stage <= 23; ++stage) {
    std::string text = "# Vectors of stage ";
    text += std::to_string(stage);
    text += ", ";
    text += family(stage);
    text +=
        ". Made by stage_vectors_writer\n"
        "# (stages/stage_vectors_writer.cc) from the stages as they were "
        "when it ran:\n"
        "# each output is what encoding its input gave. The vector test "
        "expects\n"
        "# that output from the encoding and the input back from the "
        "decoding.\n"
        "# The form of the file is described in README.md beside it.\n\n"
        "stage ";
    text += std::to_string(stage);
    text += '\n';
    // The reference lets the loop fill in each output; the returned vector lives until the loop
    // ends.
    for (StageVector& v : cases_of(stage)) {
      const stage_vectors::StageRun encoded = stage_vectors::run_vector_stage(
          stage, Direction::encoding, v, v.input);
      v.output = encoded.output;
      // Decodes the output just stored, under the same key, texts, clock and confirmation as the
      // encoding.
      const stage_vectors::StageRun decoded = stage_vectors::run_vector_stage(
          stage, Direction::decoding, v, v.output);
      // The written flags are checked as well because, for the empty-input cases, an empty output
      // would equal the input even if a stage had written nothing.
      if (!encoded.written || !decoded.written || decoded.output != v.input) {
        std::cerr << "stage " << stage << ", '" << v.title
                  << "': the output does not decode to the input\n"
                  << encoded.messages << decoded.messages << "\n";
        status = 1;
        // Only this case is left out; the stage's file is still written with the others, so the
        // exit code must be looked at before the files are used.
        continue;
      }
      text += "\n" + stage_vectors::format_vector(stage, v);
    }
    char name[32];
    // The name carries its own slash and a two-digit number: stage 1 gives "/stage_01.txt".
    std::snprintf(name, sizeof name, "/stage_%02d.txt", stage);
    // Binary mode keeps line ends as single '\n' bytes on Windows too. An existing file is
    // replaced, but a missing folder is not created.
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open shows up here as well, since writing to an unopened stream sets its error
    // state. The loop then goes on with the next stage.
    if (!out) {
      std::cerr << "cannot write " << folder << name << "\n";
      status = 1;
    }
  }
  return status;
}
