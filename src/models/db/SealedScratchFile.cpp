#include "models/db/SealedScratchFile.hpp"

#include "diagnostics/CaughtError.hpp"
#include "models/db/SectorCipher.hpp"
#include "models/db/SqliteLibrary.hpp"
#include "models/db/VfsForwarding.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSectorBytes = SectorCipher::kSectorBytes;

// The keys of `SectorCipher`, drawn once and held only in memory.
const std::array<std::uint8_t, SectorCipher::kKeyBytes>& processKey() {
    static std::array<std::uint8_t, SectorCipher::kKeyBytes> key{};
    static std::once_flag once;
    std::call_once(once, [] {
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
            throw std::runtime_error("No key for scratch files could be drawn.");
        }
    });
    return key;
}

// --- the VFS: a shim over the default one that seals every file it opens

// The URI parameter of a view (`SealedScratchFile::viewUri`).
constexpr const char* kViewParameter = "tarnwick_view";

// What an open file keeps besides the real file: its cipher, and a buffer
// for the sectors of a write or of a read that does not cover whole sectors.
// The buffer holds only sealed bytes between calls: it is wiped whenever
// plaintext could be left in it.
struct SealedState {
    SectorCipher cipher{processKey()};
    std::vector<std::uint8_t> buffer;
    // A private view (`SealedScratchFile::viewUri`): the real file is open
    // read-only, never locked, and nothing is written to it.
    bool view = false;

    std::uint8_t* bufferOf(std::int64_t bytes) {
        if (buffer.size() < static_cast<std::size_t>(bytes)) {
            OPENSSL_cleanse(buffer.data(), buffer.size());
            buffer.assign(static_cast<std::size_t>(bytes), 0);
        }
        return buffer.data();
    }
    void wipe(std::int64_t bytes) { OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(bytes)); }
    ~SealedState() { OPENSSL_cleanse(buffer.data(), buffer.size()); }
};

struct SealedFile {
    sqlite3_file base;
    sqlite3_file* real;
    SealedState* state;
};

// The default VFS takes at most 128 KiB less a byte per call.
constexpr std::int64_t kRealIoBytes = 65536;

int realRead(SealedFile* file, std::uint8_t* into, std::int64_t amount, std::int64_t offset) {
    for (std::int64_t done = 0; done < amount;) {
        const std::int64_t step = std::min(kRealIoBytes, amount - done);
        const int rc = file->real->pMethods->xRead(file->real, into + done, static_cast<int>(step), offset + done);
        if (rc != SQLITE_OK) return rc;
        done += step;
    }
    return SQLITE_OK;
}

int realWrite(SealedFile* file, const std::uint8_t* data, std::int64_t amount, std::int64_t offset) {
    for (std::int64_t done = 0; done < amount;) {
        const std::int64_t step = std::min(kRealIoBytes, amount - done);
        const int rc = file->real->pMethods->xWrite(file->real, data + done, static_cast<int>(step), offset + done);
        if (rc != SQLITE_OK) return rc;
        done += step;
    }
    return SQLITE_OK;
}

sqlite3_vfs* parentVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
SealedFile* sealed(sqlite3_file* file) { return reinterpret_cast<SealedFile*>(file); }

int realSize(SealedFile* file, std::int64_t& size) {
    sqlite3_int64 value = 0;
    const int rc = file->real->pMethods->xFileSize(file->real, &value);
    size = value;
    return rc;
}

// Reads and opens the stored sectors covering [start, end) (start on a
// sector boundary, end at most the stored size).
int readOpened(SealedFile* file, std::int64_t start, std::int64_t end, std::uint8_t* into) {
    if (end <= start) return SQLITE_OK;
    const int rc = realRead(file, into, end - start, start);
    if (rc != SQLITE_OK) return rc;
    return file->state->cipher.apply(false, start / kSectorBytes, into, end - start) ? SQLITE_OK : SQLITE_IOERR_READ;
}

int sealedClose(sqlite3_file* handle) {
    SealedFile* file = sealed(handle);
    const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    delete file->state;
    file->state = nullptr;
    return rc;
}

