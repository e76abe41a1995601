/*
 * Checks how ServiceManager installs, starts, stops and removes a unit below a temporary root, and
 * how a program's path is written into a unit. The RecordingControl decides which of two ways is
 * taken: with running false the manager makes and removes the enabling links itself, with running
 * true it hands that work to systemctl, and the test compares the recorded calls. Open has to
 * succeed first, since the other service calls go through the object it returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ServiceManager.h"
#include "SetupTesting.h"

namespace orvel {
namespace {

using testing::kUnit;
using testing::kWantsLink;
using testing::RecordingControl;
using testing::Root;

// WantedBy stands here three times, and only the one in [Install] may count: the others are in a
// comment and in the wrong section. Its two targets are two spaces apart, so the list must be
// split on runs of blanks.
constexpr const char* kUnitText =
    "[Unit]\nDescription=x\n# WantedBy=ignored.target\n[Service]\nExecStart=/bin/true\n"
    "WantedBy=not-in-install.target\n[Install]\nWantedBy=multi-user.target  graphical.target\n";

TEST(ServiceManagerTest, WithoutSystemdTheUnitIsWrittenAndEnabledByHand) {
    Root root;
    RecordingControl control;
    std::string error;
    auto services = ServiceManager::Open(root.path, control, error);
    ASSERT_TRUE(services) << error;
    EXPECT_FALSE(services->Exists("Lrv"));

    ASSERT_TRUE(services->Create("Lrv", kUnitText, error)) << error;
    EXPECT_TRUE(services->Exists("Lrv"));
    EXPECT_EQ(root.Read(kUnit), kUnitText);
    // The link holds the path as the installed system will see it, without the temporary root in
    // front. It therefore need not lead anywhere on the machine running the test, and root.Exists
    // looks at the link itself.
    EXPECT_EQ(std::filesystem::read_symlink(root / kWantsLink), "/etc/systemd/system/Lrv.service");
    EXPECT_TRUE(root.Exists("etc/systemd/system/graphical.target.wants/Lrv.service"));
    EXPECT_FALSE(root.Exists("etc/systemd/system/not-in-install.target.wants"));

    EXPECT_FALSE(services->Create("Lrv", "[Unit]\n", error)) << "never over an existing unit";
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_EQ(root.Read(kUnit), kUnitText);

    // NotRunning is a result of its own, apart from Failed, and still fills in the error text.
    // Stop has nothing to do here and succeeds.
    EXPECT_EQ(services->Start("Lrv", error), StartResult::NotRunning);
    EXPECT_NE(error.find("another system"), std::string::npos) << error;
    EXPECT_TRUE(services->Stop("Lrv", error));
    ASSERT_TRUE(services->Delete("Lrv", error)) << error;
    EXPECT_FALSE(root.Exists(kUnit));
    EXPECT_FALSE(root.Exists(kWantsLink));
    EXPECT_FALSE(root.Exists("etc/systemd/system/graphical.target.wants/Lrv.service"));
    EXPECT_FALSE(services->Delete("Lrv", error));
    EXPECT_TRUE(control.calls.empty()) << "systemctl is not asked where systemd does not run";
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(root / "etc/systemd/system"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST(ServiceManagerTest, WhereSystemdRunsSystemctlEnablesStartsStopsAndDisables) {
    Root root;
    RecordingControl control;
    control.running = true;
    std::string error;
    auto services = ServiceManager::Open(root.path, control, error);
    ASSERT_TRUE(services);
    ASSERT_TRUE(services->Create("Lrv", kUnitText, error)) << error;
    EXPECT_EQ(services->Start("Lrv", error), StartResult::Started);
    EXPECT_TRUE(services->Stop("Lrv", error));
    EXPECT_TRUE(services->Delete("Lrv", error)) << error;
    // The order matters: systemd must reload before it can enable the new unit, and the unit is
    // disabled while its file is still there, with the reload after its removal.
    EXPECT_EQ(control.calls,
              (std::vector<std::string>{"daemon-reload", "enable Lrv.service",
                                        "start --no-block Lrv.service",
                                        "stop --no-block Lrv.service", "disable Lrv.service",
                                        "daemon-reload"}));
    EXPECT_FALSE(root.Exists(kUnit));

    // The double fails by the first word of a call, so daemon-reload and enable still work and
    // Create succeeds. The words looked for below come from the double's own error, which shows
    // that systemctl's message reaches the caller.
    control.failing = {"start"};
    ASSERT_TRUE(services->Create("Lrv", kUnitText, error));
    EXPECT_EQ(services->Start("Lrv", error), StartResult::Failed);
    EXPECT_NE(error.find("bad setting"), std::string::npos) << error;
}

TEST(ServiceManagerTest, AServiceFolderThatCannotBeUsedIsNotOpened) {
    Root root;
    RecordingControl control;
    std::filesystem::create_directories(root / "etc/systemd");
    // A plain file takes the place of the folder, which fails for root as well, where missing
    // permissions would not.
    std::ofstream(root / "etc/systemd/system") << "not a folder";
    std::string error;
    EXPECT_FALSE(ServiceManager::Open(root.path, control, error));
    EXPECT_NE(error.find("etc/systemd/system"), std::string::npos) << error;
}

TEST(ServiceManagerTest, ServiceNamesAreUnitNames) {
    Root root;
    RecordingControl control;
    std::string error;
    auto services = ServiceManager::Open(root.path, control, error);
    for (const std::string bad : {"", "../x", "a b", "a/b", "x\n"}) {
        EXPECT_FALSE(services->Create(bad, kUnitText, error)) << bad;
        EXPECT_FALSE(services->Exists(bad)) << bad;
    }
    EXPECT_FALSE(root.Exists("etc/x.service"));
}

TEST(ServiceManagerTest, ProgramPathsAreWrittenSoSystemdReadsThemBack) {
    // A space or a semicolon puts the whole path in quotes. A percent sign is doubled because
    // systemd expands % specifiers in unit files, so 100% becomes 100%%.
    const std::pair<std::string, std::string> written[] = {
        {"/usr/sbin/lorvand", "/usr/sbin/lorvand"},
        {"/opt/my folder/lorvand", "\"/opt/my folder/lorvand\""},
        {"/opt/100%/lorvand", "/opt/100%%/lorvand"},
        {"/opt/$HOME/lorvand", "/opt/$HOME/lorvand"},  // no variables in the program's path
        {"/opt/a;b/lorvand", "\"/opt/a;b/lorvand\""},
    };
    for (const auto& [path, text] : written) {
        EXPECT_EQ(UnitExecPath(path), text) << path;
        EXPECT_FALSE(UnitExecPathProblem(path)) << path;
    }
    // Each path is paired with a piece of the message it must give. An empty path counts as not
    // absolute.
    const std::pair<std::string, std::string> refused[] = {
        {"/opt/x\n/lorvand", "control character"}, {"/opt/\t/lorvand", "control character"},
        {"/opt/it's/lorvand", "'"},                {"/opt/\"x\"/lorvand", "\""},
        {"/opt/a\\b/lorvand", "\\"},               {"lorvand", "not an absolute path"},
        {"", "not an absolute path"},
    };
    for (const auto& [path, reason] : refused) {
        // An empty result means the path can be used; otherwise it holds the reason as text.
        const auto problem = UnitExecPathProblem(path);
        ASSERT_TRUE(problem) << path;
        EXPECT_NE(problem->find(reason), std::string::npos) << *problem;
    }
}

}  // namespace
}  // namespace orvel
