// What the installer is told when the unit does not keep what the program writes, in the running
// program through lorvand to orvel-sim: a page whose writes the unit ignores, or which no longer
// reads back, is "not programmed" with the words it did not keep, and the screen stays unsaved
// (without read-back the same write was reported as programmed). A folder where no backup can
// be written never stops programming; the status bar says so.

#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "BusRig.h"
#include "ChildFrame.h"
#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "MainFrame.h"
#include "OrvelUserView.h"
#include "ProgrammingViews.h"
#include "ScreenRegistry.h"
#include "Settings.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// UserOption9 of type 24: word 53 (page 13), mask 0x4000.
constexpr int kGroup = 1030;
constexpr int kWord = 53;
constexpr uint16_t kMask = 0x4000;

ScreenRegistry ProgrammingRegistry() {
    ScreenRegistry registry;
    RegisterProgrammingScreens(registry);
    return registry;
}

// The program started on the bus with its settings, read-back on or off and the backups in
// `backupFolder` (the bus's own folder when empty).
class Program {
public:
    Program(const BusRig& bus, ScriptedMessages& messages, const ScreenRegistry& registry,
            bool verify, const std::string& backupFolder = "") {
        Settings settings;
        if (!settings.ReadFile(bus.ConfigPath()))
            return;
        COrvelGuiApp::Setup setup = COrvelGuiApp::FromSettings(settings);
        setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
        setup.dataFolder = bus.Folder();
        setup.lockFolder = bus.Folder();
        setup.messages = &messages;
        setup.registry = &registry;
        setup.screenDpi = [] { return 96; };
        setup.verifyWrites = verify;
        if (!backupFolder.empty())
            setup.backupFolder = backupFolder;
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        m_app = std::make_unique<COrvelGuiApp>(setup);
        SetProgress(&m_app->ProgressDialogs());
        m_started = m_app->InitInstance();
    }
    ~Program() {
        m_app.reset();
        SetProgress(nullptr);
    }

    bool Started() const { return m_started; }
    COrvelGuiApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }

    // The user programming screen, opened with F2.
    CProgrammingFormView* UserScreen() {
        CMainFrame& frame = Frame();
        frame.activateWindow();
        if (!QTest::qWaitForWindowActive(&frame))
            return nullptr;
        QTest::keyClick(&frame, Qt::Key_F2);
        CChildFrame* child = frame.ActiveFrame();
        return child ? qobject_cast<CProgrammingFormView*>(child->View()) : nullptr;
    }

private:
    std::unique_ptr<COrvelGuiApp> m_app;
    bool m_started = false;
};

// Flips the radio group and presses Program; the group's new value.
int Flip(CProgrammingFormView& view, int group) {
    const int value = view.Core().Model().Value(group);
    QRadioButton* other = RadioOf(view.Form(), group, 1 - value);
    if (other == nullptr)
        return -1;
    QTest::mouseClick(other, Qt::LeftButton);
    ClickControl(view.Form(), 1573);
    return 1 - value;
}

QLabel* NoticePane(CMainFrame& frame) {
    return frame.findChild<QLabel*>("noticePane");
}

}  // namespace

class ProgrammingFaultsEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;
    ScreenRegistry registry = ProgrammingRegistry();

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void pageTheUnitDoesNotKeep_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("unitKeepsTheWrite");
        // Writes acknowledged and dropped: the unit keeps its old word.
        QTest::newRow("ignorewrites") << "ignorewrites" << false;
        // A failing page: the write lands, but the page reads FFFF.
        QTest::newRow("badpage") << "badpage" << true;
    }
    void pageTheUnitDoesNotKeep() {
        QFETCH(QString, fault);
        QFETCH(bool, unitKeepsTheWrite);
        BusRig bus("MBQ");
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        const std::string strike = "fault " + fault.toStdString() + " unit 13";

        {  // Read back (the default): not programmed, with the words, and still unsaved.
            Program program(bus, messages, registry, true);
            QVERIFY2(program.Started(), bus.Diagnostics().c_str());
            CProgrammingFormView* view = program.UserScreen();
            QVERIFY(view != nullptr);
            const std::vector<uint16_t> before = bus.Dump();
            QCOMPARE(before.size(), size_t(128));
            QCOMPARE(bus.Control(strike), std::string("ok\n"));
            messages.TakeShown();
            QVERIFY(Flip(*view, kGroup) >= 0);
            QVERIFY(!view->m_bSaved);

            // Each word of page 13 that reads back otherwise than it was written, by name.
            const CBaseEEPROMClass& image = *view->Core().Context().eeprom;
            QCOMPARE(image.Word(kWord), static_cast<uint16_t>(before[kWord] ^ kMask));
            std::string words;
            for (int w = 52; w <= 55; ++w) {
                const uint16_t read = fault == "badpage" ? 0xFFFF : before[static_cast<size_t>(w)];
                if (image.Word(w) == read)
                    continue;
                char line[64];
                std::snprintf(line, sizeof line, "word %d: written %04X, read %04X", w,
                              image.Word(w), read);
                words += (words.empty() ? "" : "\n") + std::string(line);
            }
            const std::vector<ScriptedMessages::Shown> shown = messages.TakeShown();
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(shown[0].text, std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                                        COrvelUserView::kReadBack + "\n" + words);
            QCOMPARE(shown[0].icon, MbIcon::Exclamation);
            const std::vector<uint16_t> after = bus.Dump();
            QCOMPARE(after[kWord] == before[kWord], !unitKeepsTheWrite);
        }
        QCOMPARE(bus.Control("fault clear"), std::string("ok\n"));
        messages.TakeShown();

        {  // The same write without read-back is reported as programmed.
            Program program(bus, messages, registry, false);
            QVERIFY2(program.Started(), bus.Diagnostics().c_str());
            CProgrammingFormView* view = program.UserScreen();
            QVERIFY(view != nullptr);
            const std::vector<uint16_t> before = bus.Dump();
            QCOMPARE(bus.Control(strike), std::string("ok\n"));
            messages.TakeShown();
            QVERIFY(Flip(*view, kGroup) >= 0);
            QVERIFY(view->m_bSaved);
            QCOMPARE(messages.Texts(), std::vector<std::string>{});
            const uint16_t shownWord = view->Core().Context().eeprom->Word(kWord);
            QCOMPARE(shownWord, static_cast<uint16_t>(before[kWord] ^ kMask));
            // What the screen shows as programmed and what the unit holds.
            QCOMPARE(bus.Dump()[kWord] == shownWord, unitKeepsTheWrite);
        }
        QCOMPARE(bus.Control("fault clear"), std::string("ok\n"));
    }

    void backupFolderThatCannotBeWritten() {
        BusRig bus("MBQ");
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        // A folder nobody may write into; root, whom modes do not stop, finds a file there.
        const std::string folder = bus.Folder() + "/locked";
        if (::geteuid() == 0) {
            std::ofstream(folder) << "not a folder";
        } else {
            std::filesystem::create_directory(folder);
            ::chmod(folder.c_str(), 0555);
        }
        const std::string backups = folder + "/backups";

        Program program(bus, messages, registry, true, backups);
        QVERIFY2(program.Started(), bus.Diagnostics().c_str());
        QLabel* notice = NoticePane(program.Frame());
        QVERIFY(notice != nullptr);
        QVERIFY(notice->isVisibleTo(&program.Frame()));
        QVERIFY2(notice->text().startsWith(COrvelGuiApp::kBackupNotWritten),
                 qPrintable(notice->text()));
        const QString told = notice->text();

        CProgrammingFormView* view = program.UserScreen();
        QVERIFY(view != nullptr);
        for (int run = 0; run < 2; ++run) {
            const int value = Flip(*view, kGroup);
            QVERIFY(value >= 0);
            QVERIFY(view->m_bSaved);
            QCOMPARE((bus.Dump()[kWord] & kMask) != 0, value == 1);
        }
        // No message box at any point; the status bar still says it, and nothing was written.
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
        QCOMPARE(notice->text(), told);
        QVERIFY(!std::filesystem::exists(backups));
        if (::geteuid() != 0)
            ::chmod(folder.c_str(), 0755);
    }
};

ORVEL_GUI_TEST_MAIN(ProgrammingFaultsEndToEndTest)
#include "ProgrammingFaultsEndToEndTest.moc"