// A read of any span: the file's size says where it ends.
int readSized(SealedFile* file, std::uint8_t* bytes, std::int64_t amount, std::int64_t offset) {
    std::int64_t size = 0;
    if (const int rc = realSize(file, size); rc != SQLITE_OK) return rc;
    const std::int64_t available = std::clamp<std::int64_t>(size - offset, 0, amount);
    if (available > 0) {
        const std::int64_t start = offset / kSectorBytes * kSectorBytes;
        const std::int64_t end = std::min<std::int64_t>(size, (offset + available + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
        std::uint8_t* buffer = file->state->bufferOf(end - start);
        const int rc = readOpened(file, start, end, buffer);
        if (rc == SQLITE_OK) std::memcpy(bytes, buffer + (offset - start), static_cast<std::size_t>(available));
        file->state->wipe(end - start);
        if (rc != SQLITE_OK) return rc;
    }
    if (available < amount) {
        std::memset(bytes + available, 0, static_cast<std::size_t>(amount - available));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int sealedRead(sqlite3_file* handle, void* out, int amount, sqlite3_int64 offset) {
    SealedFile* file = sealed(handle);
    auto* bytes = static_cast<std::uint8_t*>(out);
    // Whole stored sectors (pages, streamed chunks) are read straight into
    // the caller's buffer and opened there. A read past the end goes the
    // sized way, which alone knows where a short last sector stops.
    if (offset % kSectorBytes == 0 && amount % kSectorBytes == 0) {
        const int rc = realRead(file, bytes, amount, offset);
        if (rc == SQLITE_OK) {
            return file->state->cipher.apply(false, offset / kSectorBytes, bytes, amount) ? SQLITE_OK
                                                                                          : SQLITE_IOERR_READ;
        }
        if (rc != SQLITE_IOERR_SHORT_READ) return rc;
    }
    return readSized(file, bytes, amount, offset);
}

// Writes `amount` plaintext bytes at `offset` of a file of `size` stored
// bytes: the sectors they touch are opened, changed and sealed again.
int writeAt(SealedFile* file, const std::uint8_t* data, std::int64_t amount, std::int64_t offset, std::int64_t size) {
    const std::int64_t start = offset / kSectorBytes * kSectorBytes;
    const std::int64_t newSize = std::max(size, offset + amount);
    const std::int64_t end = std::min<std::int64_t>(newSize, (offset + amount + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
    std::uint8_t* buffer = file->state->bufferOf(end - start);
    int rc = SQLITE_OK;
    // Only partly covered sectors need what they held.
    const bool partial = offset != start || (offset + amount != end && offset + amount < size);
    if (partial) {
        std::memset(buffer, 0, static_cast<std::size_t>(end - start));
        rc = readOpened(file, start, std::min(end, size), buffer);
    }
    if (rc == SQLITE_OK) {
        std::memcpy(buffer + (offset - start), data, static_cast<std::size_t>(amount));
        rc = file->state->cipher.apply(true, start / kSectorBytes, buffer, end - start) ? SQLITE_OK
                                                                                        : SQLITE_IOERR_WRITE;
    }
    // Sealed, the buffer holds nothing to wipe.
    if (rc != SQLITE_OK) {
        file->state->wipe(end - start);
        return rc;
    }
    return realWrite(file, buffer, end - start, start);
}

int sealedWrite(sqlite3_file* handle, const void* data, int amount, sqlite3_int64 offset) {
    SealedFile* file = sealed(handle);
    if (file->state->view) return SQLITE_IOERR_WRITE;
    std::int64_t size = 0;
    if (const int rc = realSize(file, size); rc != SQLITE_OK) return rc;
    // A gap is filled with sealed zeros: unsealing raw zeros would give noise.
    if (offset > size) {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::int64_t>(offset - size, 1 << 20)));
        for (std::int64_t at = size; at < offset;) {
            const std::int64_t step = std::min<std::int64_t>(offset - at, static_cast<std::int64_t>(zeros.size()));
            if (const int rc = writeAt(file, zeros.data(), step, at, at); rc != SQLITE_OK) return rc;
            at += step;
        }
        size = offset;
    }
    return writeAt(file, static_cast<const std::uint8_t*>(data), amount, offset, size);
}

int sealedTruncate(sqlite3_file* handle, sqlite3_int64 newSize) {
    SealedFile* file = sealed(handle);
    if (file->state->view) return SQLITE_IOERR_TRUNCATE;
    std::int64_t size = 0;
    if (const int rc = realSize(file, size); rc != SQLITE_OK) return rc;
    if (newSize >= size || newSize % kSectorBytes == 0) return file->real->pMethods->xTruncate(file->real, newSize);
    // A sector cut short is sealed again at its new length.
    const std::int64_t start = newSize / kSectorBytes * kSectorBytes;
    const std::int64_t length = std::min(size, start + kSectorBytes) - start;
    std::uint8_t* buffer = file->state->bufferOf(length);
    int rc = readOpened(file, start, start + length, buffer);
    if (rc == SQLITE_OK) rc = file->real->pMethods->xTruncate(file->real, newSize);
    if (rc == SQLITE_OK) {
        rc = file->state->cipher.apply(true, start / kSectorBytes, buffer, newSize - start) ? SQLITE_OK
                                                                                            : SQLITE_IOERR_TRUNCATE;
    }
    if (rc == SQLITE_OK) rc = realWrite(file, buffer, newSize - start, start);
    file->state->wipe(length);
    return rc;
}

int sealedSync(sqlite3_file* f, int flags) {
    if (sealed(f)->state->view) return SQLITE_OK;
    return sealed(f)->real->pMethods->xSync(sealed(f)->real, flags);
}
int sealedFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return sealed(f)->real->pMethods->xFileSize(sealed(f)->real, size);
}
// A view takes no locks: no one writes the file it reads (and a write lock
// needs a file opened for writing).
int sealedLock(sqlite3_file* f, int level) {
    if (sealed(f)->state->view) return SQLITE_OK;
    return sealed(f)->real->pMethods->xLock(sealed(f)->real, level);
}
int sealedUnlock(sqlite3_file* f, int level) {
    if (sealed(f)->state->view) return SQLITE_OK;
    return sealed(f)->real->pMethods->xUnlock(sealed(f)->real, level);
}
int sealedCheckReserved(sqlite3_file* f, int* out) {
    if (sealed(f)->state->view) {
        *out = 0;
        return SQLITE_OK;
    }
    return sealed(f)->real->pMethods->xCheckReservedLock(sealed(f)->real, out);
}
int sealedFileControl(sqlite3_file* f, int op, void* arg) {
    return sealed(f)->real->pMethods->xFileControl(sealed(f)->real, op, arg);
}
int sealedSectorSize(sqlite3_file* f) { return sealed(f)->real->pMethods->xSectorSize(sealed(f)->real); }
int sealedDeviceCharacteristics(sqlite3_file* f) {
    // No atomic or power-safe writes: a write rewrites whole sectors.
    return sealed(f)->real->pMethods->xDeviceCharacteristics(sealed(f)->real) &
           ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K | SQLITE_IOCAP_ATOMIC2K |
             SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K | SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K |
             SQLITE_IOCAP_ATOMIC64K | SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_BATCH_ATOMIC);
}

// Version 1: no shared memory and no memory mapping, so no WAL and nothing
// read around the cipher.
const sqlite3_io_methods kSealedMethods = {
    1,           sealedClose,          sealedRead,        sealedWrite,       sealedTruncate,
    sealedSync,  sealedFileSize,       sealedLock,        sealedUnlock,      sealedCheckReserved,
    sealedFileControl, sealedSectorSize, sealedDeviceCharacteristics,
    nullptr,     nullptr,              nullptr,           nullptr,           nullptr,
    nullptr,
};

int sealedOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* handle, int flags, int* outFlags) {
    SealedFile* file = sealed(handle);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    try {
        file->state = new SealedState;
    } catch (...) {
        // SQLite's open callback: nothing may pass back into C.
        logCaughtError("sealed_scratch_file.open_state");
        return SQLITE_CANTOPEN;
    }
    sqlite3_vfs* parent = parentVfs(vfs);
    file->state->view = (flags & SQLITE_OPEN_MAIN_DB) && name && sqlite3_uri_boolean(name, kViewParameter, 0);
    // A view opens the real file read-only, yet tells SQLite it may write:
    // edits then stay in a transaction that is never committed.
    const int realFlags =
        file->state->view ? (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY : flags;
    const int rc = parent->xOpen(parent, name, file->real, realFlags, outFlags);
    if (rc != SQLITE_OK) {
        delete file->state;
        file->state = nullptr;
        return rc;
    }
    if (file->state->view && outFlags) *outFlags = flags;
    file->base.pMethods = &kSealedMethods;
    return SQLITE_OK;
}

sqlite3_vfs* sealedVfs() {
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    static int status = SQLITE_ERROR;
    std::call_once(once, [] {
        configureSqliteLibrary();
        sqlite3_initialize();
        sqlite3_vfs* parent = sqlite3_vfs_find(nullptr);
        if (!parent) return;
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(SealedFile)) + parent->szOsFile;
        vfs.mxPathname = parent->mxPathname;
        vfs.zName = SealedScratchFile::kVfsName;
        vfs.pAppData = parent;
        vfs.xOpen = sealedOpen;
        forwardToParentVfs(vfs);
        status = sqlite3_vfs_register(&vfs, 0);
    });
    if (status != SQLITE_OK) throw std::runtime_error("The scratch-file VFS could not be registered.");
    return &vfs;
}

std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

void SealedScratchFile::registerVfs() { sealedVfs(); }

std::string SealedScratchFile::uri(const fs::path& path, bool readOnly) {
    registerVfs();
    std::string text = "file:" + percentEncoded(fs::absolute(path).string()) + "?vfs=" + kVfsName;
    if (readOnly) text += "&mode=ro&immutable=1";
    return text;
}

std::string SealedScratchFile::viewUri(const fs::path& path) {
    return uri(path, false) + "&" + kViewParameter + "=1";
}

std::string SealedScratchFile::plainUri(const fs::path& path) {
    const sqlite3_vfs* parent = static_cast<const sqlite3_vfs*>(sealedVfs()->pAppData);
    return "file:" + percentEncoded(fs::absolute(path).string()) + "?vfs=" + percentEncoded(parent->zName);
}

fs::path SealedScratchFile::freshPath(const fs::path& folder, const std::string& stem) {
    std::uint8_t random[8];
    if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("No scratch-file name could be drawn.");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (const auto byte : random) {
        suffix += kHex[byte >> 4];
        suffix += kHex[byte & 15];
    }
    return folder / (stem + "-" + suffix + ".sealed");
}

bool SealedScratchFile::isScratchName(std::string_view name, std::string_view stem) {
    constexpr std::size_t kRandomDigits = 16;
    constexpr std::string_view kExtension = ".sealed";
    if (!name.starts_with(stem) || name.size() < stem.size() + 1 + kRandomDigits + kExtension.size()) return false;
    name.remove_prefix(stem.size());
    if (name.front() != '-') return false;
    name.remove_prefix(1);
    const auto digits = name.substr(0, kRandomDigits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    name.remove_prefix(kRandomDigits);
    if (!name.starts_with(kExtension)) return false;
    name.remove_prefix(kExtension.size());
    for (std::string_view suffix : {"", ".ready", "-journal", "-wal", "-shm", ".ready-journal", ".ready-wal", ".ready-shm"}) {
        if (name == suffix) return true;
    }
    return false;
}

SealedScratchFile::SealedScratchFile(const fs::path& path, bool create) {
    sqlite3_vfs* vfs = sealedVfs();
    // The name as SQLite hands it to a VFS: followed by empty URI parameters.
    name_ = fs::absolute(path).string();
    name_.append(4, '\0');
    storage_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(vfs->szOsFile) + alignof(std::max_align_t));
    file_ = reinterpret_cast<sqlite3_file*>(storage_.get());
    const int flags = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int outFlags = 0;
    if (vfs->xOpen(vfs, name_.c_str(), file_, flags, &outFlags) != SQLITE_OK || !file_->pMethods) {
        file_ = nullptr;
        throw std::runtime_error("A scratch file could not be opened.");
    }
    if (create) {
        if (file_->pMethods->xTruncate(file_, 0) != SQLITE_OK) {
            file_->pMethods->xClose(file_);
            file_ = nullptr;
            throw std::runtime_error("A scratch file could not be emptied.");
        }
    } else {
        written_ = size();
    }
}

SealedScratchFile::~SealedScratchFile() {
    if (file_) file_->pMethods->xClose(file_);
}

void SealedScratchFile::append(std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t step = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 24);
        const int rc = file_->pMethods->xWrite(file_, bytes.data() + done, static_cast<int>(step),
                                               static_cast<sqlite3_int64>(written_));
        if (rc != SQLITE_OK) {
            throw std::runtime_error("A scratch file could not be written (" + std::string(sqlite3_errstr(rc)) + ").");
        }
        written_ += step;
        done += step;
    }
}

