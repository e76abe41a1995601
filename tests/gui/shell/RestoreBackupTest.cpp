// File > Restore Backup... in the running program on the simulated bus (in process, virtual
// time): the unit's backups newest first with what each differs in from the unit now, and the
// chosen one loaded into the unit as "Open" loads an archive.

#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "MainFrame.h"
#include "RestoreBackupDialog.h"
#include "ShellFixture.h"
#include "SimBus.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Model 05 (type 24): UserOption9 is word 53 mask 0x4000, InstOption24 word 63 mask 0x0040.
constexpr int kUserWord = 53;
constexpr uint16_t kUserMask = 0x4000;
constexpr int kInstallerWord = 63;
constexpr uint16_t kInstallerMask = 0x0040;

// One word of the unit changed as a programming screen changes it.
bool Program(CEEPROMDoc& doc, int word, uint16_t mask) {
    CEEPROMDoc::ProgrammingAction action(doc);
    const bool written =
        doc.m_pEEPROM->SetWord(word, static_cast<uint16_t>(doc.m_pEEPROM->Word(word) ^ mask));
    return action.Finish() && written;
}

// A unit with two backups: as it came (after the upload), and with UserOption9 changed (taken
// before InstOption24 was changed too).
class Workshop {
public:
    explicit Workshop(ScriptedMessages& messages) : shell(true, "MBQ", messages) {
        shell.SetupFor().backupFolder = (shell.Folder() + "/backups").toStdString();
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        if (!shell.Started())
            return;
        CEEPROMDoc& doc = *shell.App().m_pEEPROMDoc;
        factory = doc.m_pEEPROM->UnitImage();
        ready = !doc.LastBackupPath().empty() && Program(doc, kUserWord, kUserMask) &&
                Program(doc, kInstallerWord, kInstallerMask);
    }
    std::vector<uint16_t> Unit() {
        return shell.Bus()->With(
            [](sim::SimBus& bus) { return bus.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
    }

    ShellFixture shell;
    std::vector<uint16_t> factory;
    bool ready = false;
};

}  // namespace

class RestoreBackupTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void listsNewestFirstAndLoadsTheChosenOneLikeOpen() {
        Workshop workshop(messages);
        QVERIFY(workshop.ready);
        CMainFrame& frame = workshop.shell.Frame();
        COrvelGuiApp& app = workshop.shell.App();
        const std::vector<uint16_t> changed = workshop.Unit();
        QVERIFY(changed[kUserWord] != workshop.factory[kUserWord]);
        QVERIFY(changed[kInstallerWord] != workshop.factory[kInstallerWord]);

        // What the dialog lists (its rows' texts and files); the oldest is chosen.
        QString caption;
        QStringList differences, paths;
        bool restoreEnabledAtFirst = false;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<CRestoreBackupDlg*>(modal);
            if (dialog == nullptr) {
                modal->close();
                return;
            }
            caption = dialog->windowTitle();
            restoreEnabledAtFirst = dialog->RestoreButton()->isEnabled();
            QTableWidget* list = dialog->List();
            for (int row = 0; row < list->rowCount(); ++row) {
                differences << list->item(row, 1)->text();
                paths << list->item(row, 1)->toolTip().section('\n', 0, 0);
            }
            list->selectRow(list->rowCount() - 1);
            QTest::mouseClick(dialog->RestoreButton(), Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
        frame.RunCommand(ID_FILE_RESTORE_BACKUP);
        QVERIFY(driver.Done());
        QCOMPARE(caption, QString(CRestoreBackupDlg::kCaption));
        QCOMPARE(paths.size(), 2);
        // Newest first (the names carry the time to the millisecond).
        QVERIFY2(QFileInfo(paths[0]).fileName() > QFileInfo(paths[1]).fileName(),
                 qPrintable(paths.join(" / ")));
        QVERIFY2(differences[0].contains("InstOption24") && !differences[0].contains("UserOption9"),
                 qPrintable(differences[0]));
        QVERIFY2(differences[1].contains("InstOption24") && differences[1].contains("UserOption9"),
                 qPrintable(differences[1]));
        QVERIFY(restoreEnabledAtFirst);  // the newest is chosen at first
        const QString chosen = paths[1];

        // Loaded like an opened archive: into the unit, and the file's name in the captions.
        const std::vector<uint16_t> unit = workshop.Unit();
        QCOMPARE(unit[kUserWord] & kUserMask, workshop.factory[kUserWord] & kUserMask);
        QCOMPARE(unit[kInstallerWord] & kInstallerMask,
                 workshop.factory[kInstallerWord] & kInstallerMask);
        QCOMPARE(app.m_pEEPROMDoc->m_pEEPROM->Word(kInstallerWord), unit[kInstallerWord]);
        QVERIFY(app.m_pEEPROMDoc->m_bArchiveLoaded);
        QCOMPARE(QString::fromStdString(app.m_strArchiveTitle),
                 QString::fromStdString(std::filesystem::path(chosen.toStdString()).filename()));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void cancelChangesNothing() {
        Workshop workshop(messages);
        QVERIFY(workshop.ready);
        const std::vector<uint16_t> before = workshop.Unit();
        ModalDriver driver;
        driver.Then([](QWidget* modal) { ClickControl(modal, CRestoreBackupDlg::kIdCancel); });
        workshop.shell.Frame().RunCommand(ID_FILE_RESTORE_BACKUP);
        QVERIFY(driver.Done());
        QCOMPARE(workshop.Unit(), before);
        QVERIFY(!workshop.shell.App().m_pEEPROMDoc->m_bArchiveLoaded);
    }
};

ORVEL_GUI_TEST_MAIN(RestoreBackupTest)
#include "RestoreBackupTest.moc"
