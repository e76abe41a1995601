// The window-module and diagnostics screens in the whole program against orvel-sim through the
// real port driver lorvand (both as processes, on a pseudo-terminal and a private socket): one
// window channel programmed and driven, switch programming waiting for and taking a switch,
// and the shipped diagnostics sequence run to its end with the vehicle changed from the
// simulator's control interface.

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "ChildFrame.h"
#include "DiagnosticOrvelView.h"
#include "EEPROMClass.h"
#include "GlideraView.h"
#include "GuiTesting.h"
#include "ProgramOnBus.h"

using namespace orvel;
using orvel::testing::BusRig;
using orvel::testing::ClickControl;
using orvel::testing::ProgramOnBus;

namespace {

using Seq = CDiagnosticSequence;

// orvel-sim with its modules and lorvand, and the program started against them.
class Bench {
public:
    // Members are built in declaration order, so the rig exists before the program that takes it
    // by reference. The first callback registers only the window and diagnostics screens these
    // tests open; the second replaces the test data file during setup.
    Bench(const std::string& system, const std::string& modules, ScriptedMessages& messages)
        : m_bus(system, modules),
          m_program(
              m_bus,
              [](ScreenRegistry& registry) {
                  RegisterGlideraScreen(registry);
                  RegisterDiagnosticsScreen(registry);
              },
              messages,
              [](COrvelGuiApp::Setup& setup) { setup.testDataFile = ORVEL_TEST_DATA_FILE; }) {}

    bool Started() const { return m_program.Started(); }
    std::string Why() const { return m_bus.Diagnostics(); }
    COrvelGuiApp& App() { return m_program.App(); }
    BusRig& Bus() { return m_bus; }
    std::string Sim(const std::string& command) { return m_bus.Control(command); }
    // A plain substring search in the simulator's whole "show" answer, so the expected text must
    // match its spacing and wording exactly.
    bool SimShows(const std::string& text) { return Sim("show").find(text) != std::string::npos; }
    template <class View>
    View* Open(int command, int slot) {
        return m_program.Open<View>(command, slot);
    }

private:
    BusRig m_bus;  // the last to go: the program lets go of the driver first
    ProgramOnBus m_program;
};

// A missing label gives an empty string, so a comparison with real text fails instead of crashing.
QString Text(QWidget* form, int id) {
    auto* label = form->findChild<QLabel*>(ControlName(id));
    return label ? label->text() : QString();
}

// What changes each input test's bit on the simulated unit.
const std::map<std::string, std::string> kInputCommands = {
    {"Ignition", "input ignition on"},       {"Door Pin Switch", "input door on"},
    {"Hood Pin Switch", "input hood on"},    {"Trunk Pin Switch", "input trunk on"},
    {"Brake Light Input", "input brake on"}, {"Park Light Input", "input park on"},
    {"Valet Switch", "input valet star"},    {"Impact Sensor", "input impact warning"},
};

}  // namespace

