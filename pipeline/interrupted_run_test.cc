// A run of the built program that is interrupted mid-stage leaves no work
// file behind. Starts the executable (TARVOSEN_EXE, or ../shell/tarvosen
// from this test's build folder) in a fresh temporary directory.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_support.h"

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

std::string executable() {
  if (const char* given = std::getenv("TARVOSEN_EXE")) {
    return fs::absolute(given).string();
  }
  std::error_code error;
  const fs::path beside = fs::absolute("../shell/tarvosen", error);
  return !error && fs::exists(beside) ? beside.string() : std::string();
}


// Starts the program in dir with the parameters, standard input from
// input_file and standard output into output_file. Returns the child's id.
pid_t start(const std::string& program, const fs::path& dir,
            const std::vector<std::string>& parameters,
            const fs::path& input_file, const fs::path& output_file) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir_text = dir.string();
  const std::string in_text = input_file.string();
  const std::string out_text = output_file.string();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir_text.c_str()) != 0) _exit(120);
    const int in = open(in_text.c_str(), O_RDONLY);
    const int out = open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    execv(argv[0], argv.data());
    _exit(122);
  }
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return status;
}

class InterruptedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = executable();
    if (program_.empty()) GTEST_SKIP() << "the built program is not there";
    dir_ = test_support::make_temp_folder("tarvosen_interrupt_");
    logs_ = dir_.string() + "_logs";
    fs::create_directories(logs_);
    // A key book with one record through the secondary key menu.
    std::ofstream(logs_ / "book.in")
        << "A\n1\nprimera\nuno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\n"
           "ocho\nnueve\ndiez\n56789.12345\n3.14\nS\n";
    const int status = wait_for(start(program_, dir_, {"libro.key"},
                                      logs_ / "book.in", logs_ / "book.out"));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 6);
    ASSERT_EQ(fs::file_size(dir_ / "libro.key"), 705u);
    std::ofstream(logs_ / "empty.in");
    // A source large enough that every stage takes a while.
    std::ofstream source(dir_ / "big.bin", std::ios::binary);
    std::mt19937 generator(7);
    std::string chunk(1 << 20, '\0');
    for (char& c : chunk) c = static_cast<char>(generator());
    for (int i = 0; i < 32; ++i) source << chunk;
  }
  void TearDown() override {
    test_support::remove_temp_folder(dir_);
    test_support::remove_temp_folder(logs_);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Entries of the directory that are work files.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names;
    for (const std::string& name : files()) {
      if (name.find("qvt0") != std::string::npos) names.push_back(name);
    }
    return names;
  }
  // Waits until work files are on disk or the child ended; true for the
  // first.
  bool wait_for_work_files(pid_t child, int& status) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < give_up) {
      if (!work_files().empty()) return true;
      if (waitpid(child, &status, WNOHANG) == child) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }
  // Runs the batch command; once its work files appear, waits the delay,
  // sends the signal and returns the child's status. work_files_seen tells
  // whether work files were on disk just before the signal.
  // Empty when the run ended on its own before the signal.
  std::optional<int> interrupt(const std::vector<std::string>& parameters,
                               std::chrono::milliseconds delay,
                               int signal_number, bool& work_files_seen) {
    const pid_t child = start(program_, dir_, parameters, logs_ / "empty.in",
                              logs_ / "run.out");
    int status = 0;
    if (!wait_for_work_files(child, status)) {
      ADD_FAILURE() << "no work file appeared";
      kill(child, SIGKILL);
      return wait_for(child);
    }
    std::this_thread::sleep_for(delay);
    work_files_seen = !work_files().empty();
    if (waitpid(child, &status, WNOHANG) == child) return std::nullopt;
    if (!work_files_seen) {
      // The run is past its last discard and about to end: a signal now
      // would prove nothing. Let it end and try again earlier.
      wait_for(child);
      return std::nullopt;
    }
    kill(child, signal_number);
    return wait_for(child);
  }
  // A whole run; returns how long it held work files.
  std::chrono::milliseconds whole_run(const std::vector<std::string>& words,
                                      int expected_code) {
    const pid_t child =
        start(program_, dir_, words, logs_ / "empty.in", logs_ / "run.out");
    int status = 0;
    EXPECT_TRUE(wait_for_work_files(child, status));
    const auto begin = std::chrono::steady_clock::now();
    status = wait_for(child);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expected_code);
    return took;
  }

  std::string program_;
  fs::path dir_;
  fs::path logs_;
};

TEST_F(InterruptedRunTest, InterruptedRunsLeaveNoWorkFile) {
  // Whole runs first: how long each direction takes, and nothing left.
  const std::vector<std::string> encode = {"libro.key", "1", "c", "big.bin",
                                           "enc.bin", "0"};
  const std::vector<std::string> decode = {"libro.key", "1", "d", "enc.bin",
                                           "dec.bin"};
  const auto encoding_time = whole_run(encode, 4);
  const auto decoding_time = whole_run(decode, 3);
  ASSERT_EQ(files(), (std::vector<std::string>{"big.bin", "dec.bin",
                                               "enc.bin", "libro.key"}));
  ASSERT_EQ(read_file(dir_ / "dec.bin"), read_file(dir_ / "big.bin"));
  fs::remove(dir_ / "dec.bin");
  const std::string enc_bytes = read_file(dir_ / "enc.bin");

  struct Case {
    bool decoding;
    int percent;  // of the whole run's time
    int signal_number;
  };
  const Case cases[] = {{false, 10, SIGINT}, {false, 40, SIGTERM},
                        {false, 70, SIGHUP}, {true, 15, SIGINT},
                        {true, 45, SIGTERM}, {true, 75, SIGINT}};
  for (const Case& c : cases) {
    const auto whole = c.decoding ? decoding_time : encoding_time;
    std::vector<std::string> words = c.decoding ? decode : encode;
    words[4] = "out.bin";
    const std::string which =
        (c.decoding ? "decoding at " : "encoding at ") +
        std::to_string(c.percent) + "%";
    // A run that ends on its own before the signal (the machine was faster
    // this time) is tried again with half the delay.
    bool seen = false;
    std::optional<int> interrupted;
    auto delay = whole * c.percent / 100;
    for (int attempt = 0; attempt < 6 && !interrupted; ++attempt) {
      interrupted = interrupt(words, delay, c.signal_number, seen);
      delay /= 2;
    }
    ASSERT_TRUE(interrupted.has_value()) << which << ": never interrupted";
    const int status = *interrupted;
    EXPECT_TRUE(seen) << which;
    ASSERT_TRUE(WIFSIGNALED(status)) << which;
    EXPECT_EQ(WTERMSIG(status), c.signal_number) << which;
    EXPECT_TRUE(work_files().empty()) << which;
    // Only the destination may have been begun.
    std::error_code error;
    fs::remove(dir_ / "out.bin", error);
    EXPECT_EQ(files(), (std::vector<std::string>{"big.bin", "enc.bin",
                                                 "libro.key"}))
        << which;
    EXPECT_EQ(read_file(dir_ / "enc.bin"), enc_bytes) << which;
  }
}

}  // namespace

#endif  // _WIN32
