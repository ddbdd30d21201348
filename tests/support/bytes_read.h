#pragma once
// What this process has read from files so far, as the kernel counts it.
#include <cstdint>
#include <fstream>
#include <string>

namespace glemu::test {

inline std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return 0;
}

}  // namespace glemu::test
