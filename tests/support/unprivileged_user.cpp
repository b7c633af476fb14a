#include "support/unprivileged_user.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

}  // namespace

UnprivilegedUser::UnprivilegedUser() : m_bRoot(geteuid() == 0), m_group(getegid()) {
  if (!m_bRoot) return;
  // The group first: once the user is given up, so is the right to change it.
  m_bHolds = setegid(kNoGroup) == 0 && seteuid(kNobody) == 0;
}

UnprivilegedUser::~UnprivilegedUser() {
  if (!m_bRoot) return;
  if (seteuid(0) == 0) setegid(m_group);
  // A change of ids makes the process undumpable, which would keep the
  // leak checker from inspecting its threads at exit.
  prctl(PR_SET_DUMPABLE, 1);
}

void UnprivilegedUser::OpenToEveryone(const std::string& folder) {
  chmod(folder.c_str(), 0777);
}

}  // namespace kvtest
