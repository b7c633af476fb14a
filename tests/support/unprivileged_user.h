#pragma once

#include <sys/types.h>

#include <string>

namespace kvtest {

// While alive, the process opens files with the effective ids of a user
// without privileges (nobody) when it runs as root, which may write any
// file: permissions then refuse it as they refuse users. A process that is
// not root keeps its ids; it has no such privileges to lose. The folders a
// test works in must let that user in (OpenToEveryone).
class UnprivilegedUser {
 public:
  UnprivilegedUser();
  ~UnprivilegedUser();
  UnprivilegedUser(const UnprivilegedUser&) = delete;
  UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

  // False when root's ids could not be given up: permissions would not
  // refuse anything, and a test has nothing to check.
  bool Holds() const { return m_bHolds; }

  // Lets every user into folder and write there (mode 0777).
  static void OpenToEveryone(const std::string& folder);

 private:
  bool m_bRoot = false;
  gid_t m_group = 0;  // the effective group to go back to
  bool m_bHolds = true;
};

}  // namespace kvtest