std::uint64_t SealedScratchFile::size() const {
    sqlite3_int64 value = 0;
    if (file_->pMethods->xFileSize(file_, &value) != SQLITE_OK) throw std::runtime_error("A scratch file has no size.");
    return static_cast<std::uint64_t>(value);
}

void SealedScratchFile::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (file_->pMethods->xRead(file_, into.data(), static_cast<int>(into.size()), static_cast<sqlite3_int64>(offset)) !=
        SQLITE_OK) {
        throw std::runtime_error("A scratch file could not be read.");
    }
}

void SealedScratchFile::readAll(const std::function<void(std::span<const std::uint8_t>)>& sink,
                                std::size_t chunkBytes) const {
    const std::uint64_t total = size();
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(chunkBytes, 1));
    std::exception_ptr error;
    for (std::uint64_t at = 0; at < total && !error;) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - at));
        if (file_->pMethods->xRead(file_, chunk.data(), static_cast<int>(step), static_cast<sqlite3_int64>(at)) !=
            SQLITE_OK) {
            error = std::make_exception_ptr(std::runtime_error("A scratch file could not be read."));
            break;
        }
        try {
            sink(std::span<const std::uint8_t>(chunk.data(), step));
        } catch (...) {
            error = std::current_exception();
        }
        at += step;
    }
    OPENSSL_cleanse(chunk.data(), chunk.size());
    if (error) std::rethrow_exception(error);
}

ScratchFileRemover::~ScratchFileRemover() {
    std::error_code error;
    fs::remove(path_, error);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(path_.string() + suffix), error);
}

}  // namespace tarnwick
