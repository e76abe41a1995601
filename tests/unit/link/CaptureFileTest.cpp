// Capture files: what is written reads back the same, a bad file is refused with the line and
// the reason, and a recording that is cut short still reads up to its last frame.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CaptureFile.h"

using namespace orvel;

namespace {

// Both frames end in a zero where the checksum belongs; SampleFrames fills in the real value. In
// both, the high digit of the first byte plus four is the length: 0x44 heads 8 bytes, 0x34 heads
// 7.
const uint8_t kBroadcast[] = {0x44, 0xF1, 0xC0, 0x3F, 0x10, 0x02, 0x08, 0x00};
const uint8_t kOrvelModeOff[] = {0x34, 0xC0, 0xC1, 0x3B, 0x7A, 0x00, 0x00};

// Covers both directions, a wrong checksum, two frames at the same time and a time past one hour.
// The order matters, since ParseCapture refuses a time that goes back; equal times, as in the
// third and fourth frame, pass. The last time, 3723456000 us, is 3723.456 s and more than a signed
// 32-bit number holds.
std::vector<CaptureFrame> SampleFrames() {
    std::vector<uint8_t> broadcast(std::begin(kBroadcast), std::end(kBroadcast));
    // In hexadecimal 44 + F1 + C0 + 3F + 10 + 02 + 08 is 24E, of which the low byte, 4E, is kept.
    broadcast.back() = 0x4E;  // the sum of the others
    std::vector<uint8_t> off(std::begin(kOrvelModeOff), std::end(kOrvelModeOff));
    // Likewise 34 + C0 + C1 + 3B + 7A + 00 is 26A, which leaves 6A.
    off.back() = 0x6A;
    std::vector<uint8_t> corrupt = broadcast;
    // 4E xor 5A is 14, so this copy differs from the good frame in its checksum alone and must be
    // written with the flag bad.
    corrupt.back() ^= 0x5A;
    return {
        MakeCaptureFrame(0, CaptureDirection::Sent, off.data(), off.size()),
        MakeCaptureFrame(101000, CaptureDirection::Received, broadcast.data(), broadcast.size()),
        MakeCaptureFrame(201000, CaptureDirection::Received, corrupt.data(), corrupt.size()),
        MakeCaptureFrame(201000, CaptureDirection::Received, broadcast.data(), broadcast.size()),
        MakeCaptureFrame(3723456000, CaptureDirection::Received, broadcast.data(),
                         broadcast.size()),
    };
}

// A folder of its own for the test that makes one. It goes away with its contents at the end of
// the scope, also when a failed ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/capture-test.XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The header and the first three frames are checked literally; the other two are covered by
// reading the whole text back.
TEST(CaptureFile, FramesReadBackAsWritten) {
    const std::vector<CaptureFrame> frames = SampleFrames();
    EXPECT_TRUE(frames[0].checksumOk);
    EXPECT_TRUE(frames[1].checksumOk);
    EXPECT_FALSE(frames[2].checksumOk);

    const std::string text = FormatCapture(frames);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "# orvel capture 1");
    std::getline(lines, line);
    EXPECT_EQ(line, "0.000  TX  34 C0 C1 3B 7A 00 6A  ok");
    // 101000 us becomes 0.101: the time is in seconds with three decimals. Two spaces separate the
    // fields, one separates the bytes.
    std::getline(lines, line);
    EXPECT_EQ(line, "0.101  RX  44 F1 C0 3F 10 02 08 4E  ok");
    std::getline(lines, line);
    EXPECT_EQ(line, "0.201  RX  44 F1 C0 3F 10 02 08 14  bad");

    std::vector<CaptureFrame> read;
    std::string reason;
    ASSERT_TRUE(ParseCapture(text, read, reason)) << reason;
    EXPECT_EQ(read, frames);
}

TEST(CaptureFile, HandWrittenFilesAreRead) {
    // Comments, blank lines, lower-case hex, CR LF line ends, microseconds, no final line end.
    const std::string text =
        "# orvel capture 1\r\n"
        "# recorded on the bench\r\n"
        "\r\n"
        "  0.5 RX 44 f1 c0 3f 10 02 08 4E ok\r\n"
        "1.000001\tTX\t34 C0 C1 3B 7A 00 6A\tok";
    std::vector<CaptureFrame> frames;
    std::string reason;
    ASSERT_TRUE(ParseCapture(text, frames, reason)) << reason;
    ASSERT_EQ(frames.size(), 2u);
    // The digits after the point are a fraction, not a count of microseconds: 0.5 is 500000 us and
    // 1.000001 is 1000001 us.
    EXPECT_EQ(frames[0].timeUs, 500000u);
    EXPECT_EQ(frames[0].bytes[1], 0xF1);
    EXPECT_EQ(frames[1].timeUs, 1000001u);
    EXPECT_EQ(frames[1].direction, CaptureDirection::Sent);
}

