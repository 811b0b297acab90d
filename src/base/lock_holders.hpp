#pragma once
// Who holds a lock another process took: the process and account behind an abstract Unix socket
// name, and the processes holding a file lock (flock) on a file or folder. A start that finds its
// lock taken names the holder, and passes over one that belongs to another account.
#include <string>
#include <sys/types.h>
#include <vector>

namespace lt {

struct LockHolder {
  bool known = false; // false: nothing could tell who holds it
  uid_t uid = 0;      // the account
  pid_t pid = 0;      // the process; 0 when not known
};

// The holder of the abstract stream socket `name` (without the leading NUL). A listening holder
// tells its process and account itself (SO_PEERCRED of a connection to it); of one that does not
// listen, the kernel's Unix socket diagnostics tell the account.
LockHolder abstract_socket_holder(const std::string& name);

// The processes holding a flock on the file `dev`:`ino` (from /proc/locks), each with its account.
// Empty when none can be told.
std::vector<LockHolder> flock_holders(dev_t dev, ino_t ino);

// "nobody (65534)": the account's name and number, or the number alone.
std::string account_text(uid_t uid);

} // namespace lt
