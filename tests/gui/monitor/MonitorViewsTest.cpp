// The monitor screen, the three inputs and outputs screens and the alarm history, on a
// scripted port driver: forms complete, lamps and flags from the bus, button clicks that reach
// the bus, the communication-lost prompt and the end of monitor mode.

#include <QLineEdit>
#include <memory>

#include "AlarmHistoryDialog.h"
#include "Controls.h"
#include "GuiTesting.h"
#include "InputsViews.h"
#include "MonitorView.h"
#include "OrvelApp.h"
#include "ScriptedPortDevice.h"

using namespace orvel;
using orvel::testing::ClickControl;
using orvel::testing::DeliveredFrame;
using orvel::testing::MakeFrame;
using orvel::testing::ModalDriver;
using orvel::testing::ScriptedPortDevice;
using Bytes = std::vector<uint8_t>;

namespace {

// Stands in for the shell window behind ScreenContext. The armed lock is real state that a view
// can set and read back; command updates and close requests are just counted, so a test can check
// them without a window closing.
class FakeFrame : public ShellFrame {
public:
    void SetArmedLock(bool armed) override { armedLock = armed; }
    bool ArmedLock() const override { return armedLock; }
    void SetTitleSuffix(const QString& suffix) override { this->suffix = suffix; }
    void CommandStateChanged() override { ++commandUpdates; }
    void StopLinkTimerAndClose() override { ++closes; }
    bool armedLock = false;
    QString suffix;
    int commandUpdates = 0;
    int closes = 0;
};

// Builds the control unit's status broadcast: data 3F 10 followed by two status bytes.
// Broadcast(0x25, 0x08) carries 3F 10 25 08, and leaving out s3 sends zero there.
Bytes Broadcast(uint8_t s2, uint8_t s3 = 0) {
    return MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, s2, s3});
}

// The application with its link document on a scripted port driver, online or offline.
struct Rig {
    // Declared before app and device on purpose: the device is constructed with this clock, and
    // members are destroyed in reverse order, so the clock outlives both.
    VirtualClock clock;
    ScriptedMessages& messages;
    FakeFrame frame;
    std::unique_ptr<COrvelApp> app;
    // Shared with each ForwardingDevice the opener hands to the link, so the script and the
    // recorded calls stay reachable here whatever the link does with its port object.
    std::shared_ptr<ScriptedPortDevice> device = std::make_shared<ScriptedPortDevice>(clock);
    std::string lockFolder;
    // data[2].. of the status reply; empty: the unit does not answer
    Bytes status;

    // The alpha code and offline flag are set before the link document is created, and the device
    // is fully scripted before the scan. An offline rig creates the document too, but skips the
    // scan.
    Rig(ScriptedMessages& boxes, const std::string& alphaCode, bool online) : messages(boxes) {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
        // string. The unique folder keeps lock files of parallel runs apart.
        std::string pattern = QDir::tempPath().toStdString() + "/orvel-monitorXXXXXX";
        lockFolder = ::mkdtemp(pattern.data());
        COrvelApp::Environment environment;
        environment.clock = &clock;
        environment.messages = &messages;
        app = std::make_unique<COrvelApp>(environment);
        app->m_strAlphaCode = alphaCode;
        app->m_bOffline = !online;
        CSerialDataDoc::Environment link;
        // Captures this, as the responder below does, so the rig must stay at one address while
        // the link document lives.
        link.opener = [this](std::error_code&) -> std::unique_ptr<PortDevice> {
            return std::make_unique<testing::ForwardingDevice>(device);
        };
        link.probe = [](const std::string& port) { return port == "COM1"; };
        link.clock = &clock;
        link.messages = &messages;
        link.lockFolder = lockFolder;
        device->SetPortFrames("COM1", {Broadcast(0)});
        // Reads status at the moment of each request, so a test changes the unit's answer between
        // two polls by assigning rig.status.
        device->SetResponder([this](const CLinkPacket& request) -> std::optional<Bytes> {
            const uint8_t* frame = request.GetFrame();
            // Data starts at frame[3], so this matches a request whose data begins 3C 10, the
            // status request.
            if (frame[3] == 0x3C && frame[4] == 0x10) {
                if (status.empty())
                    return std::nullopt;
                // The reply header takes data[0] and data[1], so status[0] lands in data[2]. A
                // status of {0, 0x20, ...} therefore puts 0x20 in data[3].
                Bytes data = {0x3F, 0x10};
                for (uint8_t b : status)
                    data.push_back(b);
                // MakeFrame takes the destination first, so passing the request's source there
                // sends the answer back to the asker.
                return MakeFrame(request.GetSource(), request.GetDestination(), data);
            }
            // Any other request gets a bare acknowledgement: 3F and the request's second data
            // byte.
            return MakeFrame(request.GetSource(), request.GetDestination(), {0x3F, frame[4]});
        });
        CSerialDataDoc& doc = app->CreateLinkDoc(link);
        if (online)
            QVERIFY(doc.ScanPorts());
    }
    ~Rig() {
        // The application goes first because it owns the link document, which was given the lock
        // folder; the folder is deleted once that document is gone.
        app.reset();
        std::filesystem::remove_all(lockFolder);
    }

