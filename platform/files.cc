// Files by name over C FILE handles in binary mode: the part that is the
// same on every system. Opening, syncing and deleting are in files_posix.cc
// and files_windows.cc.
#include "platform/files.h"

#include <filesystem>
#include <system_error>

#include "platform/files_os.h"

namespace {

NameTranslation name_translation = nullptr;

// The name a path compares by when the file does not exist yet.
std::filesystem::path comparable_path(const std::string& name) {
  std::error_code error;
  const std::string on_disk = disk_name(name);
  std::filesystem::path path = std::filesystem::weakly_canonical(on_disk, error);
  if (error) path = std::filesystem::path(on_disk).lexically_normal();
  return files_os::as_compared(path);
}

}  // namespace

void set_name_translation(NameTranslation translation) {
  name_translation = translation;
}

std::string disk_name(const std::string& name) {
  return name_translation != nullptr ? name_translation(name) : name;
}

std::FILE* open_for_reading_creating(const std::string& name) {
  std::FILE* file = open_for_reading(name);
  if (file != nullptr) return file;
  if (!touch_file(name)) return nullptr;
  return open_for_reading(name);
}

std::FILE* open_existing_for_writing(const std::string& name) {
  std::FILE* file = open_existing_for_update(name);
  if (file == nullptr) return nullptr;
  if (!truncate_open_file(file)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

std::FILE* open_existing_for_update(const std::string& name) {
  return std::fopen(disk_name(name).c_str(), "r+b");
}

bool file_exists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::exists(status);
}

bool is_regular_file(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::is_regular_file(status);
}

bool is_symbolic_link(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(disk_name(name), error);
  return !error && std::filesystem::is_symlink(status);
}

std::int64_t file_length(std::FILE* file) {
  if (file == nullptr || !files_os::seek(file, 0, SEEK_END)) return -1;
  const std::int64_t length = files_os::tell(file);
  if (!files_os::seek(file, 0, SEEK_SET)) return -1;
  return length;
}

bool seek_file(std::FILE* file, std::int64_t offset) {
  return file != nullptr && offset >= 0 && files_os::seek(file, offset, SEEK_SET);
}

bool truncate_open_file(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  if (!files_os::truncate(file, 0)) return false;
  return files_os::seek(file, 0, SEEK_SET);
}

std::size_t read_fully(std::FILE* file, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = std::fread(bytes + done, 1, size - done, file);
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool write_fully(std::FILE* file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t put = std::fwrite(bytes + done, 1, size - done, file);
    if (put == 0) return false;
    done += put;
  }
  return true;
}

bool describe_entry(const std::string& name, EntryInfo& info) {
  if (name.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(disk_name(name));
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) return false;

  info = EntryInfo{};
  info.name = name;
  info.regular = std::filesystem::is_regular_file(status);
  info.directory = std::filesystem::is_directory(status);
  if (info.regular) {
    const auto size = std::filesystem::file_size(path, error);
    info.size = error ? 0 : static_cast<std::int64_t>(size);
    const auto links = std::filesystem::hard_link_count(path, error);
    info.links = error || links == 0 ? 1 : static_cast<std::uint64_t>(links);
  }

  std::time_t seconds = 0;
  std::tm local{};
  if (files_os::modified_seconds(path, seconds) &&
      files_os::local_time(seconds, local)) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    info.modified = text;
  }
  return true;
}

bool is_regular_target(const std::string& name) {
  if (name.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(disk_name(name), error);
  return !error && std::filesystem::is_regular_file(status);
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error_a;
  std::error_code error_b;
  const std::string disk_a = disk_name(a);
  const std::string disk_b = disk_name(b);
  const bool a_exists = std::filesystem::exists(disk_a, error_a);
  const bool b_exists = std::filesystem::exists(disk_b, error_b);
  if (a_exists && b_exists) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(disk_a, disk_b, error);
    return !error && same;
  }
  if (a_exists != b_exists) return false;
  return comparable_path(a) == comparable_path(b);
}
