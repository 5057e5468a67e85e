#pragma once

// The verdict of `PRAGMA integrity_check` on a database image in a sealed
// scratch file (`SealedScratchFile`), reached on several connections at once.
//
// One connection runs `quick_check`: every b-tree's structure, every page
// used exactly once, each row's record, NOT NULL and CHECK constraints. The
// others run `integrity_check` table by table, which adds what `quick_check`
// leaves out: each row looked up in each of its table's indexes, uniqueness,
// and the indexes' entry counts. A table of many indexes would keep one
// connection busy for most of the time, so it is checked one index at a time:
// each on a private view whose schema lists only that one of its indexes
// (`SealedScratchFile::viewUri`, the other index rows deleted in a
// transaction that is never committed). Together they check everything the
// single pragma checks, with no plaintext written anywhere.

#include <filesystem>
#include <string>

namespace tarnwick {

class ImageIntegrityCheck {
public:
    struct Options {
        // Connections checking tables at once, besides the quick check's.
        int workers = 4;
        // The page cache of each of them: a look-up whose index pages stay
        // cached reads no page twice.
        int cacheKiB = 8 * 1024;
    };
    // Four workers at most; with the quick check's connection they leave a
    // core to the rest of the program.
    static Options defaultOptions();

    // "ok" when the image passes, else the first problem found. Throws
    // `DatabaseError` when the image cannot be read as a database, as the
    // pragma would.
    static std::string run(const std::filesystem::path& sealedImage, const Options& options = defaultOptions());

    // The same through one `PRAGMA integrity_check` on one connection.
    static std::string runSingle(const std::filesystem::path& sealedImage, int cacheKiB);
};

}  // namespace tarnwick
