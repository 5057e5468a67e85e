#include "models/db/FaultInjectingVfs.hpp"

#include "models/db/VfsForwarding.hpp"
#include "shared/FaultInjection.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tarnwick {

namespace {

constexpr const char* kVfsName = "tarnwick-faults";

struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // SQLite keeps it alive until the file closes; null for a nameless temporary
};

FaultFile* faulty(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return faulty(file)->real; }
sqlite3_vfs* parentVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

std::optional<FileFault> injected(sqlite3_file* file, FileOperation operation) {
    const char* name = faulty(file)->name;
    const auto fault = FaultInjection::take(operation, name ? name : "");
    // The default VFS's xGetLastError answers errno: the connection's
    // system error then names the injected cause.
    if (fault) errno = FaultInjection::errorNumber(*fault);
    return fault;
}

int faultClose(sqlite3_file* f) { return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK; }

int faultRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    if (injected(f, FileOperation::read)) return SQLITE_IOERR_READ;
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}

int faultWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (const auto fault = injected(f, FileOperation::write)) {
        if (*fault == FileFault::ioError) return SQLITE_IOERR_WRITE;
        if (*fault == FileFault::shortWrite && amount > 1) {
            real(f)->pMethods->xWrite(real(f), data, amount / 2, offset);
            errno = ENOSPC;
        }
        return SQLITE_FULL;
    }
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}

int faultTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (injected(f, FileOperation::truncate)) return SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
}

int faultSync(sqlite3_file* f, int flags) {
    if (injected(f, FileOperation::sync)) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}

int faultFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int faultLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int faultUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int faultCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int faultFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int faultSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int faultDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Shared memory and memory mapping, as far as the real file offers them.
int faultShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    const auto* methods = real(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmMap(real(f), region, size, extend, out) : SQLITE_IOERR_SHMMAP;
}
int faultShmLock(sqlite3_file* f, int offset, int n, int flags) {
    const auto* methods = real(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmLock(real(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void faultShmBarrier(sqlite3_file* f) {
    const auto* methods = real(f)->pMethods;
    if (methods->iVersion >= 2) methods->xShmBarrier(real(f));
}
int faultShmUnmap(sqlite3_file* f, int deleteFlag) {
    const auto* methods = real(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}
int faultFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    const auto* methods = real(f)->pMethods;
    if (methods->iVersion >= 3) return methods->xFetch(real(f), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}
int faultUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    const auto* methods = real(f)->pMethods;
    return methods->iVersion >= 3 ? methods->xUnfetch(real(f), offset, page) : SQLITE_OK;
}

const sqlite3_io_methods kFaultMethods = {
    3,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReserved,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    faultShmMap,
    faultShmLock,
    faultShmBarrier,
    faultShmUnmap,
    faultFetch,
    faultUnfetch,
};

int faultOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* handle, int flags, int* outFlags) {
    FaultFile* file = faulty(handle);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    file->name = name;
    sqlite3_vfs* parent = parentVfs(vfs);
    const int rc = parent->xOpen(parent, name, file->real, flags, outFlags);
    // A failed open may still have set methods that must be closed.
    if (rc == SQLITE_OK || file->real->pMethods) file->base.pMethods = &kFaultMethods;
    return rc;
}

}  // namespace

void registerFaultInjectingVfs() {
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    static int status = SQLITE_ERROR;
    std::call_once(once, [] {
        sqlite3_vfs* parent = sqlite3_vfs_find(nullptr);
        // The system VFS is version 3; anything older is left alone.
        if (!parent || parent->iVersion < 3) return;
        vfs = *parent;
        vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + parent->szOsFile;
        vfs.pNext = nullptr;
        vfs.zName = kVfsName;
        vfs.pAppData = parent;
        vfs.xOpen = faultOpen;
        forwardToParentVfs(vfs);
        status = sqlite3_vfs_register(&vfs, 1);
    });
    if (status != SQLITE_OK) throw std::runtime_error("The database's file layer could not be registered.");
}

}  // namespace tarnwick
