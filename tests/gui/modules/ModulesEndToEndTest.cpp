// The owner dialogs and the voice module screen in the running program, end to end: the program
// starts against a simulated Varro unit with a voice module and a siren, the user opens the user
// programming screen with F2 and its siren-tone, light-sensor and proximity dialogs from their
// buttons, and the voice screen with F7; what the simulator holds and heard is checked.
//
// Two buses: the simulator inside the test process (virtual time), and orvel-sim with the real
// port driver lorvand as separate processes on a pseudo-terminal and a private socket.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QToolButton>
#include <sstream>

#include "BusRig.h"
#include "ChildFrame.h"
#include "KestavView.h"
#include "LightSensorDialog.h"
#include "MainFrame.h"
#include "ModuleScreens.h"
#include "MonitorScreens.h"
#include "ProgramOnBus.h"
#include "ProgrammingViews.h"
#include "ProximityDialog.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"
#include "SirenToneDialog.h"
#include "VoxtelView.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// A Varro system whose user screen offers all three owner dialogs.
constexpr const char* kSystem = "KSQ";

void RegisterScreens(ScreenRegistry& registry) {
    RegisterProgrammingScreens(registry);
    RegisterModuleScreens(registry);
}

ScreenRegistry ModuleRegistry() {
    ScreenRegistry registry;
    RegisterScreens(registry);
    return registry;
}

template <class T>
T* ActiveView(CMainFrame& frame) {
    CChildFrame* child = frame.ActiveFrame();
    return child ? dynamic_cast<T*>(child->View()) : nullptr;
}

template <class T>
T* Named(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

void Click(QWidget* root, const QString& name) {
    auto* button = Named<QAbstractButton>(root, name);
    QVERIFY2(button != nullptr, qPrintable(name));
    const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

QString Text(QWidget* root, const QString& name) {
    auto* label = Named<QLabel>(root, name);
    return label ? label->text() : QString();
}

// Ends a modal dialog that a failed check left open.
auto CloseOnExit(QDialog* dialog) {
    return qScopeGuard([dialog] {
        if (dialog != nullptr && dialog->isVisible())
            dialog->done(CFormDialog::kIdCancel);
    });
}

// The siren-tone dialog: tone 15 into slot 3, slot 6 disabled, a test of all slots, OK.
ModalDriver::Step ProgramSirenTones(const std::function<void()>& whilePlaying) {
    return [whilePlaying](QWidget* modal) {
        auto* dialog = qobject_cast<CSirenToneDialog*>(modal);
        auto closer = CloseOnExit(dialog);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QString("SIREN TONE PROGRAMMING"));
        QCOMPARE(dialog->parentWidget(), nullptr);
        CToneListBox* list = dialog->ToneList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(14)).center());
        Click(dialog, "setButton3");
        Click(dialog, "enableBox6");
        Click(dialog, "testAllButton");
        whilePlaying();
        Click(dialog, "stopButton");
        Click(dialog, "c1");
    };
}

// The light-sensor dialog: the darker threshold one step darker, saved.
ModalDriver::Step SaveDarkerThreshold(MessageBoxSeam* messages, ScriptedMessages& scripted) {
    return [messages, &scripted](QWidget* modal) {
        auto* dialog = qobject_cast<CLightSensorDialog*>(modal);
        auto closer = CloseOnExit(dialog);
        QVERIFY(dialog != nullptr);
        (void)messages;
        Click(dialog, "c1045");
        auto* slider = Named<QSlider>(dialog, "c1129");
        QVERIFY(slider->isEnabled());
        slider->setValue(slider->value() == slider->maximum() ? slider->value() - 1
                                                               : slider->value() + 1);
        scripted.Answer(MbAnswer::Yes);
        Click(dialog, "c1136");
    };
}

// The requests of `heard` lines ("C0 3B 41 ..."), as lists of bytes.
std::vector<std::vector<int>> ParseHeard(const std::string& text) {
    std::vector<std::vector<int>> requests;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "ok")
            break;
        std::istringstream bytes(line);
        std::vector<int> request;
        for (std::string byte; bytes >> byte;)
            request.push_back(std::stoi(byte, nullptr, 16));
        requests.push_back(request);
    }
    return requests;
}

