/*
 * Checks the uninstall hook from outside, as a shared library loaded at run time and through a
 * separate loader program. Each test first installs the driver into a temporary root with
 * CDriverSetup, then runs the hook and looks for the unit and the two key folders. The hook's
 * functions take no arguments, so the library learns the root from the ORVEL_SETUP_ROOT variable,
 * which must be set before the call; the loader gets it as an argument.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DriverSetup.h"
#include "LorvanDriverUninstall.h"
#include "SetupTesting.h"

namespace orvel::setup {
namespace {

using testing::kEventLogKeyFolder;
using testing::kServiceKeyFolder;
using testing::kUnit;
using testing::RecordingControl;
using testing::Root;

// The control is left with running false, so no systemctl is needed. A failed ASSERT ends only
// this function, though the test still counts as failed.
void Install(const Root& root) {
    RecordingControl control;
    RecordingLog log;
    CDriverSetup setup(root.path, control, log);
    ASSERT_TRUE(setup.InstallDriver("/usr/sbin").ok);
    ASSERT_TRUE(root.Exists(kUnit) && root.Exists(kEventLogKeyFolder) &&
                root.Exists(kServiceKeyFolder));
}

// The library as an uninstaller sees it: loaded by path, the two exports found by their plain
// names.
class HookLibrary {
public:
    // RTLD_NOW resolves the library's functions at load, so a missing one shows up here and not in
    // a later call. RTLD_LOCAL keeps its names out of the lookups of other libraries.
    HookLibrary() : m_handle(::dlopen(ORVEL_HOOK_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~HookLibrary() {
        if (m_handle)
            ::dlclose(m_handle);
    }
    using Export = int32_t (*)();
    // The pointer is good only while this object lives, since the destructor unloads the library.
    Export Find(const char* name) const {
        return m_handle ? reinterpret_cast<Export>(::dlsym(m_handle, name)) : nullptr;
    }
    bool Loaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

TEST(UninstallHookTest, UninstInitializeRemovesServiceAndKeysAndReturnsZeroEveryTime) {
    Root root;
    Install(root);
    HookLibrary hook;
    ASSERT_TRUE(hook.Loaded()) << ::dlerror();
    const auto initialize = hook.Find("UninstInitialize");
    const auto uninitialize = hook.Find("UninstUnInitialize");
    ASSERT_TRUE(initialize && uninitialize);
    // This is the mangled name of a C++ method; finding it would mean that internal symbols are
    // exported.
    EXPECT_FALSE(hook.Find("_ZN5orvel5setup12CDriverSetup18RemoveRegistrationEv"))
        << "nothing but the two exports leaves the library";

    ::setenv("ORVEL_SETUP_ROOT", root.path.c_str(), 1);
    EXPECT_EQ(initialize(), 0);
    EXPECT_FALSE(root.Exists(kUnit));
    EXPECT_FALSE(root.Exists(kEventLogKeyFolder));
    EXPECT_FALSE(root.Exists(kServiceKeyFolder));
    EXPECT_EQ(initialize(), 0) << "a second call finds nothing and is harmless";
    EXPECT_EQ(uninitialize(), 0);

    // The service folder cannot be opened: the keys are not touched, and still 0.
    Install(root);
    // Only the service folder is spoiled, so the keys that remain show that the hook stops before
    // reaching them.
    std::filesystem::remove_all(root / "etc/systemd/system");
    std::ofstream(root / "etc/systemd/system") << "not a folder";
    EXPECT_EQ(initialize(), 0);
    EXPECT_TRUE(root.Exists(kEventLogKeyFolder));
    ::unsetenv("ORVEL_SETUP_ROOT");
}

TEST(UninstallHookTest, TheLoaderFindsTheHookByNameAndCallsIt) {
    Root root;
    Install(root);
    const std::string log = root / "loader.log";
    // The log lies inside the temporary root and goes away with it.
    auto run = [&](const std::vector<std::string>& args) {
        return orvel::testing::WaitExit(orvel::testing::Spawn(args, {-1, log, log}));
    };
    EXPECT_EQ(run({ORVEL_HOOK_LOADER, "--root", root.path}), 0) << orvel::testing::ReadFile(log);
    EXPECT_FALSE(root.Exists(kUnit) || root.Exists(kEventLogKeyFolder) ||
                 root.Exists(kServiceKeyFolder));
    EXPECT_EQ(run({ORVEL_HOOK_LOADER, "--root", root.path}), 0);
    // Wrong arguments, here a missing path and an unknown word, end with 2, so they can be told
    // from a run of the hook, which gives 0 even when nothing is installed.
    EXPECT_EQ(run({ORVEL_HOOK_LOADER, "--root"}), 2);
    EXPECT_EQ(run({ORVEL_HOOK_LOADER, "extra"}), 2);
}

}  // namespace
}  // namespace orvel::setup
