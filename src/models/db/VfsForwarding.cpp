#include "models/db/VfsForwarding.hpp"

namespace tarnwick {

namespace {

sqlite3_vfs* parentVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int forwardDelete(sqlite3_vfs* vfs, const char* name, int sync) {
    return parentVfs(vfs)->xDelete(parentVfs(vfs), name, sync);
}
int forwardAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return parentVfs(vfs)->xAccess(parentVfs(vfs), name, flags, out);
}
int forwardFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return parentVfs(vfs)->xFullPathname(parentVfs(vfs), name, size, out);
}
void* forwardDlOpen(sqlite3_vfs* vfs, const char* name) { return parentVfs(vfs)->xDlOpen(parentVfs(vfs), name); }
void forwardDlError(sqlite3_vfs* vfs, int size, char* out) { parentVfs(vfs)->xDlError(parentVfs(vfs), size, out); }
void (*forwardDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
    return parentVfs(vfs)->xDlSym(parentVfs(vfs), library, symbol);
}
void forwardDlClose(sqlite3_vfs* vfs, void* library) { parentVfs(vfs)->xDlClose(parentVfs(vfs), library); }
int forwardRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return parentVfs(vfs)->xRandomness(parentVfs(vfs), size, out);
}
int forwardSleep(sqlite3_vfs* vfs, int microseconds) { return parentVfs(vfs)->xSleep(parentVfs(vfs), microseconds); }
int forwardCurrentTime(sqlite3_vfs* vfs, double* out) { return parentVfs(vfs)->xCurrentTime(parentVfs(vfs), out); }
int forwardLastError(sqlite3_vfs* vfs, int size, char* out) {
    return parentVfs(vfs)->xGetLastError ? parentVfs(vfs)->xGetLastError(parentVfs(vfs), size, out) : 0;
}
int forwardCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    sqlite3_vfs* parent = parentVfs(vfs);
    if (parent->iVersion >= 2 && parent->xCurrentTimeInt64) return parent->xCurrentTimeInt64(parent, out);
    double days = 0;
    const int rc = parent->xCurrentTime(parent, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}
int forwardSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return parentVfs(vfs)->xSetSystemCall(parentVfs(vfs), name, call);
}
sqlite3_syscall_ptr forwardGetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return parentVfs(vfs)->xGetSystemCall(parentVfs(vfs), name);
}
const char* forwardNextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return parentVfs(vfs)->xNextSystemCall(parentVfs(vfs), name);
}

}  // namespace

void forwardToParentVfs(sqlite3_vfs& vfs) {
    vfs.xDelete = forwardDelete;
    vfs.xAccess = forwardAccess;
    vfs.xFullPathname = forwardFullPathname;
    vfs.xDlOpen = forwardDlOpen;
    vfs.xDlError = forwardDlError;
    vfs.xDlSym = forwardDlSym;
    vfs.xDlClose = forwardDlClose;
    vfs.xRandomness = forwardRandomness;
    vfs.xSleep = forwardSleep;
    vfs.xCurrentTime = forwardCurrentTime;
    vfs.xGetLastError = forwardLastError;
    vfs.xCurrentTimeInt64 = forwardCurrentTimeInt64;
    if (vfs.iVersion < 3) return;
    vfs.xSetSystemCall = forwardSetSystemCall;
    vfs.xGetSystemCall = forwardGetSystemCall;
    vfs.xNextSystemCall = forwardNextSystemCall;
}

}  // namespace tarnwick
