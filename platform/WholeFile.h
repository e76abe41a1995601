#pragma once
// Writing a file whole: the content goes into a temporary file beside the target, is flushed
// to the disk and only then put in place, in one step, so that a reader finds the old file or
// the new one and never a part of one. Reading a file whole, refusing what is not a regular
// file before it could block.

#include <sys/types.h>

#include <string>

namespace orvel {

enum class Placement {
    Replace,       // an existing file is replaced
    NeverReplace,  // an existing file stays and the write fails
    // A symbolic link is followed and its target replaced (the temporary file goes beside the
    // target); a target that exists and is not a regular file (a folder, a pipe, a device)
    // makes the write fail before anything is written.
    ReplaceThroughLink,
};

// False with a reason ("cannot write PATH: ..." or "PATH already exists") when the file is not
// in place; the temporary file is gone either way. errorNumber, when given, receives the errno
// value of the failure (0 on success), for callers that word the message themselves.
bool WriteWholeFile(const std::string& path, const std::string& content, mode_t mode,
                    Placement placement, std::string& error, int* errorNumber = nullptr);

// The file a path names once its symbolic links are followed (the path itself when it is no
// link, also when the target does not exist yet). False with a reason for a loop of links.
bool ResolveLinks(const std::string& path, std::string& target, std::string& error);

// Reads a regular file whole. A path that is not a regular file (a folder, a pipe, a device)
// is refused before anything could wait on it, and so is a file larger than limit. False with
// a reason ("cannot read PATH: ...", "PATH is not a regular file", "PATH is larger than N
// bytes"); errorNumber, when given, then holds the errno value of the cause (EISDIR for a
// folder, EINVAL for another kind of file, EFBIG for a file too large).
bool ReadWholeFile(const std::string& path, std::string& content, size_t limit,
                   std::string& error, int* errorNumber = nullptr);

// Mode for a file written at path: the mode of the file there (through links), else what the
// process's umask leaves of 0666.
mode_t ModeForNewFile(const std::string& path);

}  // namespace orvel
