// End-to-end transcript runner: executes the steps of one or more transcript
// files (format in README.md) against the program under test. POSIX only: the
// Windows build is run through a prefix such as wine.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once by main, from the environment first and then from the command line, which wins; the
// cases only read it.
struct Options {
  std::string exe;
  // Words put in front of the program in the argument list. When empty, the program is started
  // directly.
  std::vector<std::string> runner;
  // Drops the carriage return before a line feed from captured output before stdout, contains and
  // lacks compare it. Files are still compared byte for byte.
  bool crlf = false;
  // File names and parameters are given to the system in UTF-8 (their
  // Windows-1252 bytes read as characters), as a UTF-8 shell gives them to
  // Wine; otherwise they are bytes as written.
  bool utf8_names = false;
  // Leaves each working directory in place and prints its path, for inspection after the run.
  bool keep = false;
  // The cases must be carried out completely and at least one expectation
  // must not hold (checks the runner itself).
  bool must_fail = false;
  // Applies to each start of the program, not to a whole case.
  int timeout_seconds = 60;
};

struct RunResult {
  bool ran = false;
  int exit_code = -1;
  std::string out;
  std::string err;
};

struct CaseState {
  std::string case_name;
  bool utf8_names = false;
  fs::path dir;
  // The checked-in files the fixture step copies from: the data folder
  // beside the case's folder (tests/e2e/data for tests/e2e/cases/x.case).
  fs::path data_dir;
  std::string pending_input;
  bool unprivileged = false;  // runs drop root for an unprivileged user
  // Environment variables every later run gets (set, or with no value
  // removed). The program speaks the locale's character set, so a native
  // run starts under the C locale, whose console bytes are the program's
  // own, unless the case says otherwise.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Replaced by each run, so the checks refer to the latest one.
  RunResult last;
  int failures = 0;    // errors: the case could not be carried out
  int mismatches = 0;  // expectations that did not hold
};

// Only counts and reports. The caller must then return false to stop the case.
void fail(CaseState& state, int line, const std::string& what) {
  ++state.failures;
  std::cerr << state.case_name << ":" << line << ": " << what << "\n";
}

// Does not stop the case: later expectations are still checked, so one pass can report several
// that do not hold.
void mismatch(CaseState& state, int line, const std::string& what) {
  ++state.mismatches;
  std::cerr << state.case_name << ":" << line << ": " << what << "\n";
}

// Returns -1 for any other character, which callers must test before they combine two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escapes of a piece of text. Returns false on a bad escape.
// no_break is set when the text ends in \c.
bool decode(const std::string& text, std::string& bytes, bool* no_break,
            std::string& error) {
  bytes.clear();
  if (no_break) *no_break = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "backslash at end of text";
      return false;
    }
    char e = text[++i];
    switch (e) {
      case '\\':
        bytes += '\\';
        break;
      case '"':
        bytes += '"';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'c':
        if (i + 1 != text.size() || !no_break) {
          error = "\\c is allowed only at the end of a block line";
          return false;
        }
        *no_break = true;
        break;
      case 'x': {
        int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

// Splits a step line into words: blanks separate, double quotes group (and
// may give an empty word); escapes are decoded.
bool split_words(const std::string& line, std::vector<std::string>& words,
                 std::string& error) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string raw;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          raw += line[i];
          ++i;
        }
        raw += line[i];
        ++i;
      }
      if (i >= line.size()) {
        error = "unterminated quoted word";
        return false;
      }
      ++i;  // closing quote
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        error = "quoted word must be followed by a blank";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        raw += line[i];
        ++i;
      }
    }
    std::string word;
    if (!decode(raw, word, nullptr, error)) return false;
    words.push_back(word);
  }
  return true;
}

bool read_file(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const fs::path& path, const std::string& bytes, bool append) {
  std::ofstream out(
      path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Writes bytes with escapes that decode understands, so shown output can be pasted into a block. A
// carriage return appears as \x0D.
std::string printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      shown += buffer;
    }
  }
  return shown;
}

// Describes the first difference between expected and actual bytes.
std::string difference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() &&
         expected[at] == actual[at])
    ++at;
  std::size_t from = at > 60 ? at - 60 : 0;
  std::ostringstream text;
  text << "first difference at byte " << at << " (expected " << expected.size()
       << " bytes, got " << actual.size() << ")\n    expected: ..."
       << printable(expected.substr(from, at - from + 60))
       << "\n    actual:   ..."
       << printable(actual.substr(from, at - from + 60));
  return text.str();
}

