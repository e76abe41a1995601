#pragma once
// A running program for tests: the shell's start-up against the simulated bus inside the test
// process, in virtual time, with scripted message boxes and private folders.

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <memory>

#include "Control.h"
#include "FactoryImage.h"
#include "GuiTesting.h"
#include "InProcessPort.h"
#include "OrvelGuiApp.h"

namespace orvel::testing {

// Writes the factory-defaults archive of a system into <folder>/Factory Defaults/.
inline void WriteFactoryArchive(const QString& folder, const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    QDir(folder).mkpath("Factory Defaults");
    const std::vector<uint16_t> image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
    std::ofstream out(
        (folder + "/Factory Defaults/" + QString::fromStdString(entry->defaultsFile)).toStdString(),
        std::ios::binary);
    const std::string header = "Lorvan Orvel PRO";
    out.put(static_cast<char>(header.size())) << header;
    out.put(static_cast<char>(key.size())) << key;
    for (uint16_t word : image) {
        out.put(static_cast<char>(word & 0xFF));
        out.put(static_cast<char>(word >> 8));
    }
}

// Chooses a file in the program's file dialog (open or save) and accepts it.
inline ModalDriver::Step ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        // Typed into the name box, as a user would; the file list may still be filling.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    };
}

class ShellFixture {
public:
    // online: a unit of the system `key` on COM1, with the add-on modules of `modules`
    // ("voice,siren", as orvel-sim --modules); otherwise no driver at all.
    ShellFixture(bool online, const std::string& key, ScriptedMessages& messages,
                 const ScreenRegistry* registry = nullptr, const std::string& modules = "")
        : m_messages(messages), m_key(key) {
        if (online) {
            sim::SimConfig config;
            std::string error;
            const CSystemEntry* entry = SystemTable().Lookup(key);
            config.ecuType = entry->ecuType;
            config.image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
            config.serial = sim::FactorySerial(*entry, sim::RowIndexOf(*entry));
            if (!modules.empty() && !sim::ParseModules(modules, config, error))
                qFatal("ShellFixture: %s", error.c_str());
            m_bus = std::make_unique<sim::InProcessBus>(config, m_clock);
        }
        COrvelGuiApp::Setup setup;
        setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
        setup.dataFolder = m_folder.path().toStdString();
        setup.userFolder = UserFolder().toStdString();
        setup.lockFolder = m_folder.path().toStdString();
        setup.clock = &m_clock;
        setup.messages = &m_messages;
        setup.registry = registry;
        setup.screenDpi = [] { return 96; };
        if (m_bus) {
            setup.opener = m_bus->Opener();
            setup.probe = sim::InProcessBus::Probe();
        } else {
            setup.opener = [](std::error_code& error) -> std::unique_ptr<PortDevice> {
                error = std::make_error_code(std::errc::no_such_file_or_directory);
                return nullptr;
            };
            setup.probe = [](const std::string&) { return false; };
        }
        m_setup = setup;
        // While a dialog waits for the bus, virtual time moves on.
        QObject::connect(&m_pump, &QTimer::timeout, [this] { m_clock.Advance(25); });
        m_pump.start(2);
    }

    // Backups of the unit go to this folder (none are kept unless a folder is named).
    void KeepBackupsIn(const QString& folder) { m_setup.backupFolder = folder.toStdString(); }

    COrvelGuiApp& Start() {
        m_app = std::make_unique<COrvelGuiApp>(m_setup);
        SetProgress(&m_app->ProgressDialogs());
        m_started = m_app->InitInstance();
        return *m_app;
    }
    // Without a unit: "Work Offline" in the connection dialog and this fixture's system, whose
    // factory-defaults archive is put in place first.
    COrvelGuiApp& StartOffline() {
        WriteFactoryArchive(Folder(), m_key);
        const QString name = QString::fromStdString(SystemTable().Lookup(m_key)->displayName);
        ModalDriver driver;
        driver.Then([name](QWidget* modal) {
            ClickControl(modal, 2111);
            auto* list = modal->findChild<QComboBox*>("c2101");
            list->setCurrentIndex(list->findText(name));
            emit list->activated(list->currentIndex());
        });
        return Start();
    }
    ~ShellFixture() {
        m_pump.stop();
        m_app.reset();
        SetProgress(nullptr);
    }

    bool Started() const { return m_started; }
    COrvelGuiApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    sim::InProcessBus* Bus() { return m_bus.get(); }
    VirtualClock& Clock() { return m_clock; }
    QString Folder() const { return m_folder.path(); }
    // Where what the user saves goes (made by the program when it saves).
    QString UserFolder() const { return m_folder.path() + "/user"; }
    COrvelGuiApp::Setup& SetupFor() { return m_setup; }

private:
    ScriptedMessages& m_messages;
    std::string m_key;
    VirtualClock m_clock;
    QTemporaryDir m_folder;
    std::unique_ptr<sim::InProcessBus> m_bus;
    COrvelGuiApp::Setup m_setup;
    std::unique_ptr<COrvelGuiApp> m_app;
    QTimer m_pump;
    bool m_started = false;
};

}  // namespace orvel::testing