// A text that must be refused and the exact reason expected. The name becomes part of the test's
// name, so it must be unique and hold nothing but letters, digits and underscores.
struct BadCase {
    const char* name;
    std::string text;
    std::string reason;
};

class CaptureFileRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(CaptureFileRefuses, WithTheLineAndTheReason) {
    // The vector starts out filled, so clearing it or adding to it before the error is found would
    // show. That matters where a good line comes before the bad one: its frame must not be handed
    // over either.
    std::vector<CaptureFrame> frames = SampleFrames();
    const std::vector<CaptureFrame> before = frames;
    std::string reason;
    EXPECT_FALSE(ParseCapture(GetParam().text, frames, reason));
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_EQ(frames, before);  // nothing taken from a bad file
}

const std::string kGood = "0.1 RX 44 F1 C0 3F 10 02 08 4E ok\n";

// Where a line has several faults, the expected reason also fixes the order of the checks. In
// "short" the dropped 08 makes length and checksum wrong, and the length is reported; "longLine"
// also has too few bytes, but the length of the line comes first. In "binary" the NUL is added as
// a std::string because a literal would end there, and both unprintable bytes appear as question
// marks in the reason.
INSTANTIATE_TEST_SUITE_P(
    BadLines, CaptureFileRefuses,
    ::testing::Values(
        BadCase{"empty", "", "the file is empty (not a capture file)"},
        BadCase{"noHeader", kGood,
                "line 1: not a capture file (it must start with \"# orvel capture 1\")"},
        BadCase{"otherVersion", "# orvel capture 2\n" + kGood,
                "line 1: not a capture file (it must start with \"# orvel capture 1\")"},
        BadCase{"tooFewFields", "# orvel capture 1\n" + kGood + "0.2 RX ok\n",
                "line 3: expected a time, a direction, the frame's bytes and a checksum flag"},
        BadCase{"negativeTime", "# orvel capture 1\n-1 RX 44 F1 C0 3F 10 02 08 4E ok\n",
                "line 2: bad time \"-1\" (seconds, e.g. 1.250)"},
        BadCase{"timeWithoutDecimals", "# orvel capture 1\n1. RX 44 F1 C0 3F 10 02 08 4E ok\n",
                "line 2: bad time \"1.\" (seconds, e.g. 1.250)"},
        BadCase{"hugeTime", "# orvel capture 1\n12345678901 RX 44 F1 C0 3F 10 02 08 4E ok\n",
                "line 2: bad time \"12345678901\" (seconds, e.g. 1.250)"},
        BadCase{"timeGoesBack",
                "# orvel capture 1\n" + kGood + "0.05 RX 44 F1 C0 3F 10 02 08 4E ok\n",
                "line 3: the time goes back"},
        BadCase{"direction", "# orvel capture 1\n0.1 IN 44 F1 C0 3F 10 02 08 4E ok\n",
                "line 2: the direction must be RX or TX, not \"IN\""},
        BadCase{"notHex", "# orvel capture 1\n0.1 RX 44 F1 C0 3G 10 02 08 4E ok\n",
                "line 2: \"3G\" is not a hexadecimal byte"},
        BadCase{"threeDigits", "# orvel capture 1\n0.1 RX 44 F1 C0 3F0 10 02 08 4E ok\n",
                "line 2: \"3F0\" is not a hexadecimal byte"},
        BadCase{"notAHeader", "# orvel capture 1\n0.1 RX 45 F1 C0 3F 10 02 08 4E ok\n",
                "line 2: the first byte \"45\" is not a frame header"},
        BadCase{"short", "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 4E ok\n",
                "line 2: the header announces 8 bytes, the line has 7"},
        BadCase{"long", "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 08 00 4E ok\n",
                "line 2: the header announces 8 bytes, the line has 9"},
        BadCase{"flag", "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 08 4E yes\n",
                "line 2: the checksum flag must be ok or bad, not \"yes\""},
        BadCase{"flagSaysOk", "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 08 4F ok\n",
                "line 2: the checksum flag says ok but the checksum is wrong"},
        BadCase{"flagSaysBad", "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 08 4E bad\n",
                "line 2: the checksum flag says bad but the checksum is right"},
        BadCase{"binary", "# orvel capture 1\n0.1 RX 44" + std::string(1, '\0') + "\x01 ok\n",
                "line 2: \"44??\" is not a hexadecimal byte"},
        BadCase{"longLine", "# orvel capture 1\n0.1 RX 44" + std::string(300, ' ') + " ok\n",
                "line 2: the line is too long for a frame"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(CaptureFile, FilesOnDisk) {
    TempDir dir;
    std::vector<CaptureFrame> frames;
    std::string reason;
    EXPECT_FALSE(ReadCaptureFile(dir.File("missing.cap"), frames, reason));
    EXPECT_EQ(reason, "cannot read " + dir.File("missing.cap") + ": No such file or directory");

    {
        // The inner block closes the stream, so the buffered text is on disk before the file is
        // read.
        std::ofstream bad(dir.File("bad.cap"));
        bad << "# orvel capture 1\n" << kGood << "0.2 RX 44 F1 C0 3F 10 02 08 4F ok\n";
    }
    EXPECT_FALSE(ReadCaptureFile(dir.File("bad.cap"), frames, reason));
    // A parse error gets the path in front; the line number is the parser's own, with the header
    // as 1, kGood as 2 and the wrong checksum as 3.
    EXPECT_EQ(reason, dir.File("bad.cap") +
                          ": line 3: the checksum flag says ok but the checksum is wrong");

    {
        std::ofstream huge(dir.File("huge.cap"));
        huge << "# orvel capture 1\n";
        const std::string line = kGood;
        // The loop ends once the 34-byte lines alone exceed the limit. Every line is valid, and
        // equal times are allowed, so the size is the one reason to refuse this file.
        for (size_t size = 0; size <= kMaxCaptureFileSize; size += line.size())
            huge << line;
    }
    EXPECT_FALSE(ReadCaptureFile(dir.File("huge.cap"), frames, reason));
    EXPECT_EQ(reason, dir.File("huge.cap") + ": too large for a capture file (more than 64 MiB)");

    // The whole-file write: complete, mode 0600, replacing the old file.
    ASSERT_TRUE(WriteCaptureFile(dir.File("bad.cap"), SampleFrames(), reason)) << reason;
    ASSERT_TRUE(ReadCaptureFile(dir.File("bad.cap"), frames, reason)) << reason;
    EXPECT_EQ(frames, SampleFrames());
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("bad.cap").c_str(), &st), 0);
    // The mask drops the file type bits. An ofstream made the old bad.cap, with mode 0644 under a
    // umask of 022, so the 0600 has to come from the write and not from the file it replaces.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 2u);  // bad.cap and huge.cap: no temporary file is left

    // A folder that does not exist: the reason says so and nothing is written.
    EXPECT_FALSE(WriteCaptureFile(dir.File("no/such.cap"), SampleFrames(), reason));
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

// Open replaces the older file and writes the header at once. That is why the file parses, with no
// frames, before the first Append; without the header it would be refused as empty.
TEST(CaptureRecorder, EveryFrameIsOnDiskAsItComes) {
    TempDir dir;
    const std::string path = dir.File("monitor.cap");
    {
        std::ofstream old(path);
        old << "an older file\n";
    }
    const std::vector<CaptureFrame> frames = SampleFrames();
    CaptureRecorder recorder;
    std::string reason;
    ASSERT_TRUE(recorder.Open(path, reason)) << reason;
    std::vector<CaptureFrame> read;
    ASSERT_TRUE(ReadCaptureFile(path, read, reason)) << reason;
    EXPECT_TRUE(read.empty());
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(recorder.Append(frames[i], reason)) << reason;
        // Read while the recording goes on (as after Ctrl+C): every frame so far is there.
        ASSERT_TRUE(ReadCaptureFile(path, read, reason)) << reason;
        // The end iterator is one past frame i, so the first round expects one frame and the third
        // expects three.
        EXPECT_EQ(read, std::vector<CaptureFrame>(frames.begin(), frames.begin() + i + 1));
    }
    EXPECT_EQ(recorder.Frames(), 3u);
    ASSERT_TRUE(recorder.Close(reason)) << reason;
    // Recording frame by frame must leave the same bytes as formatting the three frames in one go.
    EXPECT_EQ(ReadAll(path), FormatCapture({frames[0], frames[1], frames[2]}));
    EXPECT_FALSE(recorder.Append(frames[3], reason));
}

TEST(CaptureRecorder, AFullDiskIsReported) {
    // /dev/full is a Linux device on which every write fails with ENOSPC; systems without it skip
    // the test.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CaptureRecorder recorder;
    std::string reason;
    // The failure comes from Open and not from a later Append, because Open already writes the
    // header.
    EXPECT_FALSE(recorder.Open("/dev/full", reason));
    EXPECT_EQ(reason, "cannot write /dev/full: No space left on device");

    TempDir dir;
    // The same recorder is used again: after a failed Open it must be able to try another path and
    // give that path's own reason.
    EXPECT_FALSE(recorder.Open(dir.File("no/such.cap"), reason));
    EXPECT_EQ(reason, "cannot write " + dir.File("no/such.cap") + ": No such file or directory");
}
