// The folder where test support keeps what is slow to make (decompressed images, generated
// locales) between runs. QUARVEL_TEST_CACHE lets several build folders share one copy.
#pragma once

#include <cstdlib>
#include <string>

namespace quarvel::test {

inline std::string TestCacheRoot() {
  const char* shared = std::getenv("QUARVEL_TEST_CACHE");
  return shared != nullptr && *shared != 0 ? std::string(shared)
                                           : std::string(QUARVEL_BINARY_DIR) + "/../test-cache";
}

}  // namespace quarvel::test