std::string without_cr_before_lf(const std::string& bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
      continue;
    result += bytes[i];
  }
  return result;
}

// Runs program with arguments in dir, standard input from input, standard
// output and standard error captured.
// The user runs become after an as-user step when the runner is root.
constexpr uid_t kUnprivilegedId = 65534;

RunResult run_process(
    const Options& options, const std::string& program,
    const std::vector<std::string>& args, const fs::path& dir,
    const std::string& input, bool unprivileged,
    const std::vector<std::pair<std::string, std::optional<std::string>>>&
        environment,
    std::string& error) {
  RunResult result;
  const fs::path in_path =
      dir.parent_path() / (dir.filename().string() + ".stdin");
  const fs::path out_path =
      dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path err_path =
      dir.parent_path() / (dir.filename().string() + ".stderr");
  if (!write_file(in_path, input, false)) {
    error = "cannot write the standard input file";
    return result;
  }
  std::vector<std::string> argv_text = options.runner;
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir_text = dir.string();
  const std::string in_text = in_path.string();
  const std::string out_text = out_path.string();
  const std::string err_text = err_path.string();

  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    error = "fork failed";
    return result;
  }
  if (child == 0) {
    if (chdir(dir_text.c_str()) != 0) _exit(125);
    int in_fd = open(in_text.c_str(), O_RDONLY);
    int out_fd = open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(125);
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
      _exit(125);
    close(in_fd);
    close(out_fd);
    close(err_fd);
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
         setuid(kUnprivilegedId) != 0)) {
      _exit(125);
    }
    for (const auto& [name, value] : environment) {
      if (value ? setenv(name.c_str(), value->c_str(), 1) != 0
                : unsetenv(name.c_str()) != 0) {
        _exit(125);
      }
    }
    setpgid(0, 0);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) {
      error = "waitpid failed";
      return result;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      error = "the program did not end within the time limit (killed)";
      read_file(out_path, result.out);
      read_file(err_path, result.err);
      fs::remove(in_path);
      fs::remove(out_path);
      fs::remove(err_path);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  read_file(out_path, result.out);
  read_file(err_path, result.err);
  // What the program wrote on standard error is shown as it was before.
  std::cerr << result.err;
  std::error_code ignored;
  fs::remove(in_path, ignored);
  fs::remove(out_path, ignored);
  fs::remove(err_path, ignored);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    if (result.exit_code == 127) {
      error = "the program could not be started: " + argv_text[0];
      return result;
    }
  } else if (WIFSIGNALED(status)) {
    error =
        "the program was ended by signal " + std::to_string(WTERMSIG(status));
    return result;
  }
  result.ran = true;
  return result;
}

