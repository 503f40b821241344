#include "platform/sqlite/failure_codes.h"

#include <sqlite3.h>

namespace brevora::sqlite {

std::string_view failure_code(int sqlite_code) {
    // An extended code keeps its primary code in the low byte.
    switch (sqlite_code & 0xff) {
        case SQLITE_FULL:
            return kDiskFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:  // a lock held within this process (a shared cache)
            return kBusy;
        case SQLITE_NOTADB:
            return kNotADatabase;
        case SQLITE_CORRUPT:
            return kCorrupt;
        case SQLITE_READONLY:
            return kReadOnly;
        case SQLITE_CANTOPEN:
            return kCannotOpen;
        case SQLITE_IOERR:
            return kIoError;
        default:
            return kDatabaseError;
    }
}

}  // namespace brevora::sqlite
