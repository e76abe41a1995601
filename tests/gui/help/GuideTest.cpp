// The user guide inside the program: "Help Topics" (F1) opens it where the user is, the
// contents list and the sections, the pictures, the search and the links; without the help
// library the command says why. And the guide's pictures of the screens, taken in the running
// program on the simulated bus (slot "screenshots").

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include "ChildFrame.h"
#include "DiagnosticSequence.h"
#include "Controls.h"
#include "HelpWindow.h"
#include "MainFrame.h"
#include "MonitorView.h"
#include "RestoreBackupDialog.h"
#include "ScreenRegistration.h"
#include "ShellFixture.h"
#include "SimBus.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Built by the lambda on the first call and kept for the life of the process, so the tests can
// hand its address to one shell after another and register the screens only once.
const ScreenRegistry& ProgramScreens() {
    static const ScreenRegistry registry = [] {
        ScreenRegistry screens;
        RegisterAllScreens(screens);
        return screens;
    }();
    return registry;
}

// Runs one text command against the simulated bus of the shell and returns the interpreter's
// reply, which is "ok\n" where the screens table checks it. The shell's clock counts milliseconds
// and the interpreter is given a thousand times that: 1500 ms goes in as 1500000. It needs a shell
// that has a bus.
std::string Sim(ShellFixture& shell, const std::string& command) {
    return shell.Bus()->With([&](sim::SimBus& bus) {
        // The interpreter lives for one command only, so whatever is to last until the next
        // command or the picture has to be held by the bus.
        sim::ControlInterpreter control(bus, "");
        return control.Execute(command, shell.Clock().NowMs() * 1000);
    });
}

// The program started on a unit of the simulated bus, past the system-state gate.
bool Start(ShellFixture& shell) {
    // The answer is set up before Start because the gate comes up inside that call, and a driver
    // made afterwards would be too late to answer it.
    ModalDriver gate;
    gate.Then(ContinueWhenDisarmed());
    shell.Start();
    // Both are required: a start that got through without showing the gate counts as failed too.
    return shell.Started() && gate.Done();
}

// Positions of the heading blocks of the rendered guide.
std::vector<QTextBlock> Headings(const QTextBrowser* browser) {
    // Qt gives ordinary paragraphs heading level 0, so a level above 0 picks out the headings.
    // They are collected in document order, which lets a test match them with the guide's sections
    // by index.
    std::vector<QTextBlock> headings;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            headings.push_back(block);
    }
    return headings;
}

// Lists the tree depth first, each parent before its children. In a contents tree that is the
// order of the guide, so entry i belongs to section i, and the tests below use section indexes
// directly on this list.
std::vector<QTreeWidgetItem*> AllItems(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> items;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        items.push_back(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return items;
}

}  // namespace

// Each test builds its own help window or shell. What the tests share is the scripted messages
// object, installed and emptied before every test, and the help library, registered once for the
// whole run.
class GuideTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // Sends a real key press, so the path from the shortcut through the command to the window is
    // tested. The frame has to be active first, since Qt matches a window's shortcuts only while
    // that window is active. A failed check leaves only this helper, though the test is still
    // marked as failed.
    void PressF1(CMainFrame& frame) {
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F1);
    }

