// What replacing a file needs from the operating system, on names as the
// file system spells them (no translation of typed names).
#pragma once

#include <cstdio>
#include <string>

namespace replacement_os {

enum class Created { created, taken, name_too_long, failed };

// Creates the file new (never an existing one), readable and writable by
// its owner only, open for writing in binary.
Created create_new(const std::string& name, std::FILE*& file);
// Can the existing file be opened for writing (without creating it)?
bool can_write(const std::string& name);
// Opens for writing in place, creating or emptying it.
std::FILE* open_in_place(const std::string& name);
// Gives the open file the permission bits of target and, where the system
// allows it, its owner and group.
bool take_over_attributes(std::FILE* file, const std::string& target);
// Renames from over to in one step, replacing to when it exists.
bool rename_over(const std::string& from, const std::string& to);
// Makes a rename in the folder reach the device, where the system can.
void sync_folder(const std::string& folder);
// Size of the open file as the file system holds it; -1 when unknown.
long long size_of(std::FILE* file);

}  // namespace replacement_os
