// The IgnaraStart 4 screen and its input/output dialog end to end: the program in this process,
// lorvand on a private socket and orvel-sim with a remote start module on a pseudo-terminal.
// Programming reaches the module's memory, learning stores the module's count, the dialog shows
// what the simulated vehicle does within one tick, its buttons switch the module's outputs, and
// a module that falls silent is shown as lost until it answers again.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <sstream>

#include "ChildFrame.h"
#include "Controls.h"
#include "GuiTesting.h"
#include "IgnaraStarterView.h"
#include "MainFrame.h"
#include "ProgramOnBus.h"
#include "StarterIoDialog.h"
#include "StarterScreens.h"

using namespace orvel;
using orvel::testing::BusRig;
using orvel::testing::ClickControl;
using orvel::testing::ModalDriver;
using orvel::testing::ProgramOnBus;

namespace {

// orvel-sim with a remote start module, lorvand, and the program started against them.
class Bench {
public:
    explicit Bench(ScriptedMessages& messages)
        : m_bus("MBQ", "starter"), m_program(m_bus, RegisterStarterScreens, messages) {}

    bool Started() const { return m_program.Started(); }
    std::string Diagnostics() const { return m_bus.Diagnostics(); }
    CMainFrame& Frame() { return m_program.Frame(); }
    void Sim(const std::string& command) {
        const std::string answer = m_bus.Control(command);
        QVERIFY2(answer.find("ok") != std::string::npos, (command + ": " + answer).c_str());
    }
    std::vector<uint16_t> Module() const { return m_bus.Dump("starter"); }
    // The value after `key ` on the simulator's "starter:" line of "show".
    std::string Starter(const std::string& key) const {
        std::istringstream lines(m_bus.Control("show"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("starter:", 0) != 0)
                continue;
            std::istringstream words(line.substr(8));
            for (std::string word, value; words >> word >> value;) {
                if (word == key)
                    return value;
            }
        }
        return {};
    }
    CIgnaraStarterView* OpenScreen() {
        return m_program.Open<CIgnaraStarterView>(ID_REMOTE_START, CMainFrame::SLOT_REMOTE_START);
    }

private:
    BusRig m_bus;  // the last to go: the program lets go of the driver first
    ProgramOnBus m_program;
};

template <class T>
T* Named(QWidget* root, const char* name) {
    return root->findChild<T*>(name);
}

}  // namespace

class StarterEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // The texts of the boxes shown since the last call.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const ScriptedMessages::Shown& box : messages.TakeShown())
            texts.push_back(box.text);
        return texts;
    }

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void programmingAndLearningReachTheModule() {
        Bench bench(messages);
        QVERIFY2(bench.Started(), bench.Diagnostics().c_str());
        QVERIFY(bench.Frame().IsEnabled(ID_REMOTE_START));
        CIgnaraStarterView* view = bench.OpenScreen();
        QVERIFY(view != nullptr);
        QCOMPARE(bench.Starter("screen"), std::string("active"));
        QWidget* form = view->Form();

        // A setting changed and programmed is in the module's memory.
        Named<QSlider>(form, "timingSlider")->setValue(30);  // 1.50 s
        QTest::mouseClick(Named<QRadioButton>(form, "voltageDisabled"), Qt::LeftButton);
        QVERIFY(!view->m_bSaved);
        ClickControl(form, COrvelUserView::kProgramButton);
        QVERIFY(view->m_bSaved);
        std::vector<uint16_t> module = bench.Module();
        QCOMPARE(module.size(), size_t(12));
        QCOMPARE(module[5] & 0xFF, 150);
        QCOMPARE(module[0] & 0x0002, 0);

        // Learning with the engine running at 1200 rpm stores the module's period count.
        bench.Sim("input tach 45");
        QTest::mouseClick(Named<QPushButton>(form, "learnButton"), Qt::LeftButton);
        QCOMPARE(Named<CTextLabel>(form, "learnResult")->text(), QString("PASS"));
        module = bench.Module();
        QCOMPARE(module[1], uint16_t(5747));
        QCOMPARE(view->Logic().m_awWords[1], module[1]);
        QCOMPARE(Named<QLabel>(form, "speedText")->text(), QString("1200"));

        // A module that does not take the image: not programmed, and the screen stays unsaved.
        Named<QSlider>(form, "timingSlider")->setValue(40);
        bench.Sim("fault silent starter");
        ClickControl(form, COrvelUserView::kProgramButton);
        // The message names the module's pages that did not read back.
        QCOMPARE(Shown(), std::vector<std::string>{
                              std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                              COrvelUserView::kReadBack +
                              "\nstarter module words 0 to 3: no answer when read back"
                              "\nstarter module words 4 to 7: no answer when read back"
                              "\nstarter module words 8 to 11: no answer when read back"});
        QVERIFY(!view->m_bSaved);
        bench.Sim("fault silent starter off");
        QCOMPARE(bench.Module()[5] & 0xFF, 150);

        // Leaving the screen ends the module's screen mode.
        ClickControl(form, COrvelUserView::kCloseButton);
        QTRY_VERIFY(bench.Frame().SlotFrame(CMainFrame::SLOT_REMOTE_START) == nullptr);
        QCOMPARE(bench.Starter("screen"), std::string("idle"));
    }

    void dialogFollowsTheModuleAndDrivesItsOutputs() {
        Bench bench(messages);
        QVERIFY2(bench.Started(), bench.Diagnostics().c_str());
        CIgnaraStarterView* view = bench.OpenScreen();
        QVERIFY(view != nullptr);

        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            // The dialog closes whatever this step finds, so a failure cannot leave it open.
            const auto close = qScopeGuard([modal = QPointer<QWidget>(modal)] {
                if (modal)
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            });
            auto* dialog = qobject_cast<CStarterIoDialog*>(modal);
            QVERIFY(dialog != nullptr);
            CStarterIoLogic& logic = dialog->Logic();
            auto lamp = [&](int id) { return dialog->findChild<CLampLabel*>(ControlName(id)); };
            auto button = [&](int id) {
                return dialog->findChild<CTwoStateButton*>(ControlName(id));
            };
            // Waits for the next module poll that was sent after this point.
            auto nextPoll = [&] {
                const int polls = logic.ModulePolls();
                QTRY_VERIFY_WITH_TIMEOUT(logic.ModulePolls() > polls, 3000);
            };
            nextPoll();

            // An input changed on the vehicle shows at the next poll.
            bench.Sim("input hood on");
            nextPoll();
            QCOMPARE(lamp(CStarterIoLogic::kHoodLamp)->text(), QString("Hood Open"));
            QVERIFY(lamp(CStarterIoLogic::kHoodLamp)->IsOn());
            bench.Sim("input brake on");
            nextPoll();
            QCOMPARE(lamp(CStarterIoLogic::kBrakeLamp)->text(), QString("Brake Lights ON"));

            // Each output button switches the module's output, and the next poll shows it.
            const struct {
                int id;
                const char* output;
                const char* onText;
                int picture;  // shown state of the picture beside it; -1: it has none
            } outputs[] = {
                {CStarterIoLogic::kIgnitionButton, "ignition", "Turn Ignition Off", 1},
                {CStarterIoLogic::kAccessoryButton, "accessory", "Turn Acc Off", 1},
                {CStarterIoLogic::kPulse1Button, "pulse1", "Deactivate Pulse 1", -1},
                {CStarterIoLogic::kPulse2Button, "pulse2", "Deactivate Pulse 2", -1},
                {CStarterIoLogic::kSrsButton, "srs", "Deactivate SRS", 1},
            };
            for (const auto& o : outputs) {
                QTest::mouseClick(button(o.id), Qt::LeftButton);
                QCOMPARE(bench.Starter(o.output), std::string("on"));
                nextPoll();
                QCOMPARE(button(o.id)->text(), QString(o.onText));
                QCOMPARE(button(o.id)->ShownState(), o.picture);
            }
            QVERIFY(!button(CStarterIoLogic::kAccessoryButton)->isEnabled());  // SRS is on
            QTest::mouseClick(button(CStarterIoLogic::kSrsButton), Qt::LeftButton);
            QCOMPARE(bench.Starter("srs"), std::string("off"));
            QTest::mouseClick(dialog->findChild<QPushButton*>("c1028"), Qt::LeftButton);
            QCOMPARE(bench.Starter("accessory"), std::string("off"));
            QCOMPARE(bench.Starter("pulse1"), std::string("off"));
            nextPoll();
            QVERIFY(button(CStarterIoLogic::kStartButton)->isEnabled());

            // Start engine asks twice; the engine cranks and then runs.
            messages.Answer(MbAnswer::Ok);
            messages.Answer(MbAnswer::Ok);
            QTest::mouseClick(button(CStarterIoLogic::kStartButton), Qt::LeftButton);
            QCOMPARE(Shown(), (std::vector<std::string>{CStarterIoLogic::kNeutralWarning,
                                                        CStarterIoLogic::kStartQuestion}));
            QVERIFY(bench.Starter("engine") == "cranking" || bench.Starter("engine") == "running");
            QTRY_COMPARE_WITH_TIMEOUT(lamp(CStarterIoLogic::kEngineLamp)->text(),
                                      QString("Engine Running"), 5000);
            QTest::mouseClick(button(CStarterIoLogic::kPulseStarterButton), Qt::LeftButton);
            QVERIFY(!button(CStarterIoLogic::kPulseStarterButton)->isEnabled());

            // A module that falls silent is shown as lost, and found again.
            bench.Sim("fault silent starter");
            QTRY_VERIFY_WITH_TIMEOUT(logic.LinkLost(), 5000);
            QVERIFY(lamp(CStarterIoLogic::kLinkLamp)->isVisible());
            QCOMPARE(lamp(CStarterIoLogic::kLinkLamp)->text(), QString("Communication LOST"));
            bench.Sim("fault silent starter off");
            QTRY_VERIFY_WITH_TIMEOUT(!logic.LinkLost(), 5000);
            QVERIFY(!lamp(CStarterIoLogic::kLinkLamp)->isVisible());
        });
        QTest::mouseClick(Named<QPushButton>(view->Form(), "ioButton"), Qt::LeftButton);
        QVERIFY(driver.Done());
        QCOMPARE(Shown(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(StarterEndToEndTest)
#include "StarterEndToEndTest.moc"
