// The program's start-up end to end: the simulated bus in the test process, virtual time,
// scripted message boxes. Online and offline starts, the refusals that end the program, and the
// valet-code gate.

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <cstring>

#include "EEPROMClass.h"
#include "EEPROMDataView.h"
#include "IdCodeDialog.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Chooses a system by display name in the connection dialog's offline list.
void ChooseOfflineSystem(QWidget* modal, const QString& name) {
    // The click has to come first: the list must be enabled before an entry can be picked, and the
    // check below fails the test if it is not.
    ClickControl(modal, 2111);
    auto* list = modal->findChild<QComboBox*>("c2101");
    QVERIFY(list->isEnabled());
    const int index = list->findText(name);
    // findText() gives -1 for a name that is not in the list. A failed QVERIFY returns from this
    // helper only, so the modal step that called it still runs on, with the test already marked as
    // failed.
    QVERIFY(index >= 0);
    list->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user, so the signal is emitted by hand to make the dialog see one.
    emit list->activated(index);
}

// The factory image of a system with its valet code set to code.
std::vector<uint16_t> ImageWithValetCode(const std::string& key, uint16_t code) {
    // The key has to be in the system table, because the entry is dereferenced straight away.
    const CSystemEntry* entry = SystemTable().Lookup(key);
    std::vector<uint16_t> image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
    std::unique_ptr<CBaseEEPROMClass> memory = CreateEEPROMClass(entry->ecuType, MemoryServices{});
    // The image goes through the memory class of the system's own type, so SetValetCode() puts the
    // code where that type keeps it and the test needs no word offset. The words are 16 bits wide
    // and memcpy counts bytes, hence the factor 2 here and on the way back.
    std::memcpy(memory->GetWordPtr(0, false), image.data(), image.size() * 2);
    memory->SetValetCode(code);
    std::memcpy(image.data(), memory->GetWordPtr(0, false), image.size() * 2);
    return image;
}

}  // namespace

