/*
 * Tests the application object against a scripted port device, with a virtual clock and recorded
 * messages in place of the real ones. An online test builds a rig, sets what answers on the bus,
 * connects, calls the application and then checks its fields and the frames that were sent. The
 * replies are worked out from the bus settings at the moment of each request, so a test can change
 * the bus after connecting. Offline tests skip the connection and choose the system by its letter
 * code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OrvelApp.h"
#include "RecordingProgress.h"
#include "ScriptedPortDevice.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::MakeFrame;
using testing::RecordingProgress;
using testing::ScriptedPortDevice;

// What answers on the simulated bus.
struct Bus {
    // Sent as a single byte when it is 0 or more. A type that the program is to read as negative
    // is therefore given as its byte value, such as 0x80; a negative number here silences the unit
    // instead.
    int ecuType = 24;  // -1: the control unit is silent
    bool starter = false;
    bool voice = false;
    // Channels 1 up to this number answer; 0 means that no window module is there.
    int windowChannels = 0;
};

// One application with its own temporary folder and its own bus. Tests that must not see earlier
// state build a new rig, also inside a loop.
struct AppRig {
    AppRig() {
        // The leading colons are needed: inside this namespace plain "testing" means
        // orvel::testing, not GoogleTest's namespace.
        std::string pattern = ::testing::TempDir() + "orvel-appXXXXXX";
        folder = ::mkdtemp(pattern.data());
        COrvelApp::Environment env;
        env.clock = &clock;
        env.messages = &messages;
        env.progress = &progress;
        env.dataFolder = folder;
        app = std::make_unique<COrvelApp>(env);
    }
    ~AppRig() {
        // The application goes first, so that it is not left running on a folder that has been
        // removed.
        app.reset();
        fs::remove_all(folder);
    }

    // Creates the link document and connects it on COM1.
    void Connect() {
        device = std::make_shared<ScriptedPortDevice>(clock);
        device->SetPortFrames("COM1", {MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x00, 0x00})});
        // The lambda keeps a pointer to the rig and reads its bus settings on each request, not
        // once at connection.
        device->SetResponder(
            [this](const CLinkPacket& request) -> std::optional<std::vector<uint8_t>> {
                const uint8_t* frame = request.GetFrame();
                const uint8_t node = request.GetDestination();
                // The high half of the first byte is the number of data bytes, which start at
                // index 3: 0x30 >> 4 gives 3, so the data is frame[3] to frame[5]. With fewer than
                // two data bytes the type query's 0x3C 0x13 cannot be present.
                const size_t length = frame[0] >> 4;
                if (length < 2 || frame[3] != 0x3C || frame[4] != 0x13)
                    return std::nullopt;
                std::vector<uint8_t> data = {0x3F, 0x13};
                if (node == NODE_CONTROL_UNIT && bus.ecuType >= 0) {
                    data.push_back(static_cast<uint8_t>(bus.ecuType));
                    // These two bytes are the version, low byte first: the version test below
                    // expects 0x0285 from them.
                    data.push_back(0x85);
                    data.push_back(0x02);
                } else if ((node == NODE_STARTER && bus.starter) ||
                           (node == NODE_VOICE && bus.voice)) {
                    data.push_back(1);
                } else if (node == NODE_WINDOWS && length == 3 && frame[5] >= 1 &&
                           frame[5] <= bus.windowChannels) {
                    data.push_back(frame[5]);
                } else {
                    // No reply at all, which is how a missing module or a silent unit looks to the
                    // program.
                    return std::nullopt;
                }
                // The addresses swap places: the reply goes to the requester and comes from the
                // node that was asked.
                return MakeFrame(request.GetSource(), node, data);
            });
        CSerialDataDoc::Environment env;
        // The document owns the forwarding object it gets, while the rig shares the device behind
        // it and can still inspect the sent frames.
        env.opener = [this](std::error_code&) -> std::unique_ptr<PortDevice> {
            return std::make_unique<testing::ForwardingDevice>(device);
        };
        env.probe = [](const std::string& port) { return port == "COM1"; };
        env.clock = &clock;
        env.messages = &messages;
        env.lockFolder = folder;
        // A failure here returns from Connect only, not from the calling test, which then carries
        // on with an unconnected rig.
        ASSERT_TRUE(app->CreateLinkDoc(env).ScanPorts());
        device->Calls();
    }

    // Looks at the destination and the second data byte only, so window queries count whichever
    // channel they carry.
    size_t TypeQueriesTo(uint8_t node) {
        size_t n = 0;
        for (const CLinkPacket& frame : device->SentFrames()) {
            n += frame.GetDestination() == node && frame.GetFrame()[4] == 0x13 ? 1 : 0;
        }
        return n;
    }

    // This and the next two members are handed to the application by address, so they stand before
    // it and are destroyed after it.
    VirtualClock clock;
    ScriptedMessages messages;
    RecordingProgress progress;
    std::string folder;
    std::unique_ptr<COrvelApp> app;
    std::shared_ptr<ScriptedPortDevice> device;
    Bus bus;
};

TEST(Interrogation, FindsTheUnitItsScreensAndItsModules) {
    AppRig rig;
    // Type 24, a starter module, no voice module, and window channels 1 to 3.
    rig.bus = {24, true, false, 3};
    rig.Connect();
    COrvelApp& app = *rig.app;
    ASSERT_TRUE(app.InterrogateSystem());
    EXPECT_TRUE(app.m_bSystemFound);
    EXPECT_EQ(app.m_pInstallerViewClass, ViewClass::CPellinInstallerProgView);
    EXPECT_EQ(app.m_pUserViewClass, ViewClass::COstraUserProgView);
    EXPECT_EQ(app.m_pInputsViewClass, ViewClass::COstraInputsView);
    EXPECT_FALSE(app.m_bKestav);
    EXPECT_TRUE(app.m_bStarterModule);
    EXPECT_FALSE(app.m_bVoiceModule);
    EXPECT_TRUE(app.m_bWindowModule);
    EXPECT_EQ(app.m_nWindowChannels, 4);  // channels 1..3 answered, 4 did not
    EXPECT_EQ(rig.device->CountCalls(DRV_ORVEL_MODE_ON), 1u);
    // Both closes are part of the expected record, so a change that closes the progress display
    // only once fails here.
    EXPECT_EQ(
        rig.progress.events,
        (std::vector<std::string>{"open Interrogating System Components.... 5", "close", "close"}));
    EXPECT_EQ(rig.progress.positions, (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(rig.progress.waitDepth, 0);
    EXPECT_TRUE(rig.messages.Texts().empty());
    // One query that found the unit, one after each of the three probes, one at the end, and
    // one more after each window channel probed from channel 2 on.
    EXPECT_EQ(rig.TypeQueriesTo(NODE_CONTROL_UNIT), 1u + 3u + 1u + 3u);
}

TEST(Interrogation, NoAnswerAfterThreeTries) {
    AppRig rig;
    rig.bus.ecuType = -1;
    rig.Connect();
    EXPECT_FALSE(rig.app->InterrogateSystem());
    EXPECT_FALSE(rig.app->m_bSystemFound);
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"Error reading ECU type."}));
    // The three tries are followed by one more query, four in all, even though the unit never
    // answered.
    EXPECT_EQ(rig.TypeQueriesTo(NODE_CONTROL_UNIT), 3u + 1u);
    // With no control unit found, the modules are not probed.
    EXPECT_EQ(rig.TypeQueriesTo(NODE_STARTER), 0u);
    EXPECT_EQ(rig.app->m_pUserViewClass, ViewClass::None);
}

TEST(Interrogation, WindowChannelCount) {
    // Each pair is the number of answering channels and the expected count. The count is the
    // number of the first silent channel: with 3 answering, channel 4 is silent and the count is
    // 4. It stops at 16, so 15 and 16 answering channels both give 16, and it is 0 when channel 1
    // is already silent.
    for (const auto& [answering, expected] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{3, 4},
                                              std::pair{15, 16}, std::pair{16, 16}}) {
        AppRig rig;
        rig.bus.windowChannels = answering;
        rig.Connect();
        EXPECT_EQ(rig.app->ProbeWindowModules(), answering > 0);
        EXPECT_EQ(rig.app->m_nWindowChannels, expected) << answering;
        EXPECT_EQ(rig.app->m_bWindowModule, answering > 0);
    }
}

TEST(Interrogation, ANegativeTypeSelectsNoScreens) {
    AppRig rig;
    // As a signed byte 0x80 is -128. The unit does answer, so the interrogation succeeds, unlike
    // with a silent unit, but no screens are chosen.
    rig.bus.ecuType = 0x80;
    rig.Connect();
    EXPECT_TRUE(rig.app->InterrogateSystem());
    EXPECT_EQ(rig.app->m_pInstallerViewClass, ViewClass::None);
    EXPECT_EQ(rig.app->m_pInputsViewClass, ViewClass::None);
}

TEST(Screens, EveryTypeToItsThreeScreens) {
    using V = ViewClass;
    struct Row {
        int type;
        V installer, user, inputs;
    };
    // The columns after the type are the installer, user and inputs screens. Type 6 differs from 2
    // and 5 in its user screen only, and types 10 and 118 use one view for all three.
    const Row rows[] = {
        {1, V::CInstallerProgView, V::CVarroUserProgView, V::CInputsView},
        {2, V::COstraInstallerProgView, V::COstraUserProgView, V::COstraInputsView},
        {5, V::COstraInstallerProgView, V::COstraUserProgView, V::COstraInputsView},
        {6, V::COstraInstallerProgView, V::CBrennetProgView, V::COstraInputsView},
        {9, V::CTesselInstallerProgView, V::CTesselUserProgView, V::CTesselInputsView},
        {20, V::CTesselInstallerProgView, V::CTesselUserProgView, V::CTesselInputsView},
        {10, V::CKestavView, V::CKestavView, V::CKestavView},
        {118, V::CKestavView, V::CKestavView, V::CKestavView},
        {17, V::CPellinInstallerProgView, V::COstraUserProgView, V::COstraInputsView},
        {25, V::CPellinInstallerProgView, V::COstraUserProgView, V::COstraInputsView},
        {11, V::None, V::None, V::None},
        {0, V::None, V::None, V::None},
        {-1, V::None, V::None, V::None},
    };
    for (const Row& row : rows) {
        // A new application for each row: a type without screens keeps the earlier choice, so with
        // a shared object the None rows would show the screens of the row before.
        COrvelApp app;
        app.SelectScreens(row.type);
        EXPECT_EQ(app.m_pInstallerViewClass, row.installer) << row.type;
        EXPECT_EQ(app.m_pUserViewClass, row.user) << row.type;
        EXPECT_EQ(app.m_pInputsViewClass, row.inputs) << row.type;
        EXPECT_EQ(app.m_bKestav, row.type == 10 || row.type == 118) << row.type;
    }
    // A type without screens leaves the previous choice.
    COrvelApp app;
    app.SelectScreens(3);
    app.SelectScreens(42);
    EXPECT_EQ(app.m_pUserViewClass, ViewClass::CTesselUserProgView);
}

TEST(SystemType, FromTheTableOrFromTheUnit) {
    AppRig rig;
    rig.bus.ecuType = 7;
    rig.Connect();
    COrvelApp& app = *rig.app;
    int type = 0;
    // This code is in the table, so the type comes from there and no query goes out.
    app.m_strAlphaCode = "KMQ";
    EXPECT_TRUE(app.GetSystemType(type));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(rig.TypeQueriesTo(NODE_CONTROL_UNIT), 0u);
    app.m_strAlphaCode = "XYZ";
    // False here means that the code was not in the table, not that there is no type: the unit was
    // asked and its 7 is stored.
    EXPECT_FALSE(app.GetSystemType(type));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(rig.TypeQueriesTo(NODE_CONTROL_UNIT), 1u);

    COrvelApp offline;
    offline.m_bOffline = true;
    offline.m_strAlphaCode = "XYZ";
    // A value that cannot be the result, to show that the call overwrites it with 0 and does not
    // leave it as it was.
    type = 99;
    EXPECT_FALSE(offline.GetSystemType(type));
    EXPECT_EQ(type, 0);
}

TEST(Caption, OnlineAndOffline) {
    AppRig rig;
    rig.Connect();
    EXPECT_EQ(rig.app->UpdateTitle(), "Lorvan Orvel 2.20; ");
    EXPECT_EQ(rig.TypeQueriesTo(NODE_CONTROL_UNIT), 1u);

    COrvelApp offline;
    offline.m_bOffline = true;
    offline.m_strAlphaCode = "MBQ";
    ASSERT_TRUE(offline.SetUpOfflineSystem());
    EXPECT_EQ(offline.UpdateTitle(), "Lorvan Orvel 2.20; Model 05  (OFFLINE MODE) ");
    // Asking again (after the System Information dialog) does not repeat the suffix.
    EXPECT_EQ(offline.UpdateTitle(), "Lorvan Orvel 2.20; Model 05  (OFFLINE MODE) ");
    // The stored prefix already holds the model name and the suffix, so a second call that simply
    // appended to it would repeat them.
    EXPECT_EQ(offline.m_strTitlePrefix, "Lorvan Orvel 2.20; Model 05  (OFFLINE MODE) ");
}

TEST(LinkState, TheOfflineChoiceOfTheLinkDocumentIsTheApplicationsFlag) {
    AppRig rig;
    CSerialDataDoc::Environment env;
    // No port can be opened and the probe finds none, so the test does not depend on the ports of
    // the machine.
    env.opener = [](std::error_code& error) -> std::unique_ptr<PortDevice> {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return nullptr;
    };
    env.probe = [](const std::string&) { return false; };
    env.clock = &rig.clock;
    env.messages = &rig.messages;
    env.lockFolder = rig.folder;
    CSerialDataDoc& doc = rig.app->CreateLinkDoc(env);
    // The callback takes the place of the connection dialog: it writes the chosen key into the
    // dialog's state and returns the offline choice. Flag and key must then show up in the
    // application.
    doc.Connect([](ConnectionDialogState& state) {
        state.offlineKey = "SNQ";
        return ConnectionChoice::Offline;
    });
    EXPECT_TRUE(rig.app->m_bOffline);
    EXPECT_EQ(rig.app->m_strAlphaCode, "SNQ");
    EXPECT_TRUE(rig.app->IsOfflineMode());
}

TEST(OfflineStart, TableEntryFactoryDefaultsAndSerialNumber) {
    AppRig rig;
    COrvelApp& app = *rig.app;
    app.m_bOffline = true;
    app.m_strAlphaCode = "MBQ";
    ASSERT_TRUE(app.SetUpOfflineSystem());
    EXPECT_EQ(app.m_strSystemName, "Model 05");
    EXPECT_EQ(app.m_strDefaultsFile, "model05.orx");
    EXPECT_TRUE(app.m_bSystemFound && app.m_bProgrammingAllowed);
    EXPECT_TRUE(app.m_bStarterModule && app.m_bVoiceModule && app.m_bWindowModule);
    // Offline the window module counts as present but has no channels, which goes with the empty
    // first window entry checked below.
    EXPECT_EQ(app.m_nWindowChannels, 0);
    EXPECT_EQ(app.m_pInstallerViewClass, ViewClass::CPellinInstallerProgView);

    CEEPROMDoc& doc = app.CreateEEPROMDoc();
    ASSERT_NE(doc.m_pEEPROM, nullptr);
    EXPECT_NE(doc.m_pStarterEEPROM, nullptr);
    EXPECT_EQ(doc.m_apWindowEEPROM[0], nullptr);

    // The defaults file has not been written yet, so the load must fail with exactly one message.
    EXPECT_FALSE(app.LoadFactoryDefaults());
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"The file could not be located."}));

    // Each word carries its own index, so a word loaded into the wrong place shows up: word 60
    // must read 0x303C.
    std::vector<uint16_t> words(128);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(0x3000 + i);
    fs::create_directories(rig.folder + "/Factory Defaults");
    {
        // The inner block closes the stream, so the whole file is on disk before the load reads
        // it.
        std::ofstream out(rig.folder + "/Factory Defaults/model05.orx", std::ios::binary);
        WriteArchiveSection(out, "Lorvan Orvel PRO", "MBQ", words.data(), 128);
    }
    EXPECT_TRUE(app.LoadFactoryDefaults());
    EXPECT_EQ(doc.m_pEEPROM->Word(60), 0x3000 + 60);
    // The file holds 0x302F for this word, yet it must stay 0: the load does not take over every
    // word.
    EXPECT_EQ(doc.m_pEEPROM->Word(47), 0);

    // Small letters are stored as capitals and the hyphen is dropped, which leaves 12 characters.
    EXPECT_TRUE(app.WriteSerialNumber("mbqdefghij-kl"));
    std::string serial;
    // Six words hold two characters each, the first in the high byte: "MB" makes word 8 equal to
    // 0x4D42.
    for (int i = 8; i <= 13; ++i) {
        serial += static_cast<char>(doc.m_pEEPROM->Word(i) >> 8);
        serial += static_cast<char>(doc.m_pEEPROM->Word(i) & 0xFF);
    }
    EXPECT_EQ(serial, "MBQDEFGHIJKL");
    // Four characters are too few, even though they start with the right code.
    EXPECT_FALSE(app.WriteSerialNumber("MBQ1"));
    EXPECT_TRUE(app.IsValidSerialNumber("MBQ12345A6BC"));
}

TEST(UnitVersion, StoredFromTheTypeQuery) {
    AppRig rig;
    rig.Connect();
    EXPECT_TRUE(rig.app->ReadUnitVersion());
    EXPECT_EQ(rig.app->m_nUnitVersion, 0x0285);
    // From here on the unit is silent on the same connection, so the next read has to fail.
    rig.bus.ecuType = -1;
    EXPECT_FALSE(rig.app->ReadUnitVersion());
    EXPECT_EQ(rig.app->m_nUnitVersion, 0x0285);  // the previous values stay
}

}  // namespace
}  // namespace orvel
