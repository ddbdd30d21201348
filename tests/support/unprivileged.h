#pragma once
// Runs part of a test with an ordinary user's permissions when the tests run as root, as CI
// does, so that cases about refused access are run there too instead of skipped. Without root
// both tools below run the case as it is: the test already runs unprivileged.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glemu::test {

inline constexpr uid_t kNobody = 65534;

// While it lives, each of `folders` is readable and searchable by others and each folder above
// it searchable: nobody must reach the case's files, and a private temporary folder is 0700.
class ReachableByNobody {
 public:
  explicit ReachableByNobody(std::initializer_list<std::string> folders) {
    if (::geteuid() != 0) {
      return;
    }
    for (const std::string& folder : folders) {
      mode_t wanted = S_IROTH | S_IXOTH;
      for (std::filesystem::path p = std::filesystem::absolute(folder); !p.empty();
           p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & wanted) != wanted) {
          ::chmod(p.c_str(), (st.st_mode & 07777) | wanted);
          widened_.emplace_back(p.string(), st.st_mode & 07777);
        }
        wanted = S_IXOTH;
        if (p == p.parent_path()) {
          break;
        }
      }
    }
  }
  ReachableByNobody(const ReachableByNobody&) = delete;
  ReachableByNobody& operator=(const ReachableByNobody&) = delete;
  ~ReachableByNobody() {
    for (auto it = widened_.rbegin(); it != widened_.rend(); ++it) {
      ::chmod(it->first.c_str(), it->second);
    }
  }

 private:
  std::vector<std::pair<std::string, mode_t>> widened_;
};

// For its life the process's effective user and group are nobody's and it has no supplementary
// groups; the real and saved ids stay root's, so the destructor takes root back. glibc applies
// the change to every thread, so it suits code that runs threads (GIO). Calls that check the
// real ids (access()) still see root: use RunAsNobody for those.
class Unprivileged {
 public:
  explicit Unprivileged(std::initializer_list<std::string> folders) : reachable_(folders) {
    if (::geteuid() != 0) {
      return;
    }
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups_.resize(static_cast<std::size_t>(
        std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    active_ = true;
    // ok() tells whether the ids were taken.
    if (::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) != 0) {
      return;
    }
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  ~Unprivileged() {
    if (active_) {
      // A test that cannot be root again would go on with the wrong ids.
      if (::seteuid(0) != 0 || ::setegid(0) != 0) {
        std::abort();
      }
      (void)::setgroups(groups_.size(), groups_.data());
    }
  }

  // False when root could not become nobody; the case would then prove nothing.
  bool ok() const { return ::geteuid() != 0; }

 private:
  ReachableByNobody reachable_;
  std::vector<gid_t> groups_;
  bool active_ = false;
};

// Runs `body` in a child process that has dropped every id to nobody's, and gives the number
// (0 to 127) it returned; nothing when the child could not drop root or died.
inline std::optional<int> RunAsNobody(std::initializer_list<std::string> folders,
                                      const std::function<int()>& body) {
  if (::geteuid() != 0) {
    return body() & 0x7F;
  }
  const ReachableByNobody reachable(folders);
  const pid_t child = ::fork();
  if (child < 0) {
    return std::nullopt;
  }
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(128);
    }
    ::_exit(body() & 0x7F);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 128) {
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace glemu::test
