#pragma once
// What orvelctl's commands share: every error and warning is one line, bytes that came from a
// unit or a file are printed so that a terminal shows them as they are, and the files a
// command reads or writes are checked before the command talks to the unit.

#include <ostream>
#include <string>
#include <vector>

#include "MessageBox.h"

namespace orvel {

// "orvelctl: REASON" on err as one line; returns the failure status 1.
int Fail(std::ostream& err, const std::string& reason);
// "orvelctl: warning: TEXT" on err as one line.
void Warn(std::ostream& err, const std::string& text);

// A message box's text as one line: its lines joined with ": ", rule lines ("-----") and
// blanks at either end dropped. "INVALID FILE\n-----------\nIncorrect control unit or file
// type." gives "INVALID FILE: Incorrect control unit or file type."
std::string OneLine(const std::string& text);

// Printable ASCII as it is, a backslash as "\\", every other byte as "\xHH".
std::string Printable(const std::string& bytes);

// The core's message boxes while a command runs: kept, one line each, so that a failure can
// name them in its own line and a success can print them as warnings. Every box is answered
// with its first button.
class CollectedMessages final : public MessageBoxSeam {
public:
    // forward, when given, is shown every box as well (tests read it).
    explicit CollectedMessages(MessageBoxSeam* forward = nullptr) : m_forward(forward) {}
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                  MbIcon icon) override;
    // The lines shown since the last call.
    std::vector<std::string> Take();

private:
    MessageBoxSeam* m_forward;
    std::vector<std::string> m_lines;
};

// A file a command is to read: it exists and is a regular file (a pipe would block the
// command, a device or a folder is no input). False with a one-line reason.
bool CheckInputFile(const std::string& path, std::string& reason);
// A file a command is to write (through symbolic links): its folder exists, and where the file
// exists it is a regular file. False with a one-line reason.
bool CheckOutputFile(const std::string& path, std::string& reason);

}  // namespace orvel