// Each test builds its own Bench as a local, so the program and both processes are gone before
// cleanup() withdraws the messages object they were given.
class WindowDiagnosticsEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // Both tests end by requiring an empty message list, so nothing an earlier test showed may
    // carry over.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void windowChannelTwoProgrammedDrivenAndSwitchProgrammed() {
        Bench bench("MBQ", "windows=3", messages);
        QVERIFY2(bench.Started(), bench.Why().c_str());
        auto* view = bench.Open<CGlideraView>(ID_WINDOWS, CMainFrame::SLOT_WINDOWS);
        QVERIFY(view != nullptr);
        auto* selector = view->Control<QComboBox>(CGlideraView::kChannelSelector);
        QCOMPARE(selector->count(), 3);

        // Channels 1 and 3 are dumped before any change, as the baseline that shows programming
        // channel 2 leaves its neighbours alone.
        const std::vector<uint16_t> one = bench.Bus().Dump("windows 1");
        const std::vector<uint16_t> three = bench.Bus().Dump("windows 3");
        QCOMPARE(one.size(), size_t(128));
        selector->setFocus();
        QTest::keyClick(selector, Qt::Key_Down);
        QCOMPARE(view->Core().CurrentChannel(), 2);
        auto* slider = view->Control<QSlider>(CGlideraView::kSecondSlider);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_PageUp);  // 64 -> 74
        // The text fits value / 255: 74 / 255 = 0.2902, while 74 / 256 would show 0.289.
        QCOMPARE(Text(view->Form(), CGlideraView::kSecondText), QString("0.290"));
        QTest::mouseClick(view->Control<QRadioButton>(CGlideraView::kOptionOn), Qt::LeftButton);
        ClickControl(view->Form(), COrvelUserView::kProgramButton);
        const std::vector<uint16_t> two = bench.Bus().Dump("windows 2");
        QCOMPARE(two.size(), size_t(128));
        // The slider value sits in the high byte with the low byte zero: 74 is 0x4A, so the word
        // is 0x4A00.
        QCOMPARE(two[55], uint16_t(74 << 8));
        // Only this bit is compared; the other bits of the word are left open.
        QCOMPARE(two[47] & 0x10, 0x10);
        QCOMPARE(two[63], uint16_t(0x8000));
        QVERIFY(bench.Bus().Dump("windows 1") == one);
        QVERIFY(bench.Bus().Dump("windows 3") == three);

        ClickControl(view->Form(), CGlideraView::kFirstTestButton);  // roll up
        // Checked without a wait, so the command must have reached the simulator by the time the
        // click returns. Channels 1 and 3 must stay stopped.
        QVERIFY(bench.SimShows("window-outputs: 1=stopped 2=rolling-up 3=stopped"));

        // No switch is pressed: the one-second polls time out and the screen keeps waiting.
        ClickControl(view->Form(), CGlideraView::kSwitchProgramButton);
        QTRY_COMPARE_WITH_TIMEOUT(Text(view->Form(), CGlideraView::kStatusText),
                                  QString(CGlideraCore::kWaitingText), 3000);
        // Long enough for at least two of the one-second polls to time out.
        QTest::qWait(2500);
        QCOMPARE(view->Core().GetState(), CGlideraCore::STATE_WAITING_FOR_SWITCH);
        QVERIFY(bench.SimShows("switch programming on"));

        // The switch is for channel 3 while the selector stands on 2, so the "3" shown below can
        // only come from the unit's report.
        QCOMPARE(bench.Sim("window switch 3"), std::string("ok\n"));
        QTRY_COMPARE_WITH_TIMEOUT(Text(view->Form(), CGlideraView::kReportedChannel), QString("3"),
                                  5000);
        QCOMPARE(Text(view->Form(), CGlideraView::kStatusText),
                 QString(CGlideraCore::kProgrammingText));
        ClickControl(view->Form(), CGlideraView::kDoneButton);
        QVERIFY(bench.SimShows("switch programming off"));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void shippedDiagnosticsSequenceRunsToTheEnd() {
        Bench bench("MBQ", "siren", messages);
        QVERIFY2(bench.Started(), bench.Why().c_str());
        auto* view = bench.Open<CDiagnosticOrvelView>(ID_DIAGNOSTICS, CMainFrame::SLOT_DIAGNOSTICS);
        QVERIFY(view != nullptr);
        QWidget* form = view->Form();
        const std::vector<CTestRecord> tests = view->Sequence().Tests();
        QCOMPARE(tests.size(), size_t(16));
        const SirenTones tones = bench.App().m_pEEPROMDoc->m_pEEPROM->GetSirenTones();

        ClickControl(form, Seq::kStartButton);
        int passes = 0;
        int outputs = 0;
        // Follows the m_nNext links, not the vector's order; a negative index ends the chain.
        for (int32_t at = FirstOfChain(tests); at >= 0;
             at = tests[static_cast<size_t>(at)].m_nNext) {
            const CTestRecord& test = tests[static_cast<size_t>(at)];
            const QString name = QString::fromStdString(test.m_strName);
            // The name must be on the screen first, so that the input changes or the button is
            // clicked while this test is the current one.
            QTRY_COMPARE_WITH_TIMEOUT(Text(form, Seq::kNameLabel), name, 5000);
            if (!test.IsOutput()) {
                const auto command = kInputCommands.find(test.m_strName);
                // An input test with no entry in the table fails here under its own name, before
                // the iterator is used.
                QVERIFY2(command != kInputCommands.end(), test.m_strName.c_str());
                QCOMPARE(bench.Sim(command->second), std::string("ok\n"));
                QTRY_COMPARE_WITH_TIMEOUT(Text(form, Seq::kTextLabel1), QString(Seq::kPassed),
                                          5000);
            } else {
                ClickControl(form, Seq::kOutputButton);
                ++outputs;
                char expected[40];
                // The simulator's count runs over the whole session, so the third output must read
                // "output-commands: 3" with its code as two hex digits. A click that sent two
                // commands, or none, would fail.
                std::snprintf(expected, sizeof expected, "output-commands: %d last %02X", outputs,
                              test.m_nOutputCode);
                QVERIFY2(bench.SimShows(expected), bench.Sim("show").c_str());
                // The siren must play the six tones read from the program's memory object before
                // the start.
                if (test.m_nOutputCode == Seq::kSirenOutputCode) {
                    char siren[64];
                    std::snprintf(siren, sizeof siren,
                                  "siren: playing mode 1 tones %d %d %d %d %d %d", tones[0],
                                  tones[1], tones[2], tones[3], tones[4], tones[5]);
                    QVERIFY2(bench.SimShows(siren), bench.Sim("show").c_str());
                }
                ClickControl(form, Seq::kPassButton);
                // No wait here: the operator's click sets the result at once, whereas an input
                // result has to be waited for.
                QCOMPARE(Text(form, Seq::kTextLabel1), QString(Seq::kPassed));
            }
            ++passes;
        }
        QTRY_COMPARE_WITH_TIMEOUT(Text(form, Seq::kTextLabel1), QString(Seq::kComplete), 5000);
        // A chain that ends cannot have visited a record twice, so 16 passes over 16 records mean
        // each one ran once.
        QCOMPARE(passes, 16);
        // The other eight are inputs, as many as the command table has entries.
        QCOMPARE(outputs, 8);
        // At the end the button must offer a new start and the timer must have stopped.
        QCOMPARE(view->Control<QAbstractButton>(Seq::kStartButton)->text(), QString("Start"));
        QVERIFY(!view->TimerActive());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(WindowDiagnosticsEndToEndTest)
#include "WindowDiagnosticsEndToEndTest.moc"
