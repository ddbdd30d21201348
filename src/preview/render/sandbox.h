#pragma once
// The limits the drawing helper puts on itself before it reads a request. Nothing here needs
// privileges or namespaces (bubblewrap and user namespaces are often unusable in containers):
// resource limits, no_new_privs and a seccomp filter through libseccomp.
#include <cstdint>
#include <string>

namespace glemu {

// Address space of the helper: room for a 256 MiB drawing, libcdr's copy of it and the
// libraries' own use. Not set under AddressSanitizer, which reserves terabytes of shadow.
inline constexpr std::uint64_t kHelperAddressSpace = std::uint64_t{1} << 30;
// Descriptors the helper may hold: its socket, the drawing, standard ones, the fonts open.
inline constexpr std::uint64_t kHelperOpenFiles = 32;

// Closes every descriptor above 2 but keep_fd.
void CloseOtherDescriptors(int keep_fd);

// For good: no core files, no file written or grown (RLIMIT_FSIZE 0, SIGXFSZ ignored so a write
// fails instead), kHelperOpenFiles descriptors, kHelperAddressSpace of address space,
// no_new_privs, and a seccomp filter. The filter kills the process on execve and execveat,
// fork, vfork, clone without CLONE_THREAD, ptrace and process_vm_readv/writev; it refuses
// (EACCES) sockets of any kind and their connect, bind, listen and accept, open, openat and
// creat with a flag that writes, creates, truncates or appends, and every call that changes a
// path (unlink, rename, mkdir, rmdir, link, symlink, mknod, chmod, chown, truncate, ftruncate,
// times, extended attributes, mount); it refuses (EPERM) signals to other processes, namespaces,
// keyrings, bpf and perf; clone3, openat2 and io_uring are ENOSYS (glibc falls back to clone;
// the others bypass the flag checks). RLIMIT_NPROC is left: it counts every process and thread
// of the user, so a value that stopped a fork would stop librsvg's threads too, and the filter
// kills a fork anyway. Returns what failed, empty when all holds.
std::string EnterSandbox();

}  // namespace glemu
