/*
 * Builds the confinement from resource limits, the no_new_privs flag and a seccomp filter, applied
 * in that order by EnterSandbox, which stops at the first step that fails and returns its name.
 * InstallFilter collects rules in a Filter, whose context the kernel sees only at the final load.
 * CloseOtherDescriptors is a separate step that touches neither limits nor filter.
 */
#include "preview/render/sandbox.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/sanitizer.h"

namespace glemu {
namespace {

// Sets the soft and hard limit alike, so an unprivileged process cannot raise it again.
bool Limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  return ::setrlimit(resource, &limit) == 0;
}

// An argument comparison (the SCMP_A* macros are C compound literals).
scmp_arg_cmp Arg(unsigned number, scmp_compare op, std::uint64_t a, std::uint64_t b = 0) {
  // For SCMP_CMP_MASKED_EQ, a is the mask and b the value expected after masking; the other
  // comparisons read only a.
  scmp_arg_cmp cmp{};
  cmp.arg = number;
  cmp.op = op;
  cmp.datum_a = a;
  cmp.datum_b = b;
  return cmp;
}

// Owns the libseccomp context. Releasing it after a load leaves the loaded filter in force, since
// the kernel holds its own copy.
struct Filter {
  scmp_filter_ctx ctx = nullptr;
  std::string failed;

  ~Filter() {
    if (ctx != nullptr) {
      seccomp_release(ctx);
    }
  }

  // A call missing from this architecture is skipped: there is nothing to refuse.
  void Rule(std::uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args) {
    const int number = seccomp_syscall_resolve_name(name);
    if (number == __NR_SCMP_ERROR) {
      return;
    }
    // Comparisons within one rule must all match, while separate rules for the same call are
    // alternatives. An empty list matches the call whatever its arguments.
    const int rc = seccomp_rule_add_array(ctx, action, number, static_cast<unsigned>(args.size()),
                                          args.size() == 0 ? nullptr : args.begin());
    // Keeps the first failure only; later rules are still added, and InstallFilter looks at failed
    // once at the end.
    if (rc != 0 && failed.empty()) {
      failed = std::string("seccomp rule for ") + name;
    }
  }

  void All(std::uint32_t action, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      Rule(action, name, {});
    }
  }
};