private slots:
    // Runs once before the first test. The tests that build a CHelpWindow without a shell rely on
    // this registration to find the guide and its pictures.
    void initTestCase() {
        QVERIFY(QResource::registerResource(QStringLiteral(ORVEL_BUILD_BIN_DIR "/OrvelHelp.rcc")));
    }
    // The messages object outlives the single test, so what an earlier one collected is taken out
    // here. Otherwise the comparisons with an exact list of texts would see old entries.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    // Qt Test calls this after a failed test as well, so the program is not left pointing at this
    // object's messages.
    void cleanup() { SetMessages(nullptr); }

    // F1 opens the guide at the section about the screen that is open; one window serves.
    void helpTopicsOpensTheGuideWhereTheUserIs() {
        ShellFixture shell(true, "MBQ", messages, &ProgramScreens(), "starter");
        QVERIFY(Start(shell));
        CMainFrame& frame = shell.Frame();
        QAction* help = frame.Action(ID_HELP_FINDER);
        QVERIFY(help->isEnabled());
        // The part after the tab is only what the menu displays, while the key that works is the
        // shortcut. They are set independently, so both are checked.
        QCOMPARE(help->text(), QString("&Help Topics\tF1"));
        QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));

        // Start-up ends on the EEPROM grid.
        PressF1(frame);
        // The pointer is kept so that the loop can check that each later F1 brings back this same
        // window.
        CHelpWindow* window = frame.HelpWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(window->IsLoaded());
        QCOMPARE(window->windowTitle(), QString("Orvel Help"));
        const CUserGuide& guide = window->Guide();
        QCOMPARE(window->CurrentSection(), guide.FindAnchor("the-eeprom-grid"));

        struct Step {
            int command;
            const char* anchor;
        };
        // The order matters: home comes up again after monitor mode, which shows that the section
        // follows the user back and does not stay at the last screen. From there on the screens
        // follow one another directly, without home in between.
        const Step steps[] = {
            {ID_HOME, "orvel-user-guide"},
            {ID_MONITOR_MODE, "monitor-mode"},
            {ID_HOME, "orvel-user-guide"},
            {ID_USER_PROGRAMMING, "owner-programming"},
            {ID_INSTALLER_PROGRAMMING, "installer-programming"},
            {ID_INPUTS_OUTPUTS, "inputs-and-outputs"},
            {ID_REMOTE_START, "remote-start-module"},
            {ID_WINDOWS, "window-modules"},
            {ID_DIAGNOSTICS, "diagnostics"},
        };
        for (const Step& step : steps) {
            frame.RunCommand(step.command);
            // Checked by itself, so that an anchor missing from the guide is reported as such and
            // not as a wrong current section.
            QVERIFY(guide.FindAnchor(step.anchor) >= 0);
            PressF1(frame);
            QCOMPARE(frame.HelpWindow(), window);
            QCOMPARE(window->CurrentSection(), guide.FindAnchor(step.anchor));
        }
        // The guide goes with the program.
        frame.close();
        // Closing the frame hides the guide but must leave the object alive, as it is still asked
        // through the pointer here.
        QVERIFY(!window->isVisible());
        // Diagnostics found no test data in the fixture's data folder, and said so.
        QCOMPARE(messages.Texts(), std::vector<std::string>{CDiagnosticSequence::kCannotOpen});
    }

    // The contents list holds every section in the guide's order and nesting; picking one
    // brings its heading to the top of the text.
    void contentsListAndSections() {
        CHelpWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.IsLoaded());
        const auto& sections = window.Guide().Sections();
        // Keeps the loop below from passing on an empty or nearly empty guide.
        QVERIFY(sections.size() > 10);
        // What the index reads as headings is what the renderer made of them.
        const std::vector<QTextBlock> headings = Headings(window.Browser());
        // The counts are compared before the loop, because it uses one index for the sections, the
        // rendered headings and the tree items alike.
        QCOMPARE(headings.size(), sections.size());
        const std::vector<QTreeWidgetItem*> items = AllItems(window.Contents());
        QCOMPARE(items.size(), sections.size());
        for (size_t i = 0; i < sections.size(); ++i) {
            QCOMPARE(headings[i].text(), QString::fromStdString(sections[i].title));
            QCOMPARE(items[i]->text(0), QString::fromStdString(sections[i].title));
            // Each item carries the index of its section as user data, so an item can be traced to
            // its section even when two titles are alike.
            QCOMPARE(items[i]->data(0, Qt::UserRole).toInt(), int(i));
            // A section sits under the nearest section of a higher level before it.
            int parent = -1;
            // Walks back from section i and stops at the first one with a smaller level. With
            // levels 1, 2, 3, 2 the last section passes over the 3 and the other 2 and gets
            // section 0 as its parent. If none is found, parent stays -1 and the item must stand
            // at the top of the tree, where Qt returns a null parent.
            for (int j = int(i) - 1; j >= 0 && parent < 0; --j) {
                if (sections[size_t(j)].level < sections[i].level)
                    parent = j;
            }
            QCOMPARE(items[i]->parent(), parent < 0 ? nullptr : items[size_t(parent)]);
        }

        const int troubleshooting = window.Guide().FindAnchor("troubleshooting");
        QVERIFY(troubleshooting > 0);
        QTreeWidgetItem* item = items[size_t(troubleshooting)];
        // visualItemRect answers in viewport coordinates, so the item has to be scrolled into view
        // before the click can hit it.
        window.Contents()->scrollToItem(item);
        QTest::mouseClick(window.Contents()->viewport(), Qt::LeftButton, {},
                          window.Contents()->visualItemRect(item).center());
        QCOMPARE(window.CurrentSection(), troubleshooting);
        const QTextBlock shown = window.Browser()->textCursor().block();
        QCOMPARE(shown.text(), QString("Troubleshooting"));
        const QRectF place =
            window.Browser()->document()->documentLayout()->blockBoundingRect(shown);
        // The block's top is measured from the start of the document, as is the scroll bar's
        // value, so the two are equal when the heading is at the top edge. This needs at least a
        // viewport's height of text from the heading on, as the bar would otherwise stop at its
        // maximum before reaching it.
        QCOMPARE(window.Browser()->verticalScrollBar()->value(), qRound(place.top()));
    }

    // Every picture the guide names is found beside it and shown, no wider than the text.
    void picturesAreShownAndFitTheText() {
        CHelpWindow window;
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto& pictures = window.Guide().Pictures();
        QVERIFY(!pictures.empty());
        for (const GuidePicture& picture : pictures) {
            // Asks the browser itself, so the name is resolved the way it is when the text is
            // drawn. The result holds the bytes of the picture file, which must then decode as an
            // image.
            const QVariant data = window.Browser()->loadResource(
                QTextDocument::ImageResource, QUrl(QString::fromStdString(picture.file)));
            QImage image;
            QVERIFY2(image.loadFromData(data.toByteArray()), picture.file.c_str());
            QVERIFY(!image.isNull());
        }
        const int width = window.Browser()->viewport()->width();
        int wide = 0;
        // The pictures may be fitted only after the window has been shown, so the lambda is run
        // again until it finds no picture too wide or 5 seconds pass. It sets the count back to 0
        // each time, or the misses of an early round would stay in it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                wide = 0;
                const QTextDocument* document = window.Browser()->document();
                for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextCharFormat format = it.fragment().charFormat();
                        // A picture without a width of its own in the format reports 0 and would
                        // be drawn at its natural size, so it counts as not fitted. With a
                        // viewport of 480, widths of 1 to 480 pass, and 0 or 481 count.
                        if (format.isImageFormat() && (format.toImageFormat().width() <= 0 ||
                                                       format.toImageFormat().width() > width))
                            ++wide;
                    }
                }
                return wide == 0;
            }(),
            5000);
    }

    // The search keeps the sections that hold every word; Enter visits them in turn.
    void searchFindsSectionsAndStepsThroughThem() {
        CHelpWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClicks(window.SearchField(), "valet code");
        // The expected sections come from the guide's own search, so edits to the text do not
        // break the test as long as at least two sections match. The second Enter below needs that
        // second one.
        const std::vector<int> expected = window.Guide().Search("valet code");
        QVERIFY(expected.size() >= 2);
        QCOMPARE(window.Found(), expected);
        QCOMPARE(window.SearchResult()->text(), QString("%1 sections").arg(expected.size()));
        const std::vector<QTreeWidgetItem*> items = AllItems(window.Contents());
        for (int index : expected)
            QVERIFY(!items[size_t(index)]->isHidden());
        // Only some hidden item is asked for, not an exact number: a parent that does not match
        // may have to stay visible, because Qt does not show a child under a hidden item.
        int hidden = 0;
        for (QTreeWidgetItem* item : items)
            hidden += item->isHidden() ? 1 : 0;
        QVERIFY(hidden > 0);
        QVERIFY(!window.Browser()->extraSelections().isEmpty());

        // Enter goes through the sections in the order of the guide, whatever order the search
        // returns, so the expected indexes are sorted: 9, 4, 7 would be visited as 4, 7, 9.
        std::vector<int> inOrder = expected;
        std::sort(inOrder.begin(), inOrder.end());
        QTest::keyClick(window.SearchField(), Qt::Key_Return);
        QCOMPARE(window.CurrentSection(), inOrder[0]);
        // The first word of the search is what gets selected. The comparison is in lower case
        // because the text may begin a sentence or title with it.
        QCOMPARE(window.Browser()->textCursor().selectedText().toLower(), QString("valet"));
        QTest::keyClick(window.SearchField(), Qt::Key_Return);
        // The second Enter goes on to the next section found, not to another hit within the same
        // one.
        QCOMPARE(window.CurrentSection(), inOrder[1]);

        window.SearchField()->clear();
        QTest::keyClicks(window.SearchField(), "xyzzy");
        QCOMPARE(window.SearchResult()->text(), QString(CHelpWindow::kNotFound));
        QVERIFY(window.Found().empty());
        window.SearchField()->clear();
        // These are the items collected before the search, so the filter has to hide and show them
        // and must not rebuild the tree.
        for (QTreeWidgetItem* item : items)
            QVERIFY(!item->isHidden());
        QVERIFY(window.Browser()->extraSelections().isEmpty());
    }

    // A link brings its section to the top of the text, also once the pictures were fitted to a
    // new width (the whole text is laid out again, not only its first part).
    void linksLeadToTheirSection() {
        CHelpWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resized only after it is shown, so that the pictures have to be fitted a second time;
        // the wait lets the pending events do that before the link is followed.
        window.resize(720, 640);
        QTest::qWait(50);
        // The signal is emitted directly, which runs what a click on a link would run without
        // having to find one on the screen.
        emit window.Browser()->anchorClicked(QUrl("#troubleshooting"));
        QCOMPARE(window.CurrentSection(), window.Guide().FindAnchor("troubleshooting"));
        // The point lies just inside the upper left corner of the visible text, so the block found
        // there is the one at the top. It is tried repeatedly because the scroll position may
        // still move after the call.
        QTRY_COMPARE(window.Browser()->cursorForPosition(QPoint(20, 10)).block().text(),
                     QString("Troubleshooting"));
        const QTextDocument* document = window.Browser()->document();
        // The last block is used to look at the far end of the layout: it has to end within the
        // document's height and begin below the current scroll position.
        const QRectF last = document->documentLayout()->blockBoundingRect(document->lastBlock());
        QVERIFY(last.bottom() <= document->size().height());
        QVERIFY(last.top() > window.Browser()->verticalScrollBar()->value());
        // A link may also name the guide's full address; the part after the # decides the section.
        emit window.Browser()->anchorClicked(QUrl("qrc:/guide/user-guide.md#monitor-mode"));
        QCOMPARE(window.CurrentSection(), window.Guide().FindAnchor("monitor-mode"));
        // A name that leads nowhere goes to the start.
        QVERIFY(!window.ShowAnchor("no-such-section"));
        QCOMPARE(window.CurrentSection(), 0);
    }

    // Without the help library the command is greyed and says why; an unreadable guide says
    // so in the window.
    void withoutTheGuideTheUserIsTold() {
        QTemporaryDir folder;
        // OrvelHelp.rcc, which initTestCase registers, is left out of the copies. Its absence from
        // this folder is what has to grey the command, while the other three libraries let the
        // program start.
        for (const char* name : {"OrvelResLO.rcc", "OrvelResHIForms.rcc", "OrvelResLOForms.rcc"})
            QVERIFY(QFile::copy(QStringLiteral(ORVEL_BUILD_BIN_DIR "/") + name,
                                folder.filePath(name)));
        ShellFixture shell(false, "MBQ", messages, &ProgramScreens());
        // Must be set before Start, which is when the program looks for its libraries.
        shell.SetupFor().resourceFolder = folder.path();
        ModalDriver offline;
        offline.Then([](QWidget* dialog) {
            ClickControl(dialog, 2111);
            auto* list = dialog->findChild<QComboBox*>("c2101");
            list->setCurrentIndex(list->findText("Model 05"));
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand to make the dialog take the model.
            emit list->activated(list->currentIndex());
        });
        shell.Start();
        QVERIFY(shell.Started());
        QAction* help = shell.Frame().Action(ID_HELP_FINDER);
        QVERIFY(!help->isEnabled());
        QCOMPARE(help->toolTip(), QString(kReasonNoHelp));

        // No such file was put into the folder. Only the fixed beginning of the message is
        // compared, as the reason after it can vary.
        CHelpWindow missing(folder.filePath("user-guide.md"));
        QVERIFY(!missing.IsLoaded());
        QVERIFY(missing.Browser()->toPlainText().startsWith("The user guide could not be read: "));
        QCOMPARE(missing.Contents()->topLevelItemCount(), 0);
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_guide_test screenshots
    void screenshots() {
        if (PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        {
            // A search under way: the contents keep the sections found, the words are marked.
            CHelpWindow window;
            window.ShowAnchor("owner-programming");
            // Setting the text emits the same change signal as typing, so the search has already
            // run when Found is read on the next line.
            window.SearchField()->setText("valet code");
            QVERIFY(!window.Found().empty());
            QVERIFY(SaveWindowPicture(&window, "shell-help.png"));
        }
        {
            ShellFixture shell(true, "MBQ", messages, &ProgramScreens());
            QVERIFY(Start(shell));
            // The result is carried out of the lambda and checked after the command, since a
            // QVERIFY in the lambda would leave only the lambda. It stays false if the dialog
            // never appears.
            bool saved = false;
            ModalDriver driver;
            driver.Then([&](QWidget* modal) {
                // The build time is the program file's, which every build changes; the picture
                // changes only when the dialog does.
                modal->findChild<QLabel*>("c2129")->setText("12:00:00");
                modal->findChild<QLabel*>("c2130")->setText("January 01, 2026");
                saved = SaveDialogPicture(modal, "shell-system-information.png");
                ClickControl(modal, 1);
            });
            shell.Frame().RunCommand(ID_CONTROL_UNIT_INFO);
            QVERIFY(driver.Done());
            QVERIFY(saved);
        }
        {
            // The backup that start-up wrote, offered for restoring.
            ShellFixture shell(true, "MBQ", messages, &ProgramScreens());
            // Has to come before Start, because start-up writes the backup that this block shows.
            shell.KeepBackupsIn(shell.Folder() + "/backups");
            QVERIFY(Start(shell));
            bool saved = false;
            ModalDriver driver;
            driver.Then([&](QWidget* modal) {
                auto* dialog = qobject_cast<CRestoreBackupDlg*>(modal);
                QVERIFY(dialog != nullptr);
                // The folder belongs to this shell alone and it was started once, so there is
                // exactly one backup, and row 0 below is that one.
                QCOMPARE(dialog->List()->rowCount(), 1);
                // The time and the test's folder change with every run; the picture shows
                // them as a user's would be.
                dialog->List()->item(0, 0)->setText("2026-12-16 13:41:24");
                modal->findChild<QLabel*>("backupFolder")
                    ->setText("Folder: /home/installer/.local/share/orvel/backups/MBQ-MBQ00005A0AA");
                saved = SaveDialogPicture(modal, "shell-restore-backup.png");
                // Cancelled, so the edited row is never used to restore anything.
                ClickControl(modal, CRestoreBackupDlg::kIdCancel);
            });
            QVERIFY(shell.Frame().IsEnabled(ID_FILE_RESTORE_BACKUP));
            shell.Frame().RunCommand(ID_FILE_RESTORE_BACKUP);
            QVERIFY(driver.Done());
            QVERIFY(saved);
        }
        {
            ShellFixture shell(true, "KBQ", messages, &ProgramScreens());
            QVERIFY(Start(shell));
            // The alarms are raised before the dialog is opened, so that the history has entries
            // to show in the picture.
            Sim(shell, "alarm 4");
            Sim(shell, "alarm 6");
            Sim(shell, "alarm 2");
            bool saved = false;
            ModalDriver driver;
            driver.Then([&](QWidget* modal) {
                saved = SaveDialogPicture(modal, "monitor-alarm-history.png");
                ClickControl(modal, 1);
            });
            shell.Frame().RunCommand(ID_ALARM_HISTORY);
            QVERIFY(driver.Done());
            QVERIFY(saved);
        }
        {
            ShellFixture shell(true, "KHQ", messages, &ProgramScreens(), "starter,pager");
            QVERIFY(Start(shell));
            Sim(shell, "state armed");
            shell.Frame().RunCommand(ID_MONITOR_MODE);
            CChildFrame* child = shell.Frame().SlotFrame(CMainFrame::SLOT_MONITOR);
            QVERIFY(child != nullptr);
            auto* view = qobject_cast<CMonitorView*>(child->View());
            QVERIFY(view != nullptr);
            // The lamp comes on only once the view has taken in the armed state from the bus, so
            // the picture waits for it, for at most 5 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(view->Control<CLampLabel>(1706)->IsOn(), 5000);
            QVERIFY(SaveWindowPicture(&shell.Frame(), "monitor-armed.png"));
            // The view is told of the closing while the shell still exists; the shell goes at the
            // end of this block.
            view->OnApplicationClosing();
        }
        // One picture: the unit, its modules as a comma-separated list or empty for none, the
        // command that opens the screen, and the file to write.
        struct Screen {
            const char* key;
            const char* modules;
            int command;
            std::vector<const char*> sim;  // what the vehicle does before the picture
            const char* picture;
        };
        const Screen screens[] = {
            {"KSQ", "", ID_INPUTS_OUTPUTS, {"input ignition on", "input door on"},
             "monitor-inputs-varro.png"},
            {"SHQ", "", ID_INPUTS_OUTPUTS,
             {"input ignition on", "input hood on", "input door on", "input tach 42"},
             "monitor-inputs-ostra.png"},
            {"R7K", "", ID_INPUTS_OUTPUTS, {"input ignition on", "input trunk on"},
             "monitor-inputs-tessel.png"},
            {"KSQ", "", ID_INSTALLER_PROGRAMMING, {}, "programming-installer-varro.png"},
            {"SHQ", "", ID_INSTALLER_PROGRAMMING, {}, "programming-installer-ostra.png"},
            {"MFQ", "", ID_INSTALLER_PROGRAMMING, {}, "programming-installer-pellin.png"},
            {"R7K", "", ID_INSTALLER_PROGRAMMING, {}, "programming-installer-tessel.png"},
            {"KSQ", "", ID_USER_PROGRAMMING, {}, "programming-user-varro.png"},
            {"SHQ", "", ID_USER_PROGRAMMING, {}, "programming-user-ostra.png"},
            {"SNQ", "", ID_USER_PROGRAMMING, {}, "programming-user-brennet.png"},
            {"R7K", "", ID_USER_PROGRAMMING, {}, "programming-user-tessel.png"},
            {"KMQ", "voice,siren", ID_VOICE, {}, "modules-voice.png"},
        };
        // Every row gets a fresh shell and bus, so the ignition and door switched on for the first
        // KSQ picture do not show in the KSQ programming pictures further down.
        for (const Screen& screen : screens) {
            ShellFixture shell(true, screen.key, messages, &ProgramScreens(), screen.modules);
            QVERIFY2(Start(shell), screen.picture);
            for (const char* command : screen.sim)
                QCOMPARE(Sim(shell, command), std::string("ok\n"));
            // OpenScreen is used here because its result tells whether the screen opened, and a
            // failure then names the picture concerned.
            QVERIFY2(shell.Frame().OpenScreen(screen.command), screen.picture);
            // The screens that poll show the vehicle after a few of their periods.
            QTest::qWait(600);
            QVERIFY(SaveWindowPicture(&shell.Frame(), screen.picture));
        }
        // The list was last emptied before this test, so this covers all the blocks above: none of
        // the pictures may have been taken with a message raised on the way.
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so the generated
// GuideTest.moc has to be included after it.
ORVEL_GUI_TEST_MAIN(GuideTest)
#include "GuideTest.moc"
