#pragma once
#include <string>

namespace glemu {

// The process-wide work folder path; empty until set. Never ends in '/'.
const std::string& WorkFolderPath();
void SetWorkFolderPath(std::string path);
// TempFolder() + "/_Glemu" (a temp folder ending in '/' gives no second one).
std::string DeriveWorkFolderPath();

// Creates path with mode 0700 when missing, then checks without following links that it is a
// directory owned by the effective user and not writable by group or others. On failure,
// reason says why and nothing may be written there.
bool EnsurePrivateFolder(const std::string& path, std::string& reason);
// The same check without creating anything.
bool IsPrivateFolder(const std::string& path, std::string& reason);

}  // namespace glemu
