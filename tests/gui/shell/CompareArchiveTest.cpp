// File > Compare with Archive...: the table of differences between the unit and an archive,
// loading the archive from it, archives it refuses, and when the command may be used.

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>

#include "Archive.h"
#include "CompareArchiveDialog.h"
#include "FeatureCatalog.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

std::vector<uint16_t> ImageOf(COrvelGuiApp& app) {
    CBaseEEPROMClass& memory = *app.m_pEEPROMDoc->m_pEEPROM;
    const uint16_t* words = memory.GetWordPtr(0, false);
    return std::vector<uint16_t>(words, words + memory.GetWordCount());
}

QString WriteArchive(const QString& path, const std::string& code,
                     const std::vector<uint16_t>& words) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    WriteArchiveSection(out, CEEPROMDoc::kArchiveHeader, code, words.data(),
                        static_cast<int>(words.size()));
    return path;
}

// Flips a flag of the catalog in an image.
void Toggle(const FeatureCatalog& catalog, std::vector<uint16_t>& image, const char* name) {
    const Feature* feature = catalog.Find(name);
    QVERIFY2(feature != nullptr, name);
    uint16_t& word = image[static_cast<size_t>(feature->word)];
    word = catalog.Encode(*feature, word, catalog.Decode(*feature, image).number == 0 ? 1 : 0);
}

struct ShownTable {
    QStringList names;
    QStringList unit;
    QStringList archive;
    QStringList kept;  // rows shown as kept by a load
    QString summary;
    bool loadEnabled = false;
};

ShownTable Read(CCompareArchiveDlg* dialog) {
    ShownTable shown;
    QTableWidget* table = dialog->Table();
    for (int i = 0; i < table->rowCount(); ++i) {
        shown.names << table->item(i, 0)->text();
        shown.unit << table->item(i, 1)->text();
        shown.archive << table->item(i, 2)->text();
        if (table->item(i, 0)->toolTip() == CCompareArchiveDlg::kKeptTip)
            shown.kept << table->item(i, 0)->text();
    }
    shown.summary = dialog->Summary()->text();
    shown.loadEnabled = dialog->LoadButton()->isEnabled();
    return shown;
}

// Reads the dialog, then presses one of its buttons with the mouse.
ModalDriver::Step ReadAndPress(ShownTable& shown, bool load) {
    return [&shown, load](QWidget* modal) {
        auto* dialog = qobject_cast<CCompareArchiveDlg*>(modal);
        QVERIFY(dialog != nullptr);
        shown = Read(dialog);
        QTest::mouseClick(load ? dialog->LoadButton() : dialog->CloseButton(), Qt::LeftButton);
    };
}

}  // namespace

class CompareArchiveTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    std::unique_ptr<ShellFixture> StartOffline(const std::string& key) {
        auto shell = std::make_unique<ShellFixture>(false, key, messages);
        shell->StartOffline();
        return shell;
    }

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    // On the simulated bus: the table lists exactly what differs; its button loads the archive
    // into the unit as File > Open does, after which only what a load keeps still differs.
    void listsTheDifferencesAndLoadsTheArchive() {
        ShellFixture shell(true, "MBQ", messages);
        ModalDriver start;
        start.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        COrvelGuiApp& app = shell.App();
        const std::optional<FeatureCatalog> catalog =
            FeatureCatalog::ForType(app.m_pEEPROMDoc->GetEcuType());
        QVERIFY(catalog.has_value());

        std::vector<uint16_t> archive = ImageOf(app);
        Toggle(*catalog, archive, "UserOption1");
        Toggle(*catalog, archive, "InstOption3");
        archive[13] ^= 0x0001;  // the serial number's last character: a load keeps it
        archive = catalog->WithChecksums(archive);  // as a unit's saved archive holds them
        const QString path = WriteArchive(shell.Folder() + "/fleet.orx", "MBQ", archive);
        messages.TakeShown();
        ShownTable shown;
        {
            ModalDriver driver;
            driver.Then(ChooseFile(path)).Then(ReadAndPress(shown, true));
            frame.RunCommand(ID_FILE_COMPARE);
            QVERIFY(driver.Done());
        }
        // The two features, the checksum of their block, and the serial number, which a load
        // leaves as the unit has it.
        const QStringList expected = {"SerialNumber", "ChecksumWord", "UserOption1", "InstOption3"};
        QVERIFY2(shown.names == expected, qPrintable(shown.names.join(", ")));
        QCOMPARE(shown.kept, QStringList{"SerialNumber"});
        QVERIFY(shown.loadEnabled);
        QCOMPARE(shown.summary, QString("4 differences; loading the archive changes 3 of them."));
        for (int i = 0; i < shown.names.size(); ++i)
            QVERIFY2(shown.unit[i] != shown.archive[i], qPrintable(shown.names[i]));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});

        // Loaded as File > Open loads: the feature block into the image and the unit.
        const std::vector<uint16_t> image = ImageOf(app);
        const Feature* user = catalog->Find("UserOption1");
        const Feature* installer = catalog->Find("InstOption3");
        for (const Feature* feature : {user, installer}) {
            QCOMPARE(catalog->Decode(*feature, image).number,
                     catalog->Decode(*feature, archive).number);
            const uint16_t inUnit = shell.Bus()->With([&](sim::SimBus& bus) {
                return bus.MemoryOf(0xC0)->Word(static_cast<size_t>(feature->word));
            });
            QCOMPARE(inUnit, image[static_cast<size_t>(feature->word)]);
        }
        QCOMPARE(QString::fromStdString(app.m_strArchiveTitle), QString("fleet.orx"));
        QVERIFY(frame.IsEnabled(ID_PROGRAM_ALARM));

        // Compared again, only the serial number differs, and the date that the load stamped;
        // closing loads nothing.
        {
            ModalDriver driver;
            driver.Then(ChooseFile(path)).Then(ReadAndPress(shown, false));
            frame.RunCommand(ID_FILE_COMPARE);
            QVERIFY(driver.Done());
        }
        const QStringList afterLoad = {"ProgrammingDate", "SerialNumber"};
        QVERIFY2(shown.names == afterLoad, qPrintable(shown.names.join(", ")));
        QCOMPARE(ImageOf(app), image);
    }

    void refusesWhatItCannotCompare_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("another family")
            << "KHQ"
            << "other.orx is an archive of Model 06 (KHQ), ECU type 2, but this control unit is "
               "Model 05 (MBQ), ECU type 24.\nOnly an archive of the same family can be compared "
               "with it.";
        QTest::newRow("no archive") << ""
                                    << "other.orx could not be read as a configuration archive.";
    }
    void refusesWhatItCannotCompare() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        auto shell = StartOffline("MBQ");
        QVERIFY(shell->Started());
        const QString path = shell->Folder() + "/other.orx";
        if (code.isEmpty()) {
            std::ofstream(path.toStdString()) << "not an archive\n";
        } else {
            const CSystemEntry* entry = SystemTable().Lookup(code.toStdString());
            WriteArchive(path, entry->key, sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry)));
        }
        const std::vector<uint16_t> before = ImageOf(shell->App());
        messages.TakeShown();
        ModalDriver driver;
        driver.Then(ChooseFile(path));
        shell->Frame().RunCommand(ID_FILE_COMPARE);
        QVERIFY(driver.Done());
        const auto shown = messages.TakeShown();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(QString::fromStdString(shown[0].text).startsWith(message), shown[0].text.c_str());
        QVERIFY(shown[0].icon == MbIcon::Exclamation);
        QCOMPARE(driver.Handled(), 1);  // the file dialog, no comparison
        QCOMPARE(ImageOf(shell->App()), before);
        QVERIFY(shell->App().m_strArchiveTitle.empty());
    }

    // An archive of another system of the same family compares, but its load button is off:
    // File > Open would refuse it.
    void anotherSystemOfTheFamilyDoesNotLoad() {
        auto shell = StartOffline("KMQ");
        QVERIFY(shell->Started());
        const CSystemEntry* other = SystemTable().Lookup("KNQ");
        QCOMPARE(other->ecuType, SystemTable().Lookup("KMQ")->ecuType);
        const QString path = WriteArchive(shell->Folder() + "/model15.orx", "KNQ",
                                          sim::BuildFactoryImage(*other, sim::RowIndexOf(*other)));
        messages.TakeShown();
        ShownTable shown;
        bool openAfterLoadClick = false;
        ModalDriver driver;
        driver.Then(ChooseFile(path)).Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<CCompareArchiveDlg*>(modal);
            QVERIFY(dialog != nullptr);
            shown = Read(dialog);
            QTest::mouseClick(dialog->LoadButton(), Qt::LeftButton);
            openAfterLoadClick = dialog->isVisible();
            QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        });
        shell->Frame().RunCommand(ID_FILE_COMPARE);
        QVERIFY(driver.Done());
        QVERIFY(!shown.loadEnabled);
        QVERIFY(openAfterLoadClick);
        QVERIFY(shown.names.contains("SerialNumber"));
        QVERIFY(shown.summary.endsWith("differences."));
        QVERIFY(shell->App().m_strArchiveTitle.empty());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // The command is there exactly when File > Open is, with the same reason when it is not.
    void enabledWhenOpenIs() {
        auto shell = StartOffline("MBQ");
        CMainFrame& frame = shell->Frame();
        QAction* compare = frame.Action(ID_FILE_COMPARE);
        QVERIFY(compare != nullptr);
        const auto same = [&] {
            QCOMPARE(compare->isEnabled(), frame.Action(ID_FILE_OPEN)->isEnabled());
            QCOMPARE(frame.DisabledReason(ID_FILE_COMPARE), frame.DisabledReason(ID_FILE_OPEN));
        };
        QVERIFY(compare->isEnabled());
        same();
        frame.SetArmedLock(true);
        same();
        frame.SetArmedLock(false);
        // Without the unit's memory neither can be used.
        shell->App().m_pEEPROMDoc->m_pEEPROM.reset();
        frame.UpdateCommands();
        QVERIFY(!compare->isEnabled());
        same();
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_compare_test screenshots
    void screenshots() {
        const QString folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        auto shell = StartOffline("MBQ");
        const std::optional<FeatureCatalog> catalog = FeatureCatalog::ForType(24);
        std::vector<uint16_t> archive = ImageOf(shell->App());
        Toggle(*catalog, archive, "UserOption1");
        Toggle(*catalog, archive, "InstOption3");
        const Feature* value = catalog->Find("InstValue10");
        archive[static_cast<size_t>(value->word)] =
            catalog->Encode(*value, archive[static_cast<size_t>(value->word)], 25);
        archive[61] ^= 0x0100;  // a siren tone, which a load keeps
        archive = catalog->WithChecksums(archive);
        const QString path = WriteArchive(shell->Folder() + "/fleet.orx", "MBQ", archive);
        bool saved = false;
        ModalDriver driver;
        driver.Then(ChooseFile(path)).Then([&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            saved = GrabWithCaption(modal).save(folder + "/shell-compare-archive.png");
            static_cast<QDialog*>(modal)->reject();
        });
        shell->Frame().RunCommand(ID_FILE_COMPARE);
        QVERIFY(driver.Done());
        QVERIFY(saved);
    }
};

ORVEL_GUI_TEST_MAIN(CompareArchiveTest)
#include "CompareArchiveTest.moc"