// Accepts digits only, with no sign or blank. On false, value may already hold the digits read
// before the bad character, so callers must not use it.
bool parse_number(const std::string& text, std::uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Pseudo-random bytes from a seed: a 64-bit mixing generator, the same bytes
// on every machine.
std::string random_bytes(std::uint64_t size, std::uint64_t seed) {
  std::string bytes;
  bytes.resize(size);
  std::uint64_t x = seed;
  // Each round makes 8 bytes and the inner loop cuts the last one short: for size 10 the second
  // round gives 2. A longer size with the same seed begins with the same bytes.
  for (std::uint64_t i = 0; i < size; i += 8) {
    x += 0x9E3779B97F4A7C15ull;
    // The mixing works on a copy; x itself only moves on by the fixed step.
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (std::uint64_t k = 0; k < 8 && i + k < size; ++k) {
      // Taken lowest byte first by shifting, so the machine's byte order has no influence.
      bytes[i + k] = static_cast<char>((z >> (8 * k)) & 0xFF);
    }
  }
  return bytes;
}

// The name as the system is given it: with utf8_names, each byte from 0x80
// is a Windows-1252 character written in UTF-8.
std::string system_spelling(const CaseState& state, const std::string& name) {
  if (!state.utf8_names) return name;
  // The characters of 0x80 to 0x9F; the five bytes Windows-1252 leaves
  // undefined stand for the control characters of the same number.
  static const char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const unsigned code =
        byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

// A file name of the working directory; names may not leave it.
bool work_path(CaseState& state, int line, const std::string& name,
               fs::path& path) {
  fs::path relative(system_spelling(state, name));
  if (name.empty() || relative.is_absolute()) {
    fail(state, line,
         "file names must be relative and not empty: '" + name + "'");
    return false;
  }
  for (const auto& part : relative) {
    if (part == "..") {
      fail(state, line,
           "file names may not leave the working directory: " + name);
      return false;
    }
  }
  path = state.dir / relative;
  return true;
}

// next is the first line not yet used. run_case and read_block both move it, so after a step with
// a block the case goes on behind its .end.
struct Transcript {
  std::vector<std::string> lines;
  std::size_t next = 0;
};

// Reads the block that follows a step; false when .end is missing.
bool read_block(Transcript& transcript, CaseState& state, int line,
                std::string& bytes) {
  bytes.clear();
  while (transcript.next < transcript.lines.size()) {
    std::string text = transcript.lines[transcript.next++];
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text == ".end") return true;
    std::string decoded;
    bool no_break = false;
    std::string error;
    if (!decode(text, decoded, &no_break, error)) {
      fail(state, static_cast<int>(transcript.next), error);
      return false;
    }
    bytes += decoded;
    if (!no_break) bytes += '\n';
  }
  fail(state, line, "text block without .end");
  return false;
}

// The block's lines (each without its line feed) for contains / lacks.
std::vector<std::string> block_pieces(const std::string& bytes) {
  // "a", an empty line and "b" give three pieces; the line feed at the very end adds no fourth.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      pieces.push_back(bytes.substr(start));
      break;
    }
    pieces.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool need_words(CaseState& state, int line,
                const std::vector<std::string>& words, std::size_t count) {
  if (words.size() != count) {
    fail(state, line,
         "'" + words[0] + "' takes " + std::to_string(count - 1) + " words");
    return false;
  }
  return true;
}

bool need_run(CaseState& state, int line) {
  // A run that fails ends its case, so this catches a check placed before the first run.
  if (!state.last.ran) {
    fail(state, line, "no completed run to check");
    return false;
  }
  return true;
}

std::string actual_output(const Options& options, const CaseState& state) {
  return options.crlf ? without_cr_before_lf(state.last.out) : state.last.out;
}

// Runs one step; returns false when the case cannot go on.
bool run_step(const Options& options, Transcript& transcript, CaseState& state,
              int line, const std::vector<std::string>& words) {
  const std::string& step = words[0];
  std::string block;
  fs::path path, other;
  std::error_code code;

  if (step == "file" || step == "append") {
    if (!need_words(state, line, words, 2) ||
        !read_block(transcript, state, line, block))
      return false;
    if (!work_path(state, line, words[1], path)) return false;
    if (!write_file(path, block, step == "append")) {
      fail(state, line, "cannot write " + words[1]);
      return false;
    }
  } else if (step == "fill") {
    std::uint64_t count = 0;
    if (!need_words(state, line, words, 4)) return false;
    int byte_hi = words[3].size() == 2 ? hex_value(words[3][0]) : -1;
    int byte_lo = words[3].size() == 2 ? hex_value(words[3][1]) : -1;
    if (!parse_number(words[2], count) || byte_hi < 0 || byte_lo < 0) {
      fail(state, line, "fill NAME COUNT HH");
      return false;
    }
    if (!work_path(state, line, words[1], path)) return false;
    if (!write_file(
            path, std::string(count, static_cast<char>(byte_hi * 16 + byte_lo)),
            true)) {
      fail(state, line, "cannot write " + words[1]);
      return false;
    }
  } else if (step == "random") {
    std::uint64_t size = 0, seed = 0;
    if (!need_words(state, line, words, 4)) return false;
    if (!parse_number(words[2], size) || !parse_number(words[3], seed)) {
      fail(state, line, "random NAME SIZE SEED");
      return false;
    }
    if (!work_path(state, line, words[1], path)) return false;
    if (!write_file(path, random_bytes(size, seed), false)) {
      fail(state, line, "cannot write " + words[1]);
      return false;
    }
  } else if (step == "copy") {
    if (!need_words(state, line, words, 3) ||
        !work_path(state, line, words[1], path) ||
        !work_path(state, line, words[2], other))
      return false;
    fs::copy_file(path, other, fs::copy_options::overwrite_existing, code);
    if (code) {
      fail(state, line, "cannot copy " + words[1] + ": " + code.message());
      return false;
    }
  } else if (step == "fixture") {
    // fixture DATA_NAME [NAME]: a checked-in file of the data folder, copied
    // into the working directory (as NAME, else under its own file name).
    if (words.size() != 2 && words.size() != 3) {
      fail(state, line, "fixture DATA_NAME [NAME]");
      return false;
    }
    const fs::path relative(words[1]);
    bool inside = !words[1].empty() && !relative.is_absolute();
    for (const auto& part : relative) inside = inside && part != "..";
    if (!inside) {
      fail(state, line,
           "fixture names a file inside the data folder: " + words[1]);
      return false;
    }
    const std::string name =
        words.size() == 3 ? words[2] : relative.filename().string();
    if (!work_path(state, line, name, path)) return false;
    fs::copy_file(state.data_dir / relative, path,
                  fs::copy_options::overwrite_existing, code);
    if (code) {
      fail(state, line,
           "cannot copy the fixture " + (state.data_dir / relative).string() +
               ": " + code.message());
      return false;
    }
  } else if (step == "folder") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    fs::create_directories(path, code);
    if (code) {
      fail(state, line, "cannot make the folder " + words[1]);
      return false;
    }
  } else if (step == "link") {
    if (!need_words(state, line, words, 3) ||
        !work_path(state, line, words[1], path))
      return false;
    fs::create_symlink(words[2], path, code);
    if (code) {
      fail(state, line, "cannot link " + words[1] + ": " + code.message());
      return false;
    }
  } else if (step == "folder") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    if (!fs::create_directory(path, code)) {
      fail(state, line, "cannot make the folder " + words[1]);
      return false;
    }
  } else if (step == "fifo") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    if (::mkfifo(path.c_str(), 0666) != 0) {
      fail(state, line, "cannot make the FIFO " + words[1]);
      return false;
    }
  } else if (step == "mode") {
    if (!need_words(state, line, words, 3) ||
        !work_path(state, line, words[1], path))
      return false;
    fs::permissions(
        path, static_cast<fs::perms>(std::stoi(words[2], nullptr, 8)), code);
    if (code) {
      fail(state, line, "cannot change the mode of " + words[1]);
      return false;
    }
  } else if (step == "env" || step == "unset") {
    if (!need_words(state, line, words, step == "env" ? 3 : 2)) return false;
    std::optional<std::string> value;
    if (step == "env") value = words[2];
    state.environment.emplace_back(words[1], value);
  } else if (step == "as-user") {
    // Anyone may make and delete names in the working directory.
    fs::permissions(state.dir, fs::perms::all, code);
    if (code) {
      fail(state, line, "cannot open the working directory to every user");
      return false;
    }
    state.unprivileged = true;
  } else if (step == "remove") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    if (!fs::remove(path, code)) {
      fail(state, line, "cannot remove " + words[1]);
      return false;
    }
  } else if (step == "exe-copy") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    fs::copy_file(options.exe, path, fs::copy_options::overwrite_existing,
                  code);
    if (code) {
      fail(state, line, "cannot copy the executable: " + code.message());
      return false;
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, code);
  } else if (step == "patch") {
    std::string bytes;
    if (!need_words(state, line, words, 4) ||
        !work_path(state, line, words[1], path))
      return false;
    if (words[2].size() != words[3].size() || words[2].empty()) {
      fail(state, line,
           "patch: FIND and REPLACE must have the same, nonzero length");
      return false;
    }
    if (!read_file(path, bytes)) {
      fail(state, line, "cannot read " + words[1]);
      return false;
    }
    std::size_t at = bytes.find(words[2]);
    if (at == std::string::npos) {
      fail(state, line, "patch: bytes not found in " + words[1]);
      return false;
    }
    bytes.replace(at, words[3].size(), words[3]);
    auto perms = fs::status(path).permissions();
    if (!write_file(path, bytes, false)) {
      fail(state, line, "cannot write " + words[1]);
      return false;
    }
    fs::permissions(path, perms, code);
  } else if (step == "input") {
    if (!need_words(state, line, words, 1) ||
        !read_block(transcript, state, line, block))
      return false;
    state.pending_input = block;
  } else if (step == "run" || step == "run-exe") {
    std::string program = options.exe;
    std::vector<std::string> args;
    for (auto word = words.begin() + 1; word != words.end(); ++word) {
      args.push_back(system_spelling(state, *word));
    }
    if (step == "run-exe") {
      if (words.size() < 2 || !work_path(state, line, words[1], path))
        return false;
      program = path.string();
      args.erase(args.begin());
    }
    std::string error;
    state.last =
        run_process(options, program, args, state.dir, state.pending_input,
                    state.unprivileged, state.environment, error);
    state.pending_input.clear();
    if (!error.empty()) {
      fail(state, line, error);
      if (!state.last.out.empty()) {
        std::cerr << "    output so far: "
                  << printable(state.last.out.substr(0, 2000)) << "\n";
      }
      return false;
    }
  } else if (step == "exit") {
    std::uint64_t expected = 0;
    if (!need_words(state, line, words, 2) || !parse_number(words[1], expected))
      return false;
    if (!need_run(state, line)) return false;
    if (static_cast<std::uint64_t>(state.last.exit_code) != expected) {
      mismatch(state, line,
               "exit code " + std::to_string(state.last.exit_code) +
                   ", expected " + words[1]);
    }
  } else if (step == "stdout") {
    if (!need_words(state, line, words, 1) ||
        !read_block(transcript, state, line, block))
      return false;
    if (!need_run(state, line)) return false;
    const std::string actual = actual_output(options, state);
    if (actual != block)
      mismatch(state, line,
               "standard output differs: " + difference(block, actual));
  } else if (step == "stderr") {
    if (!need_words(state, line, words, 1) ||
        !read_block(transcript, state, line, block))
      return false;
    if (!need_run(state, line)) return false;
    const std::string actual =
        options.crlf ? without_cr_before_lf(state.last.err) : state.last.err;
    if (actual != block)
      mismatch(state, line,
               "standard error differs: " + difference(block, actual));
  } else if (step == "contains" || step == "lacks") {
    if (!need_words(state, line, words, 1) ||
        !read_block(transcript, state, line, block))
      return false;
    if (!need_run(state, line)) return false;
    const std::string actual = actual_output(options, state);
    std::size_t from = 0;
    for (const std::string& piece : block_pieces(block)) {
      if (step == "contains") {
        std::size_t at = actual.find(piece, from);
        if (at == std::string::npos) {
          mismatch(state, line,
                   "output lacks (after byte " + std::to_string(from) +
                       "): " + printable(piece));
          std::cerr << "    output: " << printable(actual.substr(from, 3000))
                    << "\n";
          break;
        }
        from = at + piece.size();
      } else if (actual.find(piece) != std::string::npos) {
        mismatch(state, line, "output holds: " + printable(piece));
      }
    }
  } else if (step == "expect-file") {
    std::string bytes;
    if (!need_words(state, line, words, 2) ||
        !read_block(transcript, state, line, block))
      return false;
    if (!work_path(state, line, words[1], path)) return false;
    if (!read_file(path, bytes)) {
      mismatch(state, line, "file missing: " + words[1]);
    } else if (bytes != block) {
      mismatch(state, line, words[1] + " differs: " + difference(block, bytes));
    }
  } else if (step == "size") {
    std::uint64_t expected = 0;
    if (!need_words(state, line, words, 3) ||
        !parse_number(words[2], expected) ||
        !work_path(state, line, words[1], path))
      return false;
    if (!fs::is_regular_file(path, code)) {
      mismatch(state, line, "file missing: " + words[1]);
    } else if (fs::file_size(path, code) != expected) {
      mismatch(state, line,
               words[1] + " is " + std::to_string(fs::file_size(path, code)) +
                   " bytes, expected " + words[2]);
    }
  } else if (step == "same") {
    std::string a, b;
    if (!need_words(state, line, words, 3) ||
        !work_path(state, line, words[1], path) ||
        !work_path(state, line, words[2], other))
      return false;
    if (!read_file(path, a) || !read_file(other, b)) {
      mismatch(state, line, "file missing: " + words[1] + " or " + words[2]);
    } else if (a != b) {
      mismatch(state, line,
               words[1] + " and " + words[2] + " differ: " + difference(a, b));
    }
  } else if (step == "absent") {
    if (!need_words(state, line, words, 2) ||
        !work_path(state, line, words[1], path))
      return false;
    if (fs::exists(fs::symlink_status(path, code)))
      mismatch(state, line, "file exists: " + words[1]);
  } else if (step == "only-files") {
    std::set<std::string> expected;
    for (auto word = words.begin() + 1; word != words.end(); ++word) {
      expected.insert(system_spelling(state, *word));
    }
    std::set<std::string> actual;
    for (const auto& entry : fs::directory_iterator(state.dir, code)) {
      actual.insert(entry.path().filename().string());
    }
    if (actual != expected) {
      std::string listing;
      for (const std::string& name : actual)
        listing += " '" + printable(name) + "'";
      mismatch(state, line, "the working directory holds:" + listing);
    }
  } else {
    fail(state, line, "unknown step '" + step + "'");
    return false;
  }
  return true;
}

