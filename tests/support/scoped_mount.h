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

struct MountSpec {
  std::string type = "tmpfs";
  std::string options = "size=1m";
  std::string bind_source;  // when set: a bind mount of this folder instead
  bool read_only = false;   // a bind mount made read-only

  static MountSpec Of(std::string type, std::string options) {
    MountSpec spec;
    spec.type = std::move(type);
    spec.options = std::move(options);
    return spec;
  }
  static MountSpec Bind(std::string source, bool read_only = false) {
    MountSpec spec;
    spec.bind_source = std::move(source);
    spec.read_only = read_only;
    return spec;
  }
};

class ScopedMount {
 public:
  explicit ScopedMount(const std::string& target, const MountSpec& spec = {}) : target_(target) {
    if (spec.bind_source.empty()) {
      mounted_ = ::mount(spec.type.c_str(), target.c_str(), spec.type.c_str(), 0,
                         spec.options.empty() ? nullptr : spec.options.c_str()) == 0;
    } else {
      mounted_ = ::mount(spec.bind_source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
      if (mounted_ && spec.read_only) {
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
