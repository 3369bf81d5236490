// A file system mounted for a test's lifetime (the tests run as root): a tmpfs by default,
// another type, or a bind mount of a folder; unmounted (lazily) when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace quarvel::testing {

struct MountSetup {
  std::string type = "tmpfs";
  std::string options = "size=1m";
  std::string bind_source;  // when set: a bind mount of this folder instead
  bool read_only = false;   // a bind mount made read-only

  static MountSetup Of(std::string type, std::string options) {
    MountSetup setup;
    setup.type = std::move(type);
    setup.options = std::move(options);
    return setup;
  }
  static MountSetup Bind(std::string source, bool read_only = false) {
    MountSetup setup;
    setup.bind_source = std::move(source);
    setup.read_only = read_only;
    return setup;
  }
};

class ScopedMount {
 public:
  explicit ScopedMount(const std::string& target, const MountSetup& setup = {}) : target_(target) {
    if (setup.bind_source.empty()) {
      mounted_ = ::mount(setup.type.c_str(), target.c_str(), setup.type.c_str(), 0,
                         setup.options.empty() ? nullptr : setup.options.c_str()) == 0;
    } else {
      mounted_ = ::mount(setup.bind_source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
      if (mounted_ && setup.read_only) {
        EXPECT_EQ(
            ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
      }
    }
    EXPECT_TRUE(mounted_) << "mount on " << target << ": " << std::strerror(errno);
  }
  ~ScopedMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

}  // namespace quarvel::testing