// Allows by default and names the exceptions. Returns an empty string once the filter is loaded,
// otherwise the step that failed.
std::string InstallFilter() {
  Filter filter;
  filter.ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (filter.ctx == nullptr) {
    return "seccomp_init";
  }
  const std::uint32_t kill = SCMP_ACT_KILL_PROCESS;
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EACCES);
  const std::uint32_t forbid = SCMP_ACT_ERRNO(EPERM);
  const std::uint32_t absent = SCMP_ACT_ERRNO(ENOSYS);

  filter.All(kill, {"execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv",
                    "process_vm_writev"});
  // Threads only: a new process has CLONE_THREAD clear.
  filter.Rule(kill, "clone", {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
  // clone3 and openat2 take their flags in a struct behind a pointer, which a seccomp filter
  // cannot follow, so they cannot be judged by argument as clone and openat are.
  filter.All(absent,
             {"clone3", "openat2", "io_uring_setup", "io_uring_enter", "io_uring_register"});

  filter.All(refuse, {"socket", "socketpair", "connect", "bind", "listen", "accept", "accept4"});

  // One rule per flag, because a single mask of all five would match only when all were set.
  // O_WRONLY|O_CREAT is refused by its O_WRONLY bit alone; O_RDONLY is 0 and matches no rule. The
  // flags are argument 1 of open but 2 of openat, which takes a directory descriptor first.
  for (const int flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
    const auto bit = static_cast<std::uint32_t>(flag);
    filter.Rule(refuse, "open", {Arg(1, SCMP_CMP_MASKED_EQ, bit, bit)});
    filter.Rule(refuse, "openat", {Arg(2, SCMP_CMP_MASKED_EQ, bit, bit)});
  }
  filter.All(refuse, {"creat",        "open_by_handle_at",
                      "unlink",       "unlinkat",
                      "rename",       "renameat",
                      "renameat2",    "mkdir",
                      "mkdirat",      "rmdir",
                      "link",         "linkat",
                      "symlink",      "symlinkat",
                      "mknod",        "mknodat",
                      "chmod",        "fchmod",
                      "fchmodat",     "chown",
                      "fchown",       "fchownat",
                      "lchown",       "truncate",
                      "ftruncate",    "utime",
                      "utimes",       "utimensat",
                      "futimesat",    "setxattr",
                      "lsetxattr",    "fsetxattr",
                      "removexattr",  "lremovexattr",
                      "fremovexattr", "mount",
                      "umount2",      "chroot",
                      "pivot_root",   "swapon",
                      "swapoff",      "acct"});

  // Signals to itself only (abort raises SIGABRT with tgkill on its own pid).
  const auto self = static_cast<std::uint32_t>(::getpid());
  // Process groups and broadcasts (pid 0 or negative) differ from self too and are refused.
  filter.Rule(forbid, "kill", {Arg(0, SCMP_CMP_NE, self)});
  filter.Rule(forbid, "tgkill", {Arg(0, SCMP_CMP_NE, self)});
  filter.Rule(forbid, "rt_sigqueueinfo", {Arg(0, SCMP_CMP_NE, self)});
  filter.Rule(forbid, "rt_tgsigqueueinfo", {Arg(0, SCMP_CMP_NE, self)});
  // tkill names a thread without its process, so it cannot be compared with self and is refused
  // outright.
  filter.All(forbid, {"tkill", "pidfd_open", "pidfd_send_signal", "pidfd_getfd", "unshare", "setns",
                      "bpf", "perf_event_open", "userfaultfd", "keyctl", "add_key", "request_key",
                      "kexec_load", "init_module", "finit_module", "delete_module", "reboot",
                      "sethostname", "setdomainname"});
  // Checked before loading, so a filter that lacks a rule is never put in force.
  if (!filter.failed.empty()) {
    return filter.failed;
  }
  if (seccomp_load(filter.ctx) != 0) {
    return "seccomp_load";
  }
  return {};
}

}  // namespace

// Closes the ranges on both sides of keep_fd: for 7, descriptors 3 to 6 and then 8 upwards. For 3
// the lower range would be empty, hence the test. keep_fd must be at least 2 for the standard
// descriptors to stay open.
void CloseOtherDescriptors(int keep_fd) {
  if (keep_fd > 3) {
    ::close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
  }
  ::close_range(static_cast<unsigned>(keep_fd) + 1, ~0U, 0);
}

// Limits set before a failing step stay in place, so a non-empty result means a partly confined
// process.
std::string EnterSandbox() {
  // Each thread's malloc arena reserves 64 MiB of address space; two arenas keep the threads
  // that librsvg starts well inside the limit.
  ::mallopt(M_ARENA_MAX, 2);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!Limit(RLIMIT_CORE, 0)) {
    return "RLIMIT_CORE";
  }
  // Applies to regular files; writes to pipes and sockets go on working.
  if (!Limit(RLIMIT_FSIZE, 0)) {
    return "RLIMIT_FSIZE";
  }
  // Caps the descriptor number, so new ones stay below 32; those already open above it are not
  // closed.
  if (!Limit(RLIMIT_NOFILE, kHelperOpenFiles)) {
    return "RLIMIT_NOFILE";
  }
  if (!kAddressSanitizer && !Limit(RLIMIT_AS, kHelperAddressSpace)) {
    return "RLIMIT_AS";
  }
  // Must precede the filter: without it the kernel refuses a filter from an unprivileged process.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return "PR_SET_NO_NEW_PRIVS";
  }
  return InstallFilter();
}

}  // namespace glemu
