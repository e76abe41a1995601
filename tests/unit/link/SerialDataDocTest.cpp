/*
 * Runs CSerialDataDoc against scripted serial ports, a virtual clock and a temporary lock folder.
 * Each test sets the fixture's ports, frames or open error, then scans, connects or sends, and
 * reads the result from dialog texts, status codes and slept milliseconds. The document reaches
 * these settings through the callbacks of its Environment, so a test can change them while the
 * document lives. Commands need a successful scan first, except in offline mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "NamedLock.h"
#include "ScriptedPortDevice.h"
#include "SerialDataDoc.h"

namespace orvel {
namespace {

using testing::MakeFrame;
using testing::ScriptedPortDevice;

// A frame from 0xC0 to 0xF1 with four data bytes. A port that delivers it first is taken by the
// scan as the one with the unit.
const std::vector<uint8_t> kBroadcast = MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x00, 0x00});

// The Environment's callbacks capture this fixture and read its members when they are called, not
// when Env() runs. The fixture must therefore outlive the document, which holds because the tests
// create the document as a local.
struct DocFixture : ::testing::Test {
    VirtualClock clock;
    ScriptedMessages messages;
    LinkAppState app;
    std::set<std::string> presentPorts{"COM1", "COM2", "COM3"};
    std::map<std::string, std::vector<std::vector<uint8_t>>> portFrames;
    std::error_code openError;
    int opens = 0;
    // Holds each opened device, so that a test can still script it after the document has received
    // its wrapper.
    std::vector<std::shared_ptr<ScriptedPortDevice>> devices;
    std::string lockFolder;

    DocFixture() {
        // mkdtemp replaces the six X in place, so it needs a writable buffer that ends with them.
        std::string pattern = ::testing::TempDir() + "orvel-docXXXXXX";
        lockFolder = ::mkdtemp(pattern.data());
    }

    CSerialDataDoc::Environment Env() {
        CSerialDataDoc::Environment env;
        env.opener = [this](std::error_code& error) -> std::unique_ptr<PortDevice> {
            // Counted before the error check, so refused opens are included.
            ++opens;
            if (openError) {
                error = openError;
                return nullptr;
            }
            auto device = std::make_shared<ScriptedPortDevice>(clock);
            for (const auto& [port, frames] : portFrames)
                device->SetPortFrames(port, frames);
            // Default answer: the addresses are swapped and the request's second data byte, frame
            // byte 4, is echoed. A request with 3C 13 is answered with 3F 13 18.
            device->SetResponder([](const CLinkPacket& request) {
                return MakeFrame(request.GetSource(), request.GetDestination(),
                                 {0x3F, request.GetFrame()[4], 0x18});
            });
            devices.push_back(device);
            return std::make_unique<testing::ForwardingDevice>(device);
        };
        env.probe = [this](const std::string& port) { return presentPorts.count(port) > 0; };
        env.clock = &clock;
        env.messages = &messages;
        env.lockFolder = lockFolder;
        return env;
    }
};

TEST_F(DocFixture, ScanFindsTheUnitOnCom3AfterTwoSilentPorts) {
    portFrames["COM3"] = {kBroadcast};
    CSerialDataDoc doc(Env(), app);
    // Seeds a text for COM4, to show that the scan stops at COM3 and leaves later entries alone.
    doc.DialogState().portText[3] = "previous";
    ASSERT_TRUE(doc.ScanPorts());
    EXPECT_EQ(doc.ConnectedPort(), "COM3");
    EXPECT_TRUE(doc.GetChannel().IsOpen());
    const auto& texts = doc.DialogState().portText;
    EXPECT_EQ(texts[0], ConnectionDialogState::kNoSystem);
    EXPECT_EQ(texts[1], ConnectionDialogState::kNoSystem);
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts[3], "previous");  // COM4 is not tried
    // COM1: 300 + close 1700 + 500 + second open/close 1700; COM2: 300 + 1700 + 500; COM3: 300.
    EXPECT_EQ(clock.SleptMs(), 4200u + 2500u + 300u);
    EXPECT_EQ(opens, 4);  // COM1 twice, COM2, COM3
}

TEST_F(DocFixture, MissingPortsAndAnInvalidFirstFrame) {
    presentPorts = {"COM2"};
    // The port opens and delivers something, but a frame needs two data bytes to be valid, so the
    // scan neither connects nor marks the port as having no system.
    portFrames["COM2"] = {MakeFrame(0xF1, 0xC0, {0x3F})};  // one data byte: never valid
    CSerialDataDoc doc(Env(), app);
    EXPECT_FALSE(doc.ScanPorts());
    const auto& texts = doc.DialogState().portText;
    EXPECT_EQ(texts[0], ConnectionDialogState::kNotAvailable);
    EXPECT_EQ(texts[1], "");  // a port with a bad first frame keeps its text
    EXPECT_EQ(texts[2], ConnectionDialogState::kNotAvailable);
    EXPECT_EQ(texts[3], ConnectionDialogState::kNotAvailable);
    EXPECT_FALSE(doc.GetChannel().IsOpen());
    EXPECT_EQ(doc.DialogState().driverErrorCode, 0u);
}

TEST_F(DocFixture, MissingDriverGivesErrorCodeAndNotAvailableTexts) {
    openError = std::error_code(ENOENT, std::generic_category());
    CSerialDataDoc doc(Env(), app);
    int prompts = 0;
    // The expectations in this callback run at both prompts, so code 2, which is ENOENT, and the
    // four N/A texts must also hold after the retry. Returning Exit the second time ends the loop.
    doc.Connect([&](ConnectionDialogState& state) {
        ++prompts;
        state.PrepareForShowing();
        EXPECT_TRUE(state.ShowsErrorCode());
        EXPECT_EQ(state.ErrorCodeText(), "Error Code: 2");
        for (const auto& text : state.portText)
            EXPECT_EQ(text, "N/A");
        EXPECT_EQ(state.troubleText, "Unable to load orvel driver:\n");
        if (prompts == 1) {
            openError.clear();  // the driver works on the retry ...
            presentPorts = {"COM1"};
            return ConnectionChoice::Retry;
        }
        return ConnectionChoice::Exit;
    });
    // ... but the unit stays silent: the code is never reset and the scan set COM1's text.
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(doc.ExitRequested());
    EXPECT_FALSE(app.offline);
}

TEST_F(DocFixture, OfflineChoiceSetsTheApplicationState) {
    presentPorts.clear();
    CSerialDataDoc doc(Env(), app);
    doc.Connect([](ConnectionDialogState& state) {
        state.PrepareForShowing();
        EXPECT_FALSE(state.ShowsErrorCode());
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the text begins with this phrase.
        EXPECT_EQ(state.troubleText.rfind("All serial ports unavailable", 0), 0u);
        state.offlineKey = "MBQ";
        return ConnectionChoice::Offline;
    });
    EXPECT_TRUE(app.offline);
    EXPECT_EQ(app.alphaCode, "MBQ");
    EXPECT_FALSE(doc.ExitRequested());
}

TEST_F(DocFixture, OfflineSendCommandTouchesNeitherChannelNorLock) {
    app.offline = true;
    CSerialDataDoc doc(Env(), app);
    CLinkPacket rejected(0x00, 0xC1, nullptr, 0, 0);  // construction failed
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // The request was refused at construction, yet the result is LINK_OK: offline, its status has
    // no influence.
    EXPECT_EQ(doc.SendCommand(rejected, reply, 500), LINK_OK);
    EXPECT_EQ(reply.GetStatus(), LINK_BAD_DESTINATION);  // still an untouched receive buffer
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(std::filesystem::exists(lockFolder + "/Starter Semaphore.lock"));
}

TEST_F(DocFixture, OnlineSendCommandRunsOneTransactionUnderTheLock) {
    portFrames["COM1"] = {kBroadcast};
    CSerialDataDoc doc(Env(), app);
    ASSERT_TRUE(doc.ScanPorts());
    const uint8_t query[] = {0x3C, 0x13};
    CLinkPacket request(0xC0, 0xC1, query, 2, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(doc.SendCommand(request, reply, 500), LINK_OK);
    // Data(2) is the third data byte of the default answer 3F 13 18.
    EXPECT_EQ(reply.Data(2), 0x18);
    EXPECT_TRUE(std::filesystem::exists(lockFolder + "/Starter Semaphore.lock"));
    // The lock is free again afterwards.
    NamedLock other(CSerialDataDoc::kLockName, lockFolder);
    std::error_code error;
    // The lock file stays on disk after the release, so its existence shows only that the lock was
    // used. Taking it through a second object shows that it is free.
    EXPECT_TRUE(other.TryAcquire(error));
}

// The control unit going silent (a pulled cable) marks the communication lost; a module that
// is not fitted does not; the next answer clears it.
TEST_F(DocFixture, CommunicationLostFollowsTheUnitsAnswers) {
    portFrames["COM1"] = {kBroadcast};
    CSerialDataDoc doc(Env(), app);
    ASSERT_TRUE(doc.ScanPorts());
    bool unitAnswers = true;
    // Replaces the responder on the connected device after the scan. The return type is spelled
    // out because the two returns have different types, and unitAnswers is captured by reference
    // so that later changes take effect.
    devices.back()->SetResponder(
        [&](const CLinkPacket& request) -> std::optional<std::vector<uint8_t>> {
            if (request.GetDestination() != 0xC0 || !unitAnswers)
                return std::nullopt;
            return MakeFrame(request.GetSource(), request.GetDestination(), {0x3F, 0x13, 0x18});
        });
    const uint8_t query[] = {0x3C, 0x13};
    auto send = [&](uint8_t destination) {
        CLinkPacket request(destination, 0xC1, query, 2, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return doc.SendCommand(request, reply, 500);
    };
    EXPECT_FALSE(doc.CommunicationLost());
    EXPECT_EQ(send(0xB1), LINK_TIMEOUT);  // no remote start module
    EXPECT_FALSE(doc.CommunicationLost());
    unitAnswers = false;
    // The same timeout as for 0xB1, but from 0xC0, which is the address that decides whether
    // communication counts as lost.
    EXPECT_EQ(send(0xC0), LINK_TIMEOUT);
    EXPECT_TRUE(doc.CommunicationLost());
    unitAnswers = true;
    EXPECT_EQ(send(0xC0), LINK_OK);
    EXPECT_FALSE(doc.CommunicationLost());
}

TEST_F(DocFixture, DestructionPausesThenLeavesOrvelModeAndClosesThePort) {
    portFrames["COM1"] = {kBroadcast};
    uint64_t before = 0;
    {
        CSerialDataDoc doc(Env(), app);
        ASSERT_TRUE(doc.ScanPorts());
        // Read as the last statement of the scope, so the difference taken after the brace is the
        // time spent in the destructor alone: 2700 ms after a connection.
        before = clock.SleptMs();
    }
    EXPECT_EQ(clock.SleptMs() - before, 1000u + 1100u + 600u);

    // A document that never connected only pauses.
    presentPorts.clear();
    {
        CSerialDataDoc doc(Env(), app);
        EXPECT_FALSE(doc.ScanPorts());
        before = clock.SleptMs();
    }
    EXPECT_EQ(clock.SleptMs() - before, 1000u);
}

}  // namespace
}  // namespace orvel