    // Hands out raw pointers into the rig, so a view or dialog must be destroyed before it. The
    // tests get this by declaring the rig first.
    ScreenContext Context() {
        ScreenContext context;
        context.app = app.get();
        context.linkDoc = app->m_pLinkDoc.get();
        context.frame = &frame;
        context.messages = &messages;
        return context;
    }
    // The data bytes of the frames sent to the bus since the last call.
    std::vector<Bytes> Sent() {
        std::vector<Bytes> sent;
        for (const CLinkPacket& packet : device->SentFrames()) {
            const uint8_t* frame = packet.GetFrame();
            // The high nibble of the first byte is the data length and the data begins at byte 3.
            // A high nibble of 2 yields bytes 3 and 4.
            sent.emplace_back(frame + 3, frame + 3 + (frame[0] >> 4));
        }
        std::vector<Bytes> fresh(sent.begin() + static_cast<long>(seen), sent.end());
        seen = sent.size();
        return fresh;
    }
    // Number of frames already returned by Sent(). It relies on the device's list of sent frames
    // growing without being cleared.
    size_t seen = 0;
};

template <class View>
std::unique_ptr<View> Open(Rig& rig) {
    auto view = std::make_unique<View>(rig.Context());
    // The view is completed here, after construction, as the shell would do it; opening the
    // monitor online also sends its mode-off call by the time this returns.
    view->OnInitialUpdate();
    return view;
}

}  // namespace

class MonitorViewsTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // Routes message boxes to the script, then discards those left from the previous test, so
    // Texts() holds just what the current test caused.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    // Every control the screens name is on their forms, and the pictures load.
    void formsAreComplete_data() {
        QTest::addColumn<QString>("alphaCode");
        QTest::addColumn<int>("screen");
        QTest::newRow("monitor") << "KBQ" << 0;
        QTest::newRow("Varro KMQ") << "KMQ" << 1;
        QTest::newRow("Varro KSQ") << "KSQ" << 1;
        QTest::newRow("Ostra type 2") << "KHQ" << 2;
        QTest::newRow("Ostra type 5") << "SHQ" << 2;
        QTest::newRow("Brennet type 6") << "SNQ" << 2;
        QTest::newRow("Pellin type 21") << "MNQ" << 2;
        QTest::newRow("Tessel type 3") << "KBQ" << 3;
        QTest::newRow("Tessel type 7") << "R7K" << 3;
        QTest::newRow("Tessel type 9") << "R7M" << 3;
    }
    void formsAreComplete() {
        QFETCH(QString, alphaCode);
        QFETCH(int, screen);
        Rig rig(messages, alphaCode.toStdString(), false);
        std::unique_ptr<COrvelUserView> view;
        // The screen column picks the view class, which is why KBQ can appear twice in the table:
        // once for the monitor and once for its inputs screen.
        switch (screen) {
            case 0:
                view = Open<CMonitorView>(rig);
                break;
            case 1:
                view = Open<CInputsView>(rig);
                break;
            case 2:
                view = Open<COstraInputsView>(rig);
                break;
            default:
                view = Open<CTesselInputsView>(rig);
                break;
        }
        QVERIFY(view->Form() != nullptr);
        // One poll also exercises the drawing of the inputs screens. The cast gives null for a
        // view of another kind, which is then left alone.
        if (auto* inputs = dynamic_cast<CInputsViewBase*>(view.get()))
            inputs->Poll();
        const auto texts = messages.Texts();
        // The message argument is guarded because front() on an empty vector is undefined.
        QVERIFY2(texts.empty(), texts.empty() ? "" : texts.front().c_str());
        QVERIFY(view->IsSaved());  // nothing to save: closing asks nothing
    }

    void monitorShowsTheLiveStateAndGatesProgramming() {
        Rig rig(messages, "KBQ", true);
        rig.app->m_bProgrammingAllowed = true;
        // Counted beforehand because connecting may already have made such calls; the test
        // compares the difference.
        const size_t offBefore = rig.device->CountCalls(DRV_ORVEL_MODE_OFF);
        auto view = Open<CMonitorView>(rig);
        QCOMPARE(rig.device->CountCalls(DRV_ORVEL_MODE_OFF), offBefore + 1);
        QVERIFY(view->TimerActive());

        rig.device->Capture(Broadcast(0x25, 0x08));
        view->Tick();
        auto* armed = view->Control<CLampLabel>(1709);
        QVERIFY(armed->IsOn());
        QVERIFY(view->Control<CLampLabel>(1716)->IsOn());
        QCOMPARE(view->Control<CLampLabel>(1723)->text(), QString("Door Open"));
        QVERIFY(rig.frame.armedLock);
        // The form is not shown on screen, so isVisible() would be false regardless. isVisibleTo()
        // tells whether the control itself is hidden within the form.
        QVERIFY(view->Control<QWidget>(1358)->isVisibleTo(view->Form()));

        rig.device->Capture(Broadcast(0x0A));
        view->Tick();
        QVERIFY(!armed->IsOn());
        QVERIFY(view->Control<CLampLabel>(1714)->IsOn());
        QVERIFY(rig.frame.armedLock);              // valet leaves the lock as it was ...
        QVERIFY(!rig.app->m_bProgrammingAllowed);  // ... and forbids changes
        QVERIFY(rig.frame.commandUpdates > 0);

        // A zero status ends both effects of the earlier frames: the lock is released and
        // programming is allowed again.
        rig.device->Capture(Broadcast(0x00));
        view->Tick();
        QVERIFY(!rig.frame.armedLock);
        QVERIFY(rig.app->m_bProgrammingAllowed);
        // No new broadcast is captured during these four ticks, so the control that appeared with
        // the live frames has to disappear again.
        for (int i = 0; i < 4; ++i)
            view->Tick();
        QVERIFY(!view->Control<QWidget>(1358)->isVisibleTo(view->Form()));
    }

    void leavingMonitorModeTurnsOrvelModeOnAfterAPause() {
        Rig rig(messages, "KBQ", true);
        auto view = Open<CMonitorView>(rig);
        const size_t onBefore = rig.device->CountCalls(DRV_ORVEL_MODE_ON);
        // The pause is measured on the virtual clock, so it costs the test no real waiting.
        const uint64_t before = rig.clock.SleptMs();
        // Destroying the view is what leaves monitor mode: it pauses, then sends the mode-on call.
        view.reset();
        QCOMPARE(rig.device->CountCalls(DRV_ORVEL_MODE_ON), onBefore + 1);
        QVERIFY(rig.clock.SleptMs() - before >= CMonitorView::kLeavePauseMs);

        auto closing = Open<CMonitorView>(rig);
        closing->OnApplicationClosing();
        // Counted after OnApplicationClosing(), so a call made there would not matter; the check
        // is that the destructor adds none.
        const size_t onBeforeClose = rig.device->CountCalls(DRV_ORVEL_MODE_ON);
        closing.reset();
        QCOMPARE(rig.device->CountCalls(DRV_ORVEL_MODE_ON), onBeforeClose);
    }

    void offlineMonitorPlaysTheDemonstration() {
        Rig rig(messages, "KBQ", false);
        rig.app->m_bProgrammingAllowed = true;
        auto view = Open<CMonitorView>(rig);
        // Runs the demonstration through its full tick count, so the checks below see its final
        // state, with the lock open and programming still allowed.
        for (int i = 0; i < MonitorDecoder::kDemoTicks; ++i)
            view->Tick();
        QVERIFY(view->Control<CLampLabel>(1705)->IsOn());
        QVERIFY(view->Control<CLampLabel>(1715)->IsOn());
        QVERIFY(!rig.frame.armedLock);
        QVERIFY(rig.app->m_bProgrammingAllowed);
    }

    void varroOfflineButtonsSimulateOutputs() {
        Rig rig(messages, "KMQ", false);
        auto view = Open<CInputsView>(rig);
        auto* park = view->Control<CTwoStateButton>(1182);
        QCOMPARE(park->text(), QString("Pulse Park Lights"));
        ClickControl(view->Form(), 1182);
        // The click changes the simulated output, and the poll then brings the button text, its
        // state and the lamp into line.
        view->Poll();
        QCOMPARE(park->text(), QString("Turn Off Park Lights"));
        QCOMPARE(park->ShownState(), 1);
        QCOMPARE(view->Control<CLampLabel>(1662)->text(), QString("Park Lights On"));
        QVERIFY(!view->Control<QWidget>(1186)->isVisibleTo(view->Form()));
    }

    void outputButtonsReachTheBusAndTheNextPollShowsThem() {
        Rig rig(messages, "KBQ", true);
        auto view = Open<CTesselInputsView>(rig);
        rig.status = {0, 0x20, 0, 0, 0, 0};  // disarmed (type 3 reads the armed bit inverted)
        view->Poll();
        // Discards the frames sent by opening and polling, so the next Sent() holds the click's
        // command alone.
        rig.Sent();
        ClickControl(view->Form(), 1818);
        QCOMPARE(rig.Sent(), (std::vector<Bytes>{{0x3B, 0x3B}}));
        // The unit now reports the output in data[4]. The button changes its caption from this
        // reply, at the next poll.
        rig.status = {0, 0x20, 0x04, 0, 0, 0};
        view->Poll();
        QCOMPARE(view->Control<CTwoStateButton>(1818)->text(), QString("Deactivate\nAux A"));
        QCOMPARE(view->Control<CTwoStateButton>(1818)->ShownState(), 1);
    }

    void tesselCommunicationLostOnceAndRetryResumes() {
        Rig rig(messages, "KBQ", true);
        auto view = Open<CTesselInputsView>(rig);
        rig.status.clear();  // the unit stops answering
        ModalDriver driver;
        int prompts = 0;
        // Queued before Poll(), because the prompt is modal: Poll() does not return until this
        // step has pressed a button.
        driver.Then([&](QWidget* modal) {
            ++prompts;
            QCOMPARE(modal->windowTitle(), QString("Communication LOST"));
            QVERIFY(!view->TimerActive());  // no further polls while the prompt is open
            ClickControl(modal, 1);         // Retry
        });
        view->Poll();
        QVERIFY(driver.Done());
        QCOMPARE(prompts, 1);
        QVERIFY(view->TimerActive());
        QCOMPARE(rig.frame.closes, 0);

        // The last status byte becomes data[7] of the reply. Answering again shows that polling
        // works normally after Retry.
        rig.status = {0, 0, 0, 0, 0, 0x40};
        view->Poll();
        QCOMPARE(view->Control<CLampLabel>(1865)->text(), QString("Ignition On"));
    }

    void alarmHistoryOfflineDemonstration() {
        Rig rig(messages, "MBQ", false);
        CAlarmHistoryDlg dialog(rig.Context());
        dialog.OnInitDialog();
        // The demonstration fills five boxes; the remaining three hold a single space, not an
        // empty text.
        const QString expected[] = {"Proximity Sensor",
                                    "Vibration/Impact Sensor",
                                    "MUX 1 Sensor",
                                    "Door",
                                    "Trunk",
                                    " ",
                                    " ",
                                    " "};
        for (int i = 0; i < 8; ++i) {
            auto* box = dialog.Control<QLineEdit>(CAlarmHistoryDlg::kEventBoxes[i]);
            QCOMPARE(box->text(), expected[i]);
            QVERIFY(box->isReadOnly());
        }
        QCOMPARE(dialog.windowTitle(), QString("8-EVENT RETROVA"));
        QVERIFY(messages.Texts().empty());
    }

    void alarmHistoryFromTheUnit() {
        Rig rig(messages, "KBQ", true);  // type 3 asks the unit
        // Replaces the rig's responder, so every request, whatever it asks, is answered with its
        // own second byte and the same four event bytes.
        rig.device->SetResponder([](const CLinkPacket& request) -> std::optional<Bytes> {
            return MakeFrame(0xC1, 0xC0, {0x3F, request.GetFrame()[4], 0x00, 0x00, 0x89, 0x21});
        });
        CAlarmHistoryDlg dialog(rig.Context());
        dialog.OnInitDialog();
        QCOMPARE(dialog.Control<QLineEdit>(1058)->text(), QString("Kestav"));
        const auto sent = rig.Sent();
        // The event bytes go out again in reverse order: 00 00 89 21 from the unit becomes 21 89
        // 00 00 after 3B 12. This last frame carries the control unit as its source and is
        // addressed to the siren.
        QCOMPARE(sent.back(), (Bytes{0x3B, 0x12, 0x21, 0x89, 0x00, 0x00}));
        QCOMPARE(rig.device->SentFrames().back().GetSource(), NODE_CONTROL_UNIT);
        QCOMPARE(rig.device->SentFrames().back().GetDestination(), NODE_SIREN);
    }
};

// The test class with Q_OBJECT lives in this source file, so the generated moc code has to be
// included after it.
ORVEL_GUI_TEST_MAIN(MonitorViewsTest)
#include "MonitorViewsTest.moc"
