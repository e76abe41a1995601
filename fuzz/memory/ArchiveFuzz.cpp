// The archive reader under arbitrary file contents, for the image sizes archives hold (the
// control unit, the remote start module, the voice module). An archive is taken only when
// it is whole, and what is taken writes back to an archive that reads the same. (A length may
// be written in a longer form than ours, so the bytes themselves can differ.)

#include <cstdlib>
#include <sstream>
#include <string>

#include "Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int words : {128, 12, 8}) {
        std::istringstream in(bytes);
        ArchiveContents contents;
        std::string reason;
        if (!ReadArchiveSection(in, contents, reason, words)) {
            if (reason.empty())
                std::abort();
            continue;
        }
        if (contents.words.size() != static_cast<size_t>(words) ||
            contents.header.size() > CArchive::kMaxLoadedString ||
            contents.code.size() > CArchive::kMaxLoadedString)
            std::abort();
        std::ostringstream out;
        WriteArchiveSection(out, contents.header, contents.code, contents.words.data(), words);
        std::istringstream again(out.str());
        ArchiveContents reread;
        if (!ReadArchiveSection(again, reread, reason, words) ||
            reread.header != contents.header || reread.code != contents.code ||
            reread.words != contents.words || out.str().size() > bytes.size())
            std::abort();
    }
    return 0;
}
