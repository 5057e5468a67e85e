#pragma once

#include <sqlite3.h>

namespace tarnwick {

// Points every method of `vfs` but its open (the file layer's own) at the VFS
// its `pAppData` holds, which must be set: a file layer of ours over the
// system's. The system calls are forwarded only from version 3 on.
void forwardToParentVfs(sqlite3_vfs& vfs);

}  // namespace tarnwick
