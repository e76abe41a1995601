/*
 * Drives a KeyStore over a temporary root folder and checks both its answers and the files it
 * leaves there. A key is a folder under etc/orvel/keys, one level for each part of the key's name,
 * and its values are the lines of a .values file in that folder. The tests read and write that
 * file directly too, so they fix the stored form as well as the calls. A key has to be created
 * before values can be set in it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KeyStore.h"
#include "SetupTesting.h"

namespace orvel {
namespace {

using testing::Root;
constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\Lrv";

TEST(KeyStoreTest, KeysHoldTheirValuesInOrderUntilDeleted) {
    Root root;
    KeyStore keys(root.path);
    std::string error;
    EXPECT_FALSE(keys.KeyExists(kKey));
    ASSERT_TRUE(keys.CreateKey(kKey, error)) << error;
    ASSERT_TRUE(keys.CreateKey(kKey, error)) << "opening an existing key";
    ASSERT_TRUE(keys.SetValue(kKey, KeyValue::ExpandString("EventMessageFile", "/old"), error));
    ASSERT_TRUE(keys.SetValue(kKey, KeyValue::Dword("TypesSupported", 7), error));
    ASSERT_TRUE(
        keys.SetValue(kKey, KeyValue::ExpandString("EventMessageFile", "/opt/a b/lorvand"), error));

    // Setting EventMessageFile a second time replaced its text in place: it still stands before
    // TypesSupported, and there is one line for each name.
    EXPECT_EQ(root.Read(std::string(testing::kEventLogKeyFolder) + "/.values"),
              "EventMessageFile=REG_EXPAND_SZ:/opt/a b/lorvand\nTypesSupported=REG_DWORD:7\n");
    const auto values = keys.Values(kKey, error);
    ASSERT_TRUE(values) << error;
    EXPECT_EQ(*values,
              (std::vector<KeyValue>{KeyValue::ExpandString("EventMessageFile", "/opt/a b/lorvand"),
                                     KeyValue::Dword("TypesSupported", 7)}));

    ASSERT_TRUE(keys.DeleteKey(kKey, error)) << error;
    EXPECT_FALSE(keys.KeyExists(kKey));
    EXPECT_TRUE(keys.KeyExists("SYSTEM\\CurrentControlSet\\Services\\EventLog\\System"))
        << "only the key itself goes";
    EXPECT_FALSE(keys.DeleteKey(kKey, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    // SetValue does not bring a deleted key back; only CreateKey makes one.
    EXPECT_FALSE(keys.SetValue(kKey, KeyValue::Dword("TypesSupported", 7), error));
}

TEST(KeyStoreTest, AKeyWithSubkeysIsNotDeletedAndKeepsItsValues) {
    Root root;
    KeyStore keys(root.path);
    std::string error;
    // Creating the deeper key makes SYSTEM\Lrv on the way, so the next line can set a value there.
    ASSERT_TRUE(keys.CreateKey("SYSTEM\\Lrv\\Parameters", error));
    ASSERT_TRUE(keys.SetValue("SYSTEM\\Lrv", KeyValue::Dword("Start", 2), error));
    EXPECT_FALSE(keys.DeleteKey("SYSTEM\\Lrv", error));
    EXPECT_NE(error.find("subkeys"), std::string::npos) << error;
    const auto values = keys.Values("SYSTEM\\Lrv", error);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->size(), 1u);
}

TEST(KeyStoreTest, RefusesNamesAndTextsThatWouldEscapeTheStoreOrSplitALine) {
    Root root;
    KeyStore keys(root.path);
    std::string error;
    for (const std::string bad : {"", "SYSTEM\\\\Lrv", "SYSTEM\\..\\..\\etc", "..", "a/b",
                                  ".values", "SYSTEM\\Lrv\n", "SYSTEM\\"}) {
        EXPECT_FALSE(keys.CreateKey(bad, error)) << bad;
        EXPECT_FALSE(keys.KeyExists(bad)) << bad;
    }
    // The store's own folder lies below etc, so a missing etc shows that the refused calls made no
    // folder at all.
    EXPECT_FALSE(std::filesystem::exists(root / "etc"));

    ASSERT_TRUE(keys.CreateKey("SYSTEM", error));
    // Stored as it is, this text would end its line after /a and leave Injected=x to be read as a
    // line of its own.
    EXPECT_FALSE(keys.SetValue("SYSTEM", KeyValue::ExpandString("Path", "/a\nInjected=x"), error));
    EXPECT_FALSE(keys.SetValue("SYSTEM", KeyValue::ExpandString("A=B", "x"), error));
    EXPECT_FALSE(keys.SetValue("SYSTEM", KeyValue::ExpandString("", "x"), error));
    // A key without values gives an empty list, not a failure.
    EXPECT_TRUE(keys.Values("SYSTEM", error)->empty());
}

TEST(KeyStoreTest, ADamagedValuesFileIsReportedWithItsLine) {
    Root root;
    KeyStore keys(root.path);
    std::string error;
    ASSERT_TRUE(keys.CreateKey("SYSTEM", error));
    for (const std::string damaged : {"Good=REG_DWORD:1\nBad=REG_DWORD:x\n",
                                      "Good=REG_DWORD:1\nNoType\n",
                                      "Good=REG_DWORD:1\nBig=REG_DWORD:4294967296\n",
                                      "Good=REG_DWORD:1\nOther=REG_BINARY:00\n"}) {
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before Values reads it.
        std::ofstream(root / "etc/orvel/keys/SYSTEM/.values") << damaged;
        EXPECT_FALSE(keys.Values("SYSTEM", error)) << damaged;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_FALSE(keys.SetValue("SYSTEM", KeyValue::Dword("Good", 2), error))
            << "a damaged key is not overwritten";
    }
}

}  // namespace
}  // namespace orvel