// Runs one transcript file; returns whether it passed.
bool run_case(const Options& options, const fs::path& case_path) {
  CaseState state;
  state.case_name = case_path.filename().string();
  std::error_code absolute_error;
  state.data_dir =
      fs::absolute(case_path, absolute_error).parent_path().parent_path() /
      "data";
  state.utf8_names = options.utf8_names;
  if (options.runner.empty()) state.environment.emplace_back("LC_ALL", "C");
  std::ifstream in(case_path, std::ios::binary);
  if (!in) {
    std::cerr << case_path.string() << ": cannot read the transcript\n";
    return false;
  }
  Transcript transcript;
  for (std::string text; std::getline(in, text);)
    transcript.lines.push_back(text);

  std::random_device device;
  const fs::path base = fs::temp_directory_path();
  std::error_code code;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("tarvosen-e2e-" + std::to_string(getpid()) +
                                 "-" + std::to_string(device() % 1000000000u));
    if (fs::create_directory(candidate, code)) {
      state.dir = candidate;
      break;
    }
  }
  if (state.dir.empty()) {
    std::cerr << state.case_name << ": cannot make a working directory\n";
    return false;
  }

  bool any_step = false;
  while (transcript.next < transcript.lines.size()) {
    const int line = static_cast<int>(transcript.next) + 1;
    std::string text = transcript.lines[transcript.next++];
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    std::vector<std::string> words;
    std::string error;
    if (!split_words(text, words, error)) {
      fail(state, line, error);
      break;
    }
    any_step = true;
    if (!run_step(options, transcript, state, line, words)) break;
  }
  if (!any_step) fail(state, 0, "the transcript has no steps");

  if (options.keep) {
    std::cerr << state.case_name
              << ": working directory kept: " << state.dir.string() << "\n";
  } else {
    fs::remove_all(state.dir, code);
  }
  bool passed = state.failures == 0 && state.mismatches == 0;
  if (options.must_fail) {
    passed = state.failures == 0 && state.mismatches > 0;
    std::cout << (passed ? "failed as it must: " : "did not fail as it must: ");
  }
  std::cout << (passed ? "PASS " : "FAIL ") << state.case_name << "\n";
  return passed;
}

