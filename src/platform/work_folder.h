#pragma once
// The process-wide work folder: its path and a descriptor on the folder, opened once and
// checked. Every file operation of platform/files.h and platform/listing.h on a name directly
// in the work folder path goes through that descriptor (openat, unlinkat, linkat, fstatat,
// fdopendir), so a folder swapped in at the path after the check is never touched. Without an
// open descriptor such operations fail and write nothing.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace glemu {

// The path; empty until set. Never ends in '/'.
const std::string& WorkFolderPath();
// Sets the path and opens it as the work folder without creating it; an empty path, or one
// that fails the check, leaves no descriptor.
void SetWorkFolderPath(std::string path);
// The absolute form of TempFolder() + "/_Glemu" (a temp folder ending in '/' gives no second
// one; a relative one is taken against the current directory).
std::string DeriveWorkFolderPath();

// Sets the path, creates the folder with mode 0700 when create is set and it is missing, opens
// it (O_DIRECTORY | O_NOFOLLOW) and checks the descriptor: a directory owned by the effective
// user and not writable by group or others. On failure reason says why and no descriptor is
// left.
//
// The descriptor holds an exclusive lock (flock) on the folder for as long as it is open, so
// one program at a time uses a work folder: a folder locked by another process is waited for
// up to WorkFolderLockWait(), then refused as "is in use by another Glemu program". A
// descriptor already open on the folder the path names is kept, with its lock.
bool OpenWorkFolder(std::string path, bool create, std::string& reason);
// How long OpenWorkFolder waits for another process's lock; 30 s until set.
std::chrono::milliseconds WorkFolderLockWait();
void SetWorkFolderLockWait(std::chrono::milliseconds wait);
// The descriptor, -1 when none.
int WorkFolderDescriptor();
// Raised each time a descriptor is opened on a work folder: what is known of the folder's
// entries holds only while this keeps its value.
std::uint64_t WorkFolderGeneration();
// The entry name when path is the work folder path, '/' and a name without '/'; else empty.
std::string_view NameInWorkFolder(std::string_view path);
// Removes the (emptied) work folder when the path still names the folder the descriptor is
// on, and closes the descriptor, which releases the lock.
void RemoveWorkFolder();

// Creates path with mode 0700 when missing, then checks without following links that it is a
// directory owned by the effective user and not writable by group or others. On failure,
// reason says why and nothing may be written there.
bool EnsurePrivateFolder(const std::string& path, std::string& reason);
// The same check without creating anything.
bool IsPrivateFolder(const std::string& path, std::string& reason);

}  // namespace glemu
