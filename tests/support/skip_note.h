#pragma once
// Notes a case that was skipped because the third-party samples are absent, so that
// scripts/test.sh names it in its summary instead of the skip passing unseen.
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace glemu::test {

inline void NoteSamplesAbsent(std::string_view test_case) {
  if (const char* log = std::getenv("GLEMU_SKIP_LOG"); log != nullptr && *log != '\0') {
    std::ofstream(log, std::ios::app) << test_case << '\n';
  }
}

}  // namespace glemu::test
