/*
 * Runs the driver's registration and its command line against a temporary root folder. Registering
 * means a systemd unit, its enabling link and two registry-like key folders. A RecordingControl
 * takes the place of the service manager and keeps the commands in order, so the tests check the
 * resulting files, the calls and the log together. Being registered and being started are separate
 * results: an installation can succeed although the service did not start. The command-line tests
 * build on this, from splitting the arguments to the exit status of the silent installation.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DriverNames.h"
#include "DriverSetup.h"
#include "InstallCommandLine.h"
#include "SetupTesting.h"

namespace orvel::setup {
namespace {

using testing::kEventLogKeyFolder;
using testing::kServiceKeyFolder;
using testing::kUnit;
using testing::kWantsLink;
using testing::RecordingControl;
using testing::Root;

// Each test gets its own root, control and log. `setup` is built from the other three and
// therefore has to be declared after them.
struct Rig {
    Root root;
    RecordingControl control;
    RecordingLog log;
    CDriverSetup setup{root.path, control, log};

    std::string EventLogValues() const {
        return root.Read(std::string(kEventLogKeyFolder) + "/.values");
    }
    // Covers the unit and both keys. The enabling link is not included, so tests that care about
    // it check it separately.
    bool NothingRegistered() const {
        return !root.Exists(kUnit) && !root.Exists(kEventLogKeyFolder) &&
               !root.Exists(kServiceKeyFolder);
    }
};

TEST(DriverSetupTest, InstallWritesTheUnitAndBothKeysThenStarts) {
    Rig rig;
    const SetupOutcome outcome = rig.setup.InstallDriver("/usr/sbin");
    EXPECT_TRUE(outcome.ok);
    // The control does not run services unless a test sets `running`, so this first installation
    // succeeds but ends with one problem about the start.
    EXPECT_FALSE(outcome.started);
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_NE(outcome.problems[0].find("could not be started"), std::string::npos);

    const std::string unit = rig.root.Read(kUnit);
    // The line breaks on both sides make the search match a whole line of the unit, not a part of
    // a longer one.
    EXPECT_NE(unit.find("\nDescription=Lrv Tamsen Orvel Driver\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=/usr/sbin/lorvand --foreground --config "
                        "/etc/orvel/orvel.conf\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nSyslogIdentifier=Lrv\n"), std::string::npos) << unit;
    EXPECT_EQ(unit.find('@'), std::string::npos) << "every template word is filled in";
    EXPECT_TRUE(rig.root.Exists(kWantsLink)) << "enabled: starts with the machine";
    EXPECT_EQ(rig.EventLogValues(),
              "EventMessageFile=REG_EXPAND_SZ:/usr/sbin/lorvand\nTypesSupported=REG_DWORD:7\n");
    EXPECT_TRUE(std::filesystem::is_directory(rig.root / kServiceKeyFolder));
    EXPECT_TRUE(rig.setup.Registered());

    rig.control.running = true;
    rig.control.calls.clear();
    // Removes the unit from the first installation. Otherwise the second call would be refused
    // because the service is already registered.
    std::filesystem::remove_all(rig.root / "etc");
    const SetupOutcome live = rig.setup.InstallDriver("/usr/sbin");
    EXPECT_TRUE(live.ok && live.started && live.problems.empty());
    // The order matters: systemd has to reload its units before it knows the new one, and only
    // then can it be enabled and started. With --no-block the start is queued and not waited for.
    EXPECT_EQ(rig.control.calls, (std::vector<std::string>{"daemon-reload", "enable Lrv.service",
                                                           "start --no-block Lrv.service"}));
    EXPECT_EQ(rig.log.lines.back(),
              "The service Lrv is registered for /usr/sbin/lorvand and started.");
}

TEST(DriverSetupTest, InstallOverAnExistingServiceChangesNothing) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/opt/first").ok);
    // With the key deleted beforehand, finding it afterwards would show that the refused
    // installation had still written something.
    std::filesystem::remove_all(rig.root / kEventLogKeyFolder);
    const SetupOutcome outcome = rig.setup.InstallDriver("/opt/second");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(rig.root.Read(kUnit).find("/opt/first/lorvand"), std::string::npos);
    EXPECT_FALSE(rig.root.Exists(kEventLogKeyFolder)) << "no key is written";
    EXPECT_NE(rig.log.lines.back().find("already registered"), std::string::npos);
}

TEST(DriverSetupTest, UninstallRemovesTheServiceButKeepsTheKeys) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
    rig.control.running = true;
    EXPECT_TRUE(rig.setup.UninstallDriver().ok);
    EXPECT_FALSE(rig.root.Exists(kUnit));
    EXPECT_FALSE(rig.root.Exists(kWantsLink));
    // The service is stopped and disabled while its unit is still known, and the reload comes last
    // so that systemd forgets the unit.
    EXPECT_EQ(rig.control.calls, (std::vector<std::string>{"stop --no-block Lrv.service",
                                                           "disable Lrv.service",
                                                           "daemon-reload"}));
    EXPECT_NE(rig.EventLogValues().find("/usr/sbin/lorvand"), std::string::npos);
    EXPECT_TRUE(rig.root.Exists(kServiceKeyFolder));

    rig.control.calls.clear();
    const SetupOutcome again = rig.setup.UninstallDriver();
    EXPECT_TRUE(again.ok && again.problems.empty()) << "nothing to remove is no failure";
    // When no unit is registered, the service manager is not called at all.
    EXPECT_TRUE(rig.control.calls.empty());
}

TEST(DriverSetupTest, RemoveRegistrationTakesServiceAndKeysAndIsHarmlessTwice) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
    // The second round finds nothing to remove and must still report success.
    for (int round = 0; round < 2; ++round) {
        const SetupOutcome outcome = rig.setup.RemoveRegistration();
        EXPECT_TRUE(outcome.ok) << round;
        EXPECT_TRUE(rig.NothingRegistered()) << round;
        EXPECT_FALSE(rig.root.Exists(kWantsLink)) << round;
    }
    // After an Uninstall the keys are what is left, and they go too.
    ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
    ASSERT_TRUE(rig.setup.UninstallDriver().ok);
    EXPECT_TRUE(rig.setup.RemoveRegistration().ok);
    EXPECT_TRUE(rig.NothingRegistered());
}

TEST(DriverSetupTest, RemoveRegistrationLeavesEverythingWhenTheServiceFolderCannotBeOpened) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
    std::filesystem::rename(rig.root / "etc/systemd/system", rig.root / "etc/systemd/saved");
    // A plain file now has the folder's name, so it cannot be opened as a folder. Whether the
    // service is registered stays unknown, and in that case the keys must stay as well.
    std::ofstream(rig.root / "etc/systemd/system") << "not a folder";
    const SetupOutcome outcome = rig.setup.RemoveRegistration();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(rig.root.Exists(kEventLogKeyFolder));
    EXPECT_TRUE(rig.root.Exists(kServiceKeyFolder));
    EXPECT_NE(rig.log.lines.back().find("not removed"), std::string::npos);
}

TEST(DriverSetupTest, AKeyWithSubkeysStaysAndTheOtherKeyIsStillDeleted) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
    // A folder inside the key's folder acts as a subkey. The key then keeps its values too, while
    // the unit and the other key are removed all the same. The result is a failure although most
    // of the work was done.
    std::filesystem::create_directories(rig.root / (std::string(kEventLogKeyFolder) + "/Sub"));
    const SetupOutcome outcome = rig.setup.RemoveRegistration();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(rig.root.Exists(kEventLogKeyFolder));
    EXPECT_NE(rig.EventLogValues().find("TypesSupported"), std::string::npos);
    EXPECT_FALSE(rig.root.Exists(kServiceKeyFolder));
    EXPECT_FALSE(rig.root.Exists(kUnit));
}

TEST(DriverSetupTest, AFailedKeyStepLeavesTheServiceRegisteredButNotStarted) {
    for (const char* blocked : {kEventLogKeyFolder, kServiceKeyFolder}) {
        Rig rig;
        rig.control.running = true;
        std::filesystem::create_directories(std::filesystem::path(rig.root / blocked).parent_path());
        // A plain file in the key's place makes creating the key fail. Its parent folder is
        // created first, since an output stream does not create folders.
        std::ofstream(rig.root / blocked) << "a file where the key goes";
        const SetupOutcome outcome = rig.setup.InstallDriver("/usr/sbin");
        EXPECT_FALSE(outcome.ok) << blocked;
        EXPECT_FALSE(outcome.started) << blocked;
        EXPECT_TRUE(rig.root.Exists(kUnit)) << blocked;
        // The last recorded call is the enabling one. The service therefore stays registered after
        // the failure, but the start is skipped even though the control would allow it.
        EXPECT_EQ(rig.control.calls.back(), "enable Lrv.service") << "never started";
        // rfind with position 0 matches only at the start of the text, so this is a test for the
        // prefix.
        EXPECT_EQ(rig.log.lines.back().rfind("error: ", 0), 0u) << rig.log.lines.back();
    }
}

TEST(DriverSetupTest, FoldersThatWouldNotMakeASoundUnitAreRefusedBeforeAnythingIsTouched) {
    // A line break in the folder would end the ExecStart line and turn the rest into a directive
    // of its own. The bytes C0 AF are an overlong form of '/', which UTF-8 forbids. The last three
    // rows hold characters that the check refuses by name.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/x\nExecStartPre=/bin/rm -rf /", "control character"},
        {"/opt/x\r", "control character"},
        {"/opt/\tx", "control character"},
        {"/opt/x\x7f", "control character"},
        {"/opt/\xff\xfe", "not UTF-8"},
        {"/opt/\xc0\xaf", "not UTF-8"},
        {"opt/x", "not an absolute path"},
        {"\"/opt/x\"", "does not accept \""},
        {"/opt/it's", "does not accept '"},
        {"/opt/back\\slash", "does not accept \\"},
    };
    for (const auto& [folder, reason] : cases) {
        Rig rig;
        ASSERT_TRUE(rig.setup.InstallDriver("/usr/sbin").ok);
        const std::string before = rig.root.Read(kUnit);
        // Reinstalling replaces an existing registration, so the folder has to be checked before
        // the old one is removed. The installation above gives each case something to lose.
        const SetupOutcome outcome = rig.setup.ReinstallDriver(folder);
        EXPECT_FALSE(outcome.ok) << folder;
        ASSERT_FALSE(outcome.problems.empty());
        EXPECT_NE(outcome.problems[0].find(reason), std::string::npos) << outcome.problems[0];
        EXPECT_EQ(rig.root.Read(kUnit), before) << "the earlier registration stays";
        EXPECT_EQ(rig.log.lines.back(), "error: " + outcome.problems[0]);
    }
    // No problem is reported for spaces and accented letters, so the check is not limited to plain
    // ASCII names.
    EXPECT_FALSE(CDriverSetup::FolderProblem("/opt/Orvel Pro/\u00e9t\u00e9"));
}

TEST(DriverSetupTest, TheGeneratedUnitPassesSystemdAnalyzeVerify) {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The last name contains characters with a meaning of their own in a unit file: % starts a
    // specifier, $ a variable, and a lone semicolon separates commands. They must reach systemd as
    // ordinary text.
    for (const std::string name : {"plain", "with space", "100% $HOME; (x)"}) {
        Rig rig;
        const std::string folder = rig.root / name;
        std::filesystem::create_directories(folder);
        // The verification also checks that the program named in ExecStart exists and can be
        // executed, so the folder needs a lorvand entry.
        std::filesystem::create_symlink(ORVEL_LORVAND, folder + "/lorvand");
        ASSERT_TRUE(rig.setup.InstallDriver(folder).ok);
        const std::string log = rig.root / "verify.log";
        const pid_t pid = orvel::testing::Spawn(
            {"/usr/bin/systemd-analyze", "verify", rig.root / kUnit}, {-1, log, log});
        EXPECT_EQ(orvel::testing::WaitExit(pid), 0)
            << name << ":\n"
            << orvel::testing::ReadFile(log) << rig.root.Read(kUnit);
    }
}

struct CommandCase {
    std::vector<std::string> args;
    bool silent;
    std::string folder;
    std::string root = "/";
};

TEST(InstallCommandLineTest, TheSwitchIsCaseBlindAndTheFolderStartsAtTheFourthCharacter) {
    // The arguments are joined with single spaces and the folder is whatever follows the first
    // three characters. "-i /usr/sbin" gives "/usr/sbin", "-i/usr/sbin" loses its slash, and
    // "-install /x" gives "stall /x". A leading --root is taken off before this rule applies.
    const CommandCase cases[] = {
        {{"-i", "/usr/sbin"}, true, "/usr/sbin"},
        {{"-I", "/Opt/Orvel"}, true, "/Opt/Orvel"},  // the folder keeps its case
        {{"-i/usr/sbin"}, true, "usr/sbin"},         // no separator: the first character is lost
        {{"-i"}, true, ""},
        {{"-i", ""}, true, ""},
        {{"-i", "/opt/x/"}, true, "/opt/x/"},
        {{"-i", "\"/opt/x\""}, true, "\"/opt/x\""},  // nothing is unquoted
        {{"-install", "/x"}, true, "stall /x"},      // a longer first word still counts
        {{"-i", "/opt/my", "folder"}, true, "/opt/my folder"},
        {{}, false, ""},
        {{"i"}, false, ""},
        {{"--help"}, false, ""},
        {{"/i", "/x"}, false, ""},
        {{"--root", "/tmp/r", "-i", "/x"}, true, "/x", "/tmp/r"},
        {{"--root=/tmp/r"}, false, "", "/tmp/r"},
        {{"-i", "--root", "/tmp/r"}, true, "--root /tmp/r"},  // only in front
    };
    for (const CommandCase& c : cases) {
        InstallCommandLine command;
        std::string error;
        // Parsing also succeeds without the switch and then leaves `silent` false. In these tests
        // only a --root without a value is an error.
        ASSERT_TRUE(ParseInstallCommandLine(c.args, command, error)) << error;
        EXPECT_EQ(command.silent, c.silent) << ::testing::PrintToString(c.args);
        EXPECT_EQ(command.folder, c.folder) << ::testing::PrintToString(c.args);
        EXPECT_EQ(command.root, c.root) << ::testing::PrintToString(c.args);
    }
    InstallCommandLine command;
    std::string error;
    EXPECT_FALSE(ParseInstallCommandLine({"--root"}, command, error));
    EXPECT_FALSE(ParseInstallCommandLine({"--root="}, command, error));
}

TEST(InstallCommandLineTest, TheSilentFormReplacesAnEarlierRegistrationAndSaysHowItWent) {
    Rig rig;
    ASSERT_TRUE(rig.setup.InstallDriver("/opt/old").ok);
    std::ostringstream err;
    // Unlike InstallDriver, the silent form replaces the registration for /opt/old. The control is
    // not running yet, so the status says registered but not started.
    EXPECT_EQ(RunSilentInstall(rig.setup, "/opt/new", err), kExitNotStarted);
    EXPECT_NE(rig.root.Read(kUnit).find("ExecStart=/opt/new/lorvand "), std::string::npos);
    EXPECT_NE(rig.EventLogValues().find("/opt/new/lorvand"), std::string::npos);
    EXPECT_NE(err.str().find("LorvanInstall: The service Lrv is registered for /opt/new/lorvand "
                             "but could not be started"),
              std::string::npos)
        << err.str();

    rig.control.running = true;
    err.str("");
    EXPECT_EQ(RunSilentInstall(rig.setup, "/opt/x/", err), kExitInstalled);
    EXPECT_EQ(err.str(), "");
    // The folder is used as given and "/lorvand" is appended, so a trailing slash leads to a
    // double one.
    EXPECT_NE(rig.EventLogValues().find("/opt/x//lorvand"), std::string::npos);

    EXPECT_EQ(RunSilentInstall(rig.setup, "", err), kExitInstalled) << "\"-i\" alone";
    // An empty folder is accepted here and places the program directly under the root, as
    // "/lorvand".
    EXPECT_NE(rig.root.Read(kUnit).find("ExecStart=/lorvand "), std::string::npos);

    err.str("");
    EXPECT_EQ(RunSilentInstall(rig.setup, "relative", err), kExitFailed);
    EXPECT_NE(err.str().find("not an absolute path"), std::string::npos);
}

#ifdef ORVEL_LORVAN_INSTALL
TEST(InstallCommandLineTest, TheProgramsExitStatusTellsAPackageScriptWhatHappened) {
    Root root;
    const std::string log = root / "err.log";
    // Puts the program and its --root option in front of the arguments, because the option counts
    // only there. Each run therefore writes below the temporary root.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {ORVEL_LORVAN_INSTALL, "--root", root.path});
        return orvel::testing::WaitExit(orvel::testing::Spawn(args, {-1, "", log}));
    };
    EXPECT_EQ(run({"-I", "/Opt/My Orvel"}), kExitNotStarted);
    // The space in the folder makes quotes necessary in ExecStart. Without them systemd would take
    // "Orvel/lorvand" for an argument.
    EXPECT_NE(root.Read(kUnit).find("ExecStart=\"/Opt/My Orvel/lorvand\""), std::string::npos);
    EXPECT_NE(orvel::testing::ReadFile(log).find("could not be started"), std::string::npos);
    EXPECT_EQ(run({"-i", "/opt/a\nb"}), kExitFailed);
    EXPECT_NE(orvel::testing::ReadFile(log).find("control character"), std::string::npos);
    // Started without the helper, which would supply the value that this case leaves out.
    EXPECT_EQ(orvel::testing::WaitExit(orvel::testing::Spawn({ORVEL_LORVAN_INSTALL, "--root"},
                                                             {-1, "", log})),
              2);
}
#endif

}  // namespace
}  // namespace orvel::setup
