#pragma once
// A serial line for tests: opens whatever path the test allows, records what is written,
// hands out the bytes the test queued, and fails on demand.

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "SerialLine.h"

namespace orvel::testing {

class FakeSerialLine final : public SerialLine {
public:
    static constexpr int kFd = 1000;

    // Script.
    void SetOpenError(const std::string& path, int error) { openErrors[path] = error; }
    void SetConfigureError(int error) { configureError = error; }
    // The device takes this many more bytes, then it is full (SIZE_MAX: never full).
    void SetWriteRoom(size_t bytes) { writeRoom = bytes; }
    void FailWrites(int error) { writeError = error; }
    void Queue(const std::vector<uint8_t>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    // The next read reports the device gone.
    void HangUp() { hungUp = true; }

    // SerialLine.
    int Open(const std::string& path) override {
        ++opens;
        if (auto it = openErrors.find(path); it != openErrors.end() && it->second != 0) {
            return it->second;
        }
        open = true;
        openPath = path;
        configured = false;
        hungUp = false;
        return 0;
    }
    int Configure() override {
        if (!open)
            return EBADF;
        if (configureError != 0)
            return configureError;
        configured = true;
        ++configures;
        return 0;
    }
    long Write(const uint8_t* bytes, size_t count) override {
        if (!open)
            return -EBADF;
        if (writeError != 0)
            return -writeError;
        const size_t taken = count < writeRoom ? count : writeRoom;
        if (writeRoom != SIZE_MAX)
            writeRoom -= taken;
        written.insert(written.end(), bytes, bytes + taken);
        return static_cast<long>(taken);
    }
    long Read(uint8_t* bytes, size_t capacity) override {
        if (!open)
            return -EBADF;
        if (hungUp)
            return -EIO;
        size_t n = 0;
        while (n < capacity && !input.empty()) {
            bytes[n++] = input.front();
            input.pop_front();
        }
        return static_cast<long>(n);
    }
    void Close(uint32_t drainMs) override {
        if (open) {
            ++closes;
            lastDrainMs = drainMs;
        }
        open = false;
        configured = false;
    }
    bool IsOpen() const override { return open; }
    int Fd() const override { return open ? kFd : -1; }

    // State, read by the tests.
    std::map<std::string, int> openErrors;
    int configureError = 0;
    size_t writeRoom = SIZE_MAX;
    int writeError = 0;
    std::deque<uint8_t> input;
    bool hungUp = false;
    bool open = false;
    bool configured = false;
    std::string openPath;
    std::vector<uint8_t> written;
    int opens = 0;
    int configures = 0;
    int closes = 0;
    uint32_t lastDrainMs = 0;
};

}  // namespace orvel::testing
