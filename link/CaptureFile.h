#pragma once
// Capture files: bus frames with their times, one frame a line, as `orvelctl monitor --log`
// records them, `orvel-sim --replay` plays them back and the link trace view saves them.
//
//     # orvel capture 1
//     0.000  RX  44 F1 C0 3F 10 00 00 44  ok
//     0.101  RX  44 F1 C0 3F 10 02 00 46  ok
//
// The first line names the format. Each further line is the time in seconds since the capture
// began (a dot and up to six decimals), the direction (RX heard on the bus, TX sent by the
// program), the frame's bytes in hexadecimal and the checksum flag ("ok" or "bad": whether the
// last byte is the sum of the others). Blank lines and lines starting with "#" are comments.
// docs/bus.md describes the format for people; this file is what reads and writes it.
//
// Standard library and POSIX only: orvelctl, orvel-sim and the program share it.

#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

enum class CaptureDirection { Received, Sent };

struct CaptureFrame {
    uint64_t timeUs = 0;  // since the capture began
    CaptureDirection direction = CaptureDirection::Received;
    std::vector<uint8_t> bytes;  // the whole frame, header to checksum
    bool checksumOk = true;      // the last byte is the sum of the others

    bool operator==(const CaptureFrame&) const = default;
};

inline constexpr const char* kCaptureHeader = "# orvel capture 1";
// A capture file larger than this is refused (about 800 000 frames).
inline constexpr size_t kMaxCaptureFileSize = 64u << 20;

// A frame of `count` bytes at timeUs, with its checksum flag worked out from the bytes.
CaptureFrame MakeCaptureFrame(uint64_t timeUs, CaptureDirection direction, const uint8_t* bytes,
                              size_t count);

// One line of the file for the frame, without the line end.
std::string FormatCaptureLine(const CaptureFrame& frame);
// A whole file: the header line, then one line per frame.
std::string FormatCapture(const std::vector<CaptureFrame>& frames);

// Reads the text of a capture file. False with a reason that names the line ("line 7: ...")
// when anything in it is not as the format says: nothing is taken from a bad file.
bool ParseCapture(const std::string& text, std::vector<CaptureFrame>& frames, std::string& reason);
// The same for a file on disk; the reason also covers a file that cannot be read or is too
// large, and starts with the path.
bool ReadCaptureFile(const std::string& path, std::vector<CaptureFrame>& frames,
                     std::string& reason);

// Writes a capture as it is recorded: the header when opened, then every frame as one whole
// line that is on disk as soon as Append returns, so a recording that is cut short (Ctrl+C, a
// crash, a pulled plug) leaves a file that reads up to its last frame. The file is created
// with mode 0600 (a capture may hold a unit's memory, valet code included); an existing file
// is replaced.
class CaptureRecorder {
public:
    CaptureRecorder() = default;
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // False with a reason ("cannot write PATH: ...") when the file cannot be created.
    bool Open(const std::string& path, std::string& reason);
    // False with a reason when the line could not be written whole; the file then ends with
    // the frames written before.
    bool Append(const CaptureFrame& frame, std::string& reason);
    // Closes the file; false with a reason when the last write did not reach the disk.
    bool Close(std::string& reason);
    bool IsOpen() const { return m_fd >= 0; }
    size_t Frames() const { return m_frames; }

private:
    bool WriteLine(const std::string& line, std::string& reason);

    int m_fd = -1;
    std::string m_path;
    size_t m_frames = 0;
};

// Writes a whole capture in one step (temporary file, then renamed into place), so that the
// path holds the old file or the complete new one. False with a reason.
bool WriteCaptureFile(const std::string& path, const std::vector<CaptureFrame>& frames,
                      std::string& reason);

}  // namespace orvel
