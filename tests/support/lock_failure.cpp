/*
 * Installs a seccomp BPF filter that makes the process's file-lock calls fail with ENOLCK. The
 * program first checks the architecture and lets every call other than flock and fcntl through.
 * For fcntl it fails only the four lock-setting commands.
 */
#include "support/lock_failure.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

namespace kvtest {

namespace {

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kAuditArch = 0;
#endif

constexpr sock_filter Statement(unsigned short code, unsigned k) {
  return {code, 0, 0, k};
}
constexpr sock_filter Jump(unsigned short code, unsigned k, unsigned char yes, unsigned char no) {
  return {code, yes, no, k};
}

}  // namespace

bool FailFileLocks() {
  // An unknown architecture has no audit value to check against, so no filter is installed.
  if (kAuditArch == 0) return false;
  constexpr unsigned kFail = SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA);
  const sock_filter program[] = {
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 8, 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // The command, the low half of the second argument.
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 4, 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, F_SETLKW, 3, 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 2, 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      Statement(BPF_RET | BPF_K, kFail),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)),
                    const_cast<sock_filter*>(program)};
  // No-new-privileges is set first, because an unprivileged process may not install a seccomp
  // filter without it.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace kvtest
