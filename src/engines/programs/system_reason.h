#pragma once
// The operating system's reason for a program's failure to write or read a file, found
// in the program's error lines. A program that fails on a full disk or a folder it may
// not write to reports that among lines of its own (statistics, progress), and its last
// lines rarely hold it.

#include <optional>
#include <string>
#include <vector>

namespace ruvo
{

// The error number whose system text (as this process and the C locale word it) one of
// the lines holds, for the errors of a file that cannot be written or read: no space,
// quota, file too large, read-only file system, permission denied. The first of these
// in that order, when more than one is there.
std::optional<int> system_reason_in(const std::vector<std::string>& lines);

// One of the lines says the program could not get memory: the system refused it
// ("Cannot allocate memory") or the program's runtime ran out of it (Node's and
// WebAssembly's "out of memory", "could not allocate memory"), as under an address-space
// limit far below what the program reserves.
bool out_of_memory_in(const std::vector<std::string>& lines);

// The reason is a write that found no room (no space, quota, file too large): a program
// may report it and still end as if it had succeeded, its output cut short.
bool is_out_of_room(int code);

} // namespace ruvo
