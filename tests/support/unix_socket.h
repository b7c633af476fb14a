#pragma once

#include <string>

namespace kvtest {

// Binds a Unix socket at path, which stays there once the socket is
// closed: a path that is neither a file nor anything a file call opens.
// False when it cannot be made (the path too long for a socket address).
bool MakeUnixSocket(const std::string& path);

}  // namespace kvtest
