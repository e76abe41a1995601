// The user-defaults reader under arbitrary file contents, for every row count a dialog has and
// lists of any length. Checks that a file is taken only at its exact length, that every row it
// yields is a list index or -1, and that what it yields writes back to the same rows.

#include <cstdlib>
#include <string>

#include "UserDefaultsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel;
    if (size < 1)
        return 0;
    const int listSize = data[0] % 20;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    for (int rows : {6, 10, 16}) {
        const DecodedUserDefaults decoded = DecodeUserDefaults(file, fileSize, rows, listSize);
        if (decoded.accepted != (fileSize == static_cast<size_t>(rows) * 4))
            std::abort();
        if (!decoded.accepted) {
            if (!decoded.selections.empty() || !decoded.invalidRows.empty())
                std::abort();
            continue;
        }
        if (decoded.selections.size() != static_cast<size_t>(rows))
            std::abort();
        int previous = -1;
        for (int row : decoded.invalidRows) {
            if (row <= previous || row >= rows ||
                decoded.selections[static_cast<size_t>(row)] != -1)
                std::abort();
            previous = row;
        }
        for (int selection : decoded.selections) {
            if (selection < -1 || selection >= listSize)
                std::abort();
        }
        const std::string again = EncodeUserDefaults(decoded.selections);
        const DecodedUserDefaults reread = DecodeUserDefaults(
            reinterpret_cast<const uint8_t*>(again.data()), again.size(), rows, listSize);
        if (!reread.accepted || reread.selections != decoded.selections ||
            !reread.invalidRows.empty())
            std::abort();
    }
    return 0;
}