// Separates at any white space; quotes have no meaning here.
std::vector<std::string> split_blanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* exe = std::getenv("TARVOSEN_EXE")) options.exe = exe;
  if (const char* runner = std::getenv("TARVOSEN_RUNNER"))
    options.runner = split_blanks(runner);
  if (const char* crlf = std::getenv("TARVOSEN_CRLF"))
    options.crlf = std::string(crlf) == "1";
  if (const char* utf8 = std::getenv("TARVOSEN_UTF8_NAMES")) {
    options.utf8_names = std::string(utf8) == "1";
  }
  if (const char* timeout = std::getenv("TARVOSEN_E2E_TIMEOUT")) {
    options.timeout_seconds = std::atoi(timeout) > 0 ? std::atoi(timeout) : 60;
  }
  std::vector<fs::path> cases;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--exe" && i + 1 < argc) {
      options.exe = argv[++i];
    } else if (arg == "--runner" && i + 1 < argc) {
      options.runner = split_blanks(argv[++i]);
    } else if (arg == "--crlf") {
      options.crlf = true;
    } else if (arg == "--utf8-names") {
      options.utf8_names = true;
    } else if (arg == "--must-fail") {
      options.must_fail = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "unknown option " << arg << "\n";
      return 2;
    } else {
      cases.emplace_back(arg);
    }
  }
  if (options.exe.empty() || cases.empty()) {
    std::cerr
        << "usage: tarvosen_e2e [--exe PROGRAM] [--runner \"PREFIX\"] [--crlf] "
           "[--utf8-names] [--keep] "
           "CASE...\n(or TARVOSEN_EXE, TARVOSEN_RUNNER, TARVOSEN_CRLF=1)\n";
    return 2;
  }
  std::error_code code;
  fs::path exe = fs::absolute(options.exe, code);
  if (!code) options.exe = exe.string();
  if (!fs::exists(options.exe)) {
    std::cerr << "the program under test does not exist: " << options.exe
              << "\n";
    return 2;
  }
  int failed_cases = 0;
  for (const fs::path& case_path : cases) {
    if (!run_case(options, case_path)) ++failed_cases;
  }
  return failed_cases == 0 ? 0 : 1;
}
