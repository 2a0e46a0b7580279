// Operating-system file, folder and process services. Every name handed to these calls goes
// through toNativePath first: a 1024-byte copy with '\' turned into '/' and each component
// matched without regard to ASCII case when the exact spelling does not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::platform {

constexpr std::size_t PATH_BUFFER_SIZE = 1024;

// The path as the OS should see it (see the header comment). A name that does not fit the
// buffer (1024 bytes or more) gives the empty path, which every call below refuses: cut
// short, it would name another file. Components after the first one that matches nothing
// are kept as given (a file about to be created).
std::string toNativePath(const char* name);
bool fitsPathBuffer(const char* name);  // shorter than PATH_BUFFER_SIZE

// An open OS file; -1 when none. Files are opened without sharing rules (POSIX has none).
using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Existing regular files only (symbolic links to them are followed); a FIFO, a device or a
// folder fails at once, without waiting for a writer.
FileHandle openFileForReading(const char* name);
// Read/write, truncated or created. Only a regular file is opened: a symbolic link is never
// followed and anything else (a FIFO, a device node) fails without being touched.
FileHandle createFileForWriting(const char* name);
// A file that does not exist yet, created read/write; fails when anything exists under the
// name (a link planted there included). For files at predictable names in shared folders.
FileHandle createNewFile(const char* name);
// Write, created if needed, at the end. Never waits for a FIFO's reader.
FileHandle openFileForAppending(const char* name);
// As openFileForAppending, but only a regular file of this process's user that is no
// symbolic link: the runtime log in a shared folder is never written through someone else's
// file or link.
FileHandle openOwnFileForAppending(const char* name);
// Exact-count transfers: the number of bytes moved, or -1 on an OS failure.
long readFile(FileHandle file, void* destination, std::size_t count);
long writeFile(FileHandle file, const void* source, std::size_t count);
// The OS error number (errno) of the last write this thread's writeFile could not complete.
int lastWriteError();
// Reads at an absolute offset without moving the file pointer; the count read, or -1.
long readFileAt(FileHandle file, void* destination, std::size_t count, long offset);
enum class SeekOrigin { Start, Current, End };
long seekFile(FileHandle file, long offset, SeekOrigin origin);  // new position or -1
long fileSize(FileHandle file);                                   // -1 on failure
void closeFile(FileHandle file);

enum class PathKind { Missing, File, Folder };
PathKind pathKind(const char* name);  // symbolic links are followed
// What is under the name itself (links not followed): what a replacing write may remove.
enum class EntryKind { Missing, RegularFile, Link, Folder, Other };
EntryKind entryKind(const char* name);
bool isRegularFile(const char* name);  // links followed
bool deleteFile(const char* name);
bool removeFolder(const char* name);  // empty folders only
bool createFolder(const char* name);

struct FolderEntry {
  std::string name;
  bool isFolder;
};
// Every entry of a folder, "." and ".." included, in the order the OS gives them.
bool listFolder(const char* folder, std::vector<FolderEntry>& entries);

std::string temporaryFolder();  // $TMPDIR or /tmp, always ending in '/'
std::string currentFolder();
bool setCurrentFolder(const char* folder);
std::string executablePath();  // the resolved /proc/self/exe

// Runs "/bin/sh -c commandLine". With wait, the exit status (128 + signal when killed by a
// signal); without, 0 once started. -1 when the process could not be started.
int runProcess(const char* commandLine, bool wait);
bool openWithDesktop(const char* target);  // xdg-open, not waited for

const char* getEnvironmentVariable(const char* name);  // null when unset
// An empty value removes the variable.
bool setEnvironmentVariable(const char* name, const char* value);
std::vector<std::string> environmentEntries();  // "NAME=value" each

}  // namespace vantrel::platform
