#pragma once
// Writing a file whole: the content goes into a temporary file beside the target, is flushed
// to the disk and only then put in place, in one step, so that a reader finds the old file or
// the new one and never a part of one.

#include <sys/types.h>

#include <string>

namespace orvel {

enum class Placement {
    Replace,       // an existing file is replaced
    NeverReplace,  // an existing file stays and the write fails
};

// False with a reason ("cannot write PATH: ..." or "PATH already exists") when the file is not
// in place; the temporary file is gone either way. errorNumber, when given, receives the errno
// value of the failure (0 on success), for callers that word the message themselves.
bool WriteWholeFile(const std::string& path, const std::string& content, mode_t mode,
                    Placement placement, std::string& error, int* errorNumber = nullptr);

}  // namespace orvel