// Each test queues its answers in a ModalDriver before it calls Start(), because the dialogs open
// while Start() runs and nothing after that call could answer them. Steps are used up in order,
// one per dialog, and values seen inside a step are mostly kept in locals and compared after
// Start(), where a failed check ends the test itself.
class StartupTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row. The message
    // script is a member shared by them all, so what an earlier run left in it is taken out here;
    // otherwise the exact comparisons of Texts() would see old messages.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    // Runs after a failed test too, so the seam does not keep pointing at this object's script.
    void cleanup() { SetMessages(nullptr); }

    void onlineStartReachesMainWindowWithHomeAndGrid() {
        ShellFixture shell(true, "MBQ", messages);
        ModalDriver driver;
        // The one dialog expected here is the system-state gate. Done() below then shows that it
        // really came up and was answered.
        driver.Then(ContinueWhenDisarmed());
        COrvelGuiApp& app = shell.Start();
        QVERIFY(shell.Started());
        QVERIFY(driver.Done());
        QVERIFY(!app.m_bOffline);
        QCOMPARE(app.m_strAlphaCode, std::string("MBQ"));
        QVERIFY(app.m_bProgrammingAllowed);
        CMainFrame& frame = shell.Frame();
        QVERIFY(frame.isVisible());
        QVERIFY(frame.HomeFrame() != nullptr);
        QCOMPARE(frame.ActiveFrame(), app.GridFrame());
        QCOMPARE(frame.windowTitle(), QString("Lorvan Orvel 2.20; "));
        QCOMPARE(frame.CommunicationPane(), QString("COMMUNICATION ACTIVE"));
        // The grid shows the uploaded image: word 8 holds "MB" of the serial number.
        auto* grid = qobject_cast<CEEPROMDataView*>(app.GridFrame()->View());
        // The grid has eight words to a row, so word 8 is row 1, column 0. In ASCII 4D is M and 42
        // is B, with the first letter in the high byte.
        QCOMPARE(grid->Grid()->item(1, 0)->text(), QString("4D42"));
        QVERIFY(frame.IsEnabled(ID_LAST_ACCESS));
        QVERIFY(frame.IsEnabled(ID_PROGRAM_ALARM));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // While the unit's memory is read the main window keeps painting (on a real display it
    // stayed black for the seconds the upload takes) and what the user types meanwhile is
    // dropped, not run afterwards.
    void uploadKeepsTheWindowsPaintingAndDropsInput() {
        // An event filter for the whole application that only watches: it counts paints of the
        // main window while the upload dialog is up, and F2 keys that reach that window at any
        // time.
        struct Watch : QObject {
            int framePaintsDuringUpload = 0;
            int keysDuringUpload = 0;
            bool posted = false;
            QWidget* uploadOwner = nullptr;
            QString captionDuringUpload;
            // The upload is recognised by the caption of a visible top-level window. Its parent is
            // noted in passing, for the ownership check at the end of the test.
            bool Uploading() {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (widget->isVisible() &&
                        widget->windowTitle() == "Uploading System Data. Standby...") {
                        uploadOwner = widget->parentWidget();
                        return true;
                    }
                }
                return false;
            }
            bool eventFilter(QObject* watched, QEvent* event) override {
                auto* widget = qobject_cast<QWidget*>(watched);
                // The filter sees events for all objects, so those that are not widgets, or whose
                // window is not the main frame, are passed over. A paint of the upload dialog
                // itself therefore does not count.
                if (widget == nullptr || qobject_cast<CMainFrame*>(widget->window()) == nullptr)
                    return false;
                if (event->type() == QEvent::Paint && Uploading()) {
                    ++framePaintsDuringUpload;
                    captionDuringUpload = widget->window()->windowTitle();
                    // The key is posted, not sent, so it waits in the event queue as typed input
                    // would and is not handled in the middle of this paint. The flag keeps it to
                    // one key however many paints follow.
                    if (!posted) {  // a key typed while the upload runs
                        posted = true;
                        QCoreApplication::postEvent(
                            widget->window(),
                            new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
                    }
                }
                // Uploading() is deliberately not asked here: a key that was held back and
                // delivered after the upload is as wrong as one delivered during it, and both
                // raise the count.
                if (event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2)
                    ++keysDuringUpload;
                // False lets the event go on to its receiver, so watching changes nothing in the
                // start-up.
                return false;
            }
        } watch;
        ShellFixture shell(true, "MBQ", messages);
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        // Installed before Start(), since the upload begins and ends inside that call.
        qApp->installEventFilter(&watch);
        shell.Start();
        QVERIFY(shell.Started());
        // Gives the event loop time to deliver a key that was merely delayed, while the filter is
        // still there to count it.
        QTest::qWait(50);
        qApp->removeEventFilter(&watch);
        // This has to hold for the next check to mean anything: the key is posted from a paint
        // during the upload, so without such a paint a count of zero would prove nothing.
        QVERIFY2(watch.framePaintsDuringUpload > 0,
                 "the main window did not paint during the upload");
        QCOMPARE(watch.keysDuringUpload, 0);
        // The main window was shown but not yet active: the dialog still belongs to it, or a
        // window manager stacks it under the main window.
        QCOMPARE(watch.uploadOwner, static_cast<QWidget*>(&shell.Frame()));
        // The window has the program's caption from its first paint, not just once the upload
        // is over.
        QVERIFY2(watch.captionDuringUpload.startsWith("Lorvan Orvel 2.20; "),
                 qPrintable(watch.captionDuringUpload));
        QVERIFY(shell.Frame().OpenScreenFrame() == nullptr);
    }

    void offlineStartLoadsFactoryDefaultsOfChosenSystem() {
        ShellFixture shell(false, "MBQ", messages);
        // The archive must be in the folder before the start looks for it; the next test leaves it
        // out and gets a message instead.
        WriteFactoryArchive(shell.Folder(), "MBQ");
        QString errorText;
        QStringList ports;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            // The text is taken only from a visible label. A hidden one gives an empty string, so
            // text that the user cannot see does not pass the comparison below.
            errorText = modal->findChild<QLabel*>("c2108")->isVisible()
                            ? modal->findChild<QLabel*>("c2108")->text()
                            : QString();
            for (int id = 2104; id <= 2107; ++id) {
                ports << modal->findChild<QLabel*>(QString("c%1").arg(id))->text();
            }
            ChooseOfflineSystem(modal, "Model 05");
        });
        COrvelGuiApp& app = shell.Start();
        QVERIFY(shell.Started());
        QCOMPARE(errorText, QString("Error Code: 2"));
        QCOMPARE(ports, QStringList({"N/A", "N/A", "N/A", "N/A"}));
        QVERIFY(app.m_bOffline);
        CMainFrame& frame = shell.Frame();
        QCOMPARE(frame.CommunicationPane(), QString("OFFLINE"));
        QCOMPARE(frame.windowTitle(), QString("Lorvan Orvel 2.20; Model 05  (OFFLINE MODE) "));
        const uint16_t* image = app.m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
        // The feature block (words 48..71) comes from the factory archive.
        const CSystemEntry* entry = SystemTable().Lookup("MBQ");
        const std::vector<uint16_t> factory =
            sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
        // Guards the comparison that follows: were the factory block all zeros, an image that had
        // never been filled could equal it. The range is half open, so 48 to 72 covers the 24
        // words 48..71.
        QVERIFY(std::any_of(factory.begin() + 48, factory.begin() + 72,
                            [](uint16_t w) { return w != 0; }));
        QVERIFY(std::equal(factory.begin() + 48, factory.begin() + 72, image + 48));
        // The grid that start-up shows holds the same image, not the one before the defaults.
        auto* grid = qobject_cast<CEEPROMDataView*>(app.GridFrame()->View());
        // Word 127 lands on row 15, column 7. The format pads to four digits, so a word of 0x42
        // has to read 0042 in its cell.
        for (int word = 0; word < 128; ++word) {
            QCOMPARE(grid->Grid()->item(word / 8, word % 8)->text(),
                     QString::asprintf("%04X", image[word]));
        }
        for (int id : {ID_LAST_ACCESS, ID_CONTROL_UNIT_INFO, ID_PROGRAM_ALARM}) {
            QVERIFY2(!frame.IsEnabled(id), qPrintable(QString::number(id)));
        }
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void missingFactoryDefaultsIsReportedAndStartContinues() {
        // No WriteFactoryArchive() here, so the chosen system has no defaults to load. The start
        // must report that once and still reach the main window.
        ShellFixture shell(false, "MBQ", messages);
        ModalDriver driver;
        driver.Then([](QWidget* modal) { ChooseOfflineSystem(modal, "Model 05"); });
        shell.Start();
        QVERIFY(shell.Started());
        QCOMPARE(messages.Texts(), std::vector<std::string>{"The file could not be located."});
    }

    // The first column selects the way out in the test body; an empty message means that the
    // program has to end without any message box.
    void refusalsEndTheProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("exit in connection dialog") << "exit"
                                                   << "";
        QTest::newRow("cancel the system-state gate") << "cancel"
                                                      << "";
        QTest::newRow("no picture library") << "libraries"
                                            << "Cannot load resource dll: OrvelResLO.rcc";
    }
    void refusalsEndTheProgram() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        // Only the "cancel" row needs a unit on the bus, because it is refused at the system-state
        // gate. The other two start without one, and the "libraries" row queues no dialog step at
        // all.
        ShellFixture shell(how == "cancel", "MBQ", messages);
        QTemporaryDir empty;
        // An empty folder has no picture library to load. The setup is changed before Start(),
        // which works from it.
        if (how == "libraries")
            shell.SetupFor().resourceFolder = empty.path();
        ModalDriver driver;
        if (how == "exit")
            driver.Then([](QWidget* modal) { ClickControl(modal, 2); });
        if (how == "cancel") {
            driver.Then([](QWidget* modal) {
                QTest::keyClick(modal, Qt::Key_Escape);  // ignored by the gate
                // Checked before the click, so that the refusal is known to come from control 2
                // and not from the key.
                QVERIFY(modal->isVisible());
                ClickControl(modal, 2);
            });
        }
        shell.Start();
        QVERIFY(!shell.Started());
        QVERIFY(driver.Done());
        QVERIFY(shell.App().MainFrame() == nullptr);
        const auto shown = messages.TakeShown();
        // The count is compared first: QCOMPARE leaves the test on a mismatch, so shown[0] below
        // exists whenever it is read.
        QCOMPARE(shown.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(QString::fromStdString(shown[0].text), message);
            QVERIFY(shown[0].icon == MbIcon::Error);
        }
    }

    // The stored code is 0x0123 and the typed text must be its hex digits without leading zeros,
    // so "123" passes and "0123" does not. The "cancel" row types the right code twice, which
    // leaves the button as the only reason for the refusal.
    void valetCodeGate_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("started");
        QTest::newRow("0x0123 typed as 123") << "123"
                                             << "123" << false << true;
        QTest::newRow("leading zero is wrong") << "0123"
                                               << "0123" << false << false;
        QTest::newRow("confirmation differs") << "123"
                                              << "124" << false << false;
        QTest::newRow("cancel") << "123"
                                << "123" << true << false;
    }
    void valetCodeGate() {
        QFETCH(QString, entry);
        QFETCH(QString, confirm);
        QFETCH(bool, cancel);
        QFETCH(bool, started);
        ShellFixture shell(true, "KFQ", messages);  // Model 03: a regional variant
        // The configuration is copied, given the new image and handed back before Start(), so the
        // code is already in the unit's memory when the start reads it.
        shell.Bus()->With([](sim::SimBus& bus) {
            sim::SimConfig config = bus.Config();
            config.image = ImageWithValetCode("KFQ", 0x0123);
            bus.Reconfigure(config, 0);
            return 0;
        });
        QString caption, current;
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        // The second step, used up after the gate: it fills both fields and then leaves with
        // control 1 or, in the "cancel" row, control 2.
        driver.Then([&](QWidget* modal) {
            caption = modal->windowTitle();
            current = modal->findChild<QLabel*>("c1664")->text();
            QTest::keyClicks(modal->findChild<QLineEdit*>("c1252"), entry);
            QTest::keyClicks(modal->findChild<QLineEdit*>("c1253"), confirm);
            ClickControl(modal, cancel ? 2 : 1);
        });
        shell.Start();
        QVERIFY(driver.Done());
        QCOMPARE(caption, QString("Must enter valet code"));
        // The label has to show XXXX and not the stored digits, or the dialog would give away the
        // code it asks for.
        QCOMPARE(current, QString("XXXX"));
        QCOMPARE(shell.Started(), started);
        const auto texts = messages.Texts();
        if (started) {
            QCOMPARE(texts, std::vector<std::string>{});
        } else {
            // The three refused rows, cancelling included, end with this same single message.
            QCOMPARE(texts, std::vector<std::string>{"Incorrect valet code. Orvel will now exit."});
        }
    }

    // A serial page that reads FFFF: the image is not usable, so nothing is written and the
    // user gets "Communication LOST" until a retry reads it or they leave.
    void failedUploadIsRetriedOrEndsTheProgram_data() {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retry after the fault is gone") << true;
        QTest::newRow("exit") << false;
    }
    void failedUploadIsRetriedOrEndsTheProgram() {
        QFETCH(bool, retry);
        ShellFixture shell(true, "MBQ", messages);
        sim::InProcessBus& bus = *shell.Bus();
        // The words are returned by value, so each call gives a fresh copy and "before" stays a
        // snapshot of the memory as it was ahead of the start.
        const auto memory = [&bus] {
            return bus.With([](sim::SimBus& b) { return b.MemoryOf(0xC0)->Words(); });
        };
        const std::vector<uint16_t> before = memory();
        // The fault is set after the snapshot and before Start(), so the first upload already
        // meets it.
        bus.With([](sim::SimBus& b) {
            b.MemoryOf(0xC0)->SetFailingPage(2);
            return 0;
        });
        QString caption;
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        driver.Then([&](QWidget* modal) {
            caption = modal->windowTitle();
            QVERIFY(memory() == before);  // nothing was written from the unread image
            // The fault is cleared before the click, because control 1 starts the next read; the
            // other way round the retry would meet the same failing page.
            if (retry) {
                bus.With([](sim::SimBus& b) {
                    b.MemoryOf(0xC0)->SetFailingPage(std::nullopt);
                    return 0;
                });
            }
            ClickControl(modal, retry ? 1 : 2);
        });
        COrvelGuiApp& app = shell.Start();
        QVERIFY(driver.Done());
        QCOMPARE(caption, QString("Communication LOST"));
        QCOMPARE(shell.Started(), retry);
        // Holds for both rows: a retry that succeeds must leave the unit's memory as untouched as
        // giving up does.
        QVERIFY(memory() == before);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
        if (retry) {
            QCOMPARE(app.m_strAlphaCode, std::string("MBQ"));
            auto* grid = qobject_cast<CEEPROMDataView*>(app.GridFrame()->View());
            QCOMPARE(grid->Grid()->item(1, 0)->text(), QString("4D42"));
        } else {
            QVERIFY(app.MainFrame() == nullptr);
        }
    }

    void systemWithoutVariantFlagIsNotAskedForValetCode() {
        ShellFixture shell(true, "KBQ", messages);  // Model 01: variant 0
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        // One handled dialog means that the gate was the only one. The system in valetCodeGate()
        // brings up a second, the valet-code dialog.
        QCOMPARE(driver.Handled(), 1);
    }
};

ORVEL_GUI_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