// Page writes of the light-sensor block to the unit, then the threshold command, then the
// settings-commit, and no page write after the command.
void CheckLightSensorOrder(const std::vector<std::vector<int>>& heard, int command) {
    auto find = [&](const std::vector<int>& request) {
        for (size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == request)
                return static_cast<int>(i);
        }
        return -1;
    };
    const int commandAt = find({0xC0, 0x3B, command});
    const int commitAt = find({0xC0, 0x3B, 0x11});
    QVERIFY(commandAt > 0);
    QVERIFY(commitAt > commandAt);
    int writes = 0;
    int lastWrite = -1;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].size() == 11 && heard[i][0] == 0xC0 && heard[i][2] == 0x41) {
            ++writes;
            lastWrite = static_cast<int>(i);
        }
    }
    QCOMPARE(writes, 4);
    QVERIFY(lastWrite < commandAt);
}

}  // namespace

class ModulesEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void ownerDialogsAndVoiceScreenOnTheSimulatedBus() {
        const ScreenRegistry registry = ModuleRegistry();
        ShellFixture shell(true, kSystem, messages, &registry, "voice,siren");
        ModalDriver start;
        start.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F2);
        auto* user = ActiveView<CVarroUserProgView>(frame);
        QVERIFY(user != nullptr);
        sim::InProcessBus& bus = *shell.Bus();
        auto words = [&bus] {
            return bus.With([](sim::SimBus& b) { return b.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
        };

        // Siren tones: the sim's siren plays what the unit holds, and the unit keeps the slots.
        for (int id : {1001, 1006, 1028})
            QVERIFY2(user->Control<QPushButton>(id)->isEnabled(), qPrintable(QString::number(id)));
        bool played = false;
        ModalDriver siren;
        siren.Then(ProgramSirenTones([&] {
            played = bus.With([](sim::SimBus& b) {
                return b.Siren()->playing && b.Siren()->mode == 1 && b.Siren()->tones[2] == 15;
            });
        }));
        ClickControl(user->Form(), 1001);
        QVERIFY(siren.Done());
        QVERIFY(played);
        CBaseEEPROMClass& eeprom = *user->Core().Context().eeprom;
        auto fresh = CreateEEPROMClass(1, MemoryServices{});
        const std::vector<uint16_t> unit = words();
        std::copy(unit.begin(), unit.end(), fresh->GetWordPtr(0, false));
        QCOMPARE(int(fresh->GetSirenTones()[2]), 15);
        QVERIFY(SlotDisabled(fresh->GetSirenOptions(), 6));
        QVERIFY(fresh->GetSirenTones() == eeprom.GetSirenTones());

        // Light sensor: the block, then the threshold command, then the commit.
        bus.With([](sim::SimBus& b) {
            b.ForgetHeardRequests();
            return 0;
        });
        ModalDriver light;
        light.Then(SaveDarkerThreshold(nullptr, messages));
        ClickControl(user->Form(), 1006);
        QVERIFY(light.Done());
        std::ostringstream heardText;
        bus.With([&heardText](sim::SimBus& b) {
            for (const auto& request : b.HeardRequests()) {
                heardText << std::hex << int(request.destination);
                for (uint8_t byte : request.data)
                    heardText << ' ' << int(byte);
                heardText << '\n';
            }
            return 0;
        });
        CheckLightSensorOrder(ParseHeard(heardText.str()), 0x44);
        QCOMPARE(words()[64] >> 8, words()[53] & 0xFF);  // the unit uses the darker value

        // Proximity: the levels shown follow the unit's word.
        ModalDriver proximity;
        proximity.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProximityDialog*>(modal);
            auto closer = CloseOnExit(dialog);
            QVERIFY(dialog != nullptr);
            const int alarm = words()[66] & 0xFF;
            QCOMPARE(Text(dialog, "c1808"), QString::number(alarm + 1));
            Click(dialog, "c1812");
            QCOMPARE(words()[66] & 0xFF, alarm + 1);
            QCOMPARE(Text(dialog, "c1808"), QString::number(alarm + 2));
            Click(dialog, "c1135");
        });
        ClickControl(user->Form(), 1028);
        QVERIFY(proximity.Done());

        // The voice module screen programs the module.
        QVERIFY(shell.App().m_bVoiceModule);
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F7);
        auto* voice = ActiveView<CVoxtelView>(frame);
        QVERIFY(voice != nullptr);
        Click(voice->Form(), "c1913_up");
        const QString level = Text(voice->Form(), "levelText");
        ClickControl(voice->Form(), 1573);
        const std::vector<uint16_t> module =
            bus.With([](sim::SimBus& b) { return b.MemoryOf(NODE_VOICE)->Words(); });
        QCOMPARE(QString::number((module[0] >> 4) & 0x0F), level);
        QCOMPARE(module[7], 0x7777);
        QCOMPARE(messages.Texts(), (std::vector<std::string>{"OK to save current settings?",
                                                             "Do you want to save changes?"}));
    }

    // The Kestav screen opens the same dialog from its button 1001; type 118 has no enable boxes.
    void kestavScreenOpensTheSirenToneDialog() {
        ScreenRegistry registry = ModuleRegistry();
        RegisterMonitorScreens(registry);
        ShellFixture shell(true, "NKQ", messages, &registry, "siren");
        ModalDriver start;
        start.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F2);
        auto* kestav = ActiveView<CKestavView>(frame);
        QVERIFY(kestav != nullptr);
        const SirenTones before = kestav->Core().Context().eeprom->GetSirenTones();
        bool hidden = false;
        ModalDriver siren;
        siren.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<CSirenToneDialog*>(modal);
            auto closer = CloseOnExit(dialog);
            QVERIFY(dialog != nullptr);
            hidden = Named<QCheckBox>(dialog, "enableBox1")->isHidden();
            Click(dialog, "c2");
        });
        ClickControl(kestav->Form(), 1001);
        QVERIFY(siren.Done());
        QVERIFY(hidden);
        QVERIFY(kestav->Core().Context().eeprom->GetSirenTones() == before);
    }

    void sirenAndLightSensorThroughTheDriverToTheSimulator() {
        BusRig bus(kSystem, "voice,siren");
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        ProgramOnBus program(bus, RegisterScreens, messages);
        QVERIFY2(program.Started(), bus.Diagnostics().c_str());
        auto* user = dynamic_cast<CVarroUserProgView*>(program.PressInMainWindow(Qt::Key_F2));
        QVERIFY(user != nullptr);

        std::string shown;
        ModalDriver siren;
        siren.Then(ProgramSirenTones([&] { shown = bus.Control("show"); }));
        ClickControl(user->Form(), 1001);
        QVERIFY(siren.Done());
        QVERIFY2(shown.find("siren: playing mode 1 tones") != std::string::npos, shown.c_str());
        auto fresh = CreateEEPROMClass(1, MemoryServices{});
        const std::vector<uint16_t> unit = bus.Dump();
        QCOMPARE(unit.size(), size_t(128));
        std::copy(unit.begin(), unit.end(), fresh->GetWordPtr(0, false));
        QCOMPARE(int(fresh->GetSirenTones()[2]), 15);
        QVERIFY(SlotDisabled(fresh->GetSirenOptions(), 6));
        // The play command carried the slots as the unit holds them, packed in pairs.
        const SirenTones tones = fresh->GetSirenTones();
        std::ostringstream expected;
        expected << "tones";
        for (uint8_t t : tones)
            expected << ' ' << int(t);
        QVERIFY2(shown.find(expected.str()) != std::string::npos, shown.c_str());

        QCOMPARE(bus.Control("heard clear"), std::string("ok\n"));
        ModalDriver light;
        light.Then(SaveDarkerThreshold(nullptr, messages));
        ClickControl(user->Form(), 1006);
        QVERIFY(light.Done());
        CheckLightSensorOrder(ParseHeard(bus.Control("heard")), 0x44);
        QCOMPARE(messages.Texts(), (std::vector<std::string>{"OK to save current settings?",
                                                             "Do you want to save changes?"}));
    }
};

ORVEL_GUI_TEST_MAIN(ModulesEndToEndTest)
#include "ModulesEndToEndTest.moc"
