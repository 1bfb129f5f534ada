/*
 * Runs both wrapper families against the real registry: the kind tables, creating and opening
 * keys, and values written, read back or refused. The fixture deletes one fixed key under HKCU and
 * HKLM before and after each test, and the checks for REG_CREATED_NEW_KEY depend on that clean
 * start. As the key is shared, two of these tests must not run at the same time on one registry.
 * The account also needs the right to create keys under HKLM.
 */
#include "Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {
const char kTestKey[] = "Software\\Telvix\\RegistryTest";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        // The results are ignored, since the key is normally missing under at least one of the two
        // roots.
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestKey);
    }
};
} // namespace

TEST_F(RegistryTest, KindTables)
{
    // Kinds 0 and 7 lie on either side of the numbered range 1 to 4, and both must fall back to
    // HKLM.
    const struct {
        int kind;
        HKEY root;
    } roots[] = {{1, HKEY_CLASSES_ROOT}, {2, HKEY_CURRENT_CONFIG}, {3, HKEY_CURRENT_USER},
                 {4, HKEY_USERS},        {0, HKEY_LOCAL_MACHINE},  {7, HKEY_LOCAL_MACHINE}};
    for (const auto& r : roots)
        EXPECT_EQ(RegistryRootFromKind(r.kind), r.root) << r.kind;

    // The index is the kind. 7 and 10 have no right of their own and give full access, while 3 and
    // 8 both mean read.
    const REGSAM access[] = {KEY_CREATE_LINK, KEY_CREATE_SUB_KEY, KEY_ENUMERATE_SUB_KEYS, KEY_READ,
                             KEY_NOTIFY,      KEY_QUERY_VALUE,    KEY_SET_VALUE,          KEY_ALL_ACCESS,
                             KEY_READ,        KEY_WRITE,          KEY_ALL_ACCESS};
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(CRegistry::AccessFromKind(k), access[k]) << k;

    // The two families number their value types apart.
    const DWORD types[] = {REG_BINARY, REG_DWORD, REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, REG_SZ, REG_BINARY};
    // Kinds 2, 4 and 5 differ from the table above: a string is kind 5 for CRegistry but kind 2
    // here, where 5 falls back to binary.
    const DWORD bufTypes[] = {REG_BINARY, REG_DWORD, REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_BINARY, REG_BINARY};
    for (int k = 0; k <= 6; ++k) {
        EXPECT_EQ(CRegistry::TypeFromKind(k), types[k]) << k;
        EXPECT_EQ(CRegistryBuf::TypeFromKind(k), bufTypes[k]) << k;
    }
    EXPECT_EQ(CRegistryBuf::AccessFromFlag(0), static_cast<REGSAM>(KEY_READ));
    EXPECT_EQ(CRegistryBuf::AccessFromFlag(1), static_cast<REGSAM>(KEY_WRITE));
    EXPECT_EQ(CRegistryBuf::AccessFromFlag(5), static_cast<REGSAM>(KEY_ALL_ACCESS));
}

TEST_F(RegistryTest, KeyOnLocalMachineCreatedThenOpened)
{
    {
        // Root kind 0 is HKLM; access kind 8 reads. Missing: created.
        CRegistryKey key(0, kTestKey, 8);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ(key.GetDisposition(), static_cast<LONG>(REG_CREATED_NEW_KEY));
    }
    // The key stays in the registry after the first holder is gone, so the same constructor call
    // now reports it as opened.
    CRegistryKey again(0, kTestKey, 8);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.GetDisposition(), static_cast<LONG>(REG_OPENED_EXISTING_KEY));
}

TEST_F(RegistryTest, ValuesRoundTripAndStringRules)
{
    CRegistry reg;
    // -1 stands for no key created yet; it differs from both REG_CREATED_NEW_KEY (1) and
    // REG_OPENED_EXISTING_KEY (2).
    EXPECT_EQ(reg.GetDisposition(), -1);
    HKEY key = nullptr;
    // Root kind 3 is HKCU; access kind 10 is outside the table and gives full access, needed to
    // both set and query values.
    ASSERT_TRUE(reg.CreateKey(3, kTestKey, 10, &key));
    EXPECT_EQ(reg.GetDisposition(), static_cast<LONG>(REG_CREATED_NEW_KEY));
    const DWORD dw = 0x12345678;
    ASSERT_TRUE(reg.SetValue(key, "Number", 1, &dw, sizeof(dw)));
    const char text[] = "USB\\VID_1234&PID_5678\\7&abc";
    // sizeof counts the terminator, which belongs to the stored string data.
    ASSERT_TRUE(reg.SetValue(key, "ParentIdPrefix", 5, text, sizeof(text)));
    ASSERT_TRUE(reg.QueryValue(key, "Number"));
    EXPECT_EQ(reg.GetType(), static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(reg.GetSize(), sizeof(DWORD));
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(reg.GetData()), dw);
    EXPECT_FALSE(reg.QueryValue(key, "Missing"));
    reg.CloseKey(key);

    CRegistryKey holder(3, kTestKey, 8);
    char buf[64] = "untouched";
    EXPECT_TRUE(holder.GetString("ParentIdPrefix", buf, sizeof(buf)));
    EXPECT_STREQ(buf, text);
    // A DWORD is no string: the buffer stays as it was.
    strcpy(buf, "untouched");
    EXPECT_FALSE(holder.GetString("Number", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "untouched");
    // Too long for the buffer: refused rather than overrun.
    char small[8] = "keep";
    // The value takes 28 characters with its terminator, and the buffer has 8.
    EXPECT_FALSE(holder.GetString("ParentIdPrefix", small, sizeof(small)));
    EXPECT_STREQ(small, "keep");
}

TEST_F(RegistryTest, CallerBufferQueryDropsHeapBuffer)
{
    CRegistry reg;
    HKEY key = nullptr;
    ASSERT_TRUE(reg.CreateKey(3, kTestKey, 10, &key));
    const DWORD dw = 7;
    ASSERT_TRUE(reg.SetValue(key, "N", 1, &dw, sizeof(dw)));
    ASSERT_TRUE(reg.QueryValue(key, "N"));
    // Makes sure that there is a heap buffer, or the null check at the end would prove nothing.
    ASSERT_NE(reg.GetData(), nullptr);
    // size goes in as the capacity of out and is passed by address, so it has to be set before the
    // call.
    DWORD out = 0, size = sizeof(out), type = 0;
    ASSERT_TRUE(reg.QueryValue(key, "N", &type, reinterpret_cast<BYTE*>(&out), &size));
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // A pointer taken from GetData before the second query must therefore not be used after it.
    EXPECT_EQ(reg.GetData(), nullptr);
    reg.CloseKey(key);
}

TEST_F(RegistryTest, BufferFamilyLimitsAndStrings)
{
    CRegistryBuf reg;
    HKEY key = nullptr;
    // Access numbers differ here as well: 2 is full access in this family, but ENUMERATE_SUB_KEYS
    // in CRegistry.
    ASSERT_TRUE(reg.CreateKey(3, kTestKey, 2, &key));
    EXPECT_EQ(reg.GetDisposition(), static_cast<LONG>(REG_CREATED_NEW_KEY));
    // With the terminator these take 1,024 and 1,501 bytes: the first fills the inner buffer
    // exactly, the second exceeds it.
    std::string fits(1023, 'a'), tooLong(1500, 'b');
    ASSERT_TRUE(reg.SetValue(key, "Fits", 2, fits.c_str(), static_cast<DWORD>(fits.size() + 1)));
    ASSERT_TRUE(reg.SetValue(key, "Long", 2, tooLong.c_str(), static_cast<DWORD>(tooLong.size() + 1)));
    EXPECT_TRUE(reg.QueryValue(key, "Fits"));
    EXPECT_EQ(reg.GetSize(), 1024u);
    EXPECT_FALSE(reg.QueryValue(key, "Long"));
    // The failed query also withdraws the data of the successful one before it.
    EXPECT_EQ(reg.GetData(), nullptr);

    HKEY sub = nullptr;
    DWORD disposition = 0;
    ASSERT_TRUE(reg.CreateKeyEx(key, "Sub", KEY_ALL_ACCESS, &sub, &disposition));
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The result went to the caller's variable instead; the member is back at -1 although
    // CreateKey had set it above.
    EXPECT_EQ(reg.GetDisposition(), -1);
    reg.CloseKey(sub);
    const DWORD dw = 1;
    ASSERT_TRUE(reg.SetValue(key, "Dword", 1, &dw, sizeof(dw)));
    reg.CloseKey(key);

    CRegistryBufKey reader;
    // Larger than the 1,501 bytes of "Long", so that its refusal below comes from the inner buffer
    // and not from this one.
    char buf[2048] = "same";
    EXPECT_TRUE(reader.GetString(3, kTestKey, "Fits", buf, sizeof(buf)));
    EXPECT_EQ(std::string(buf), fits);
    // Filled again after the successful read, so that a write by one of the refused calls would
    // show.
    strcpy(buf, "same");
    EXPECT_FALSE(reader.GetString(3, kTestKey, "Dword", buf, sizeof(buf)));
    EXPECT_FALSE(reader.GetString(3, kTestKey, "Long", buf, sizeof(buf)));
    EXPECT_FALSE(reader.GetString(3, "Software\\Telvix\\NoSuchKey", "Fits", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "same");
}

TEST_F(RegistryTest, BufferFamilyStringRespectsTheCallersBufferSize)
{
    const char text[] = "PCI\\VEN_1131&DEV_7134\\4&2b3e0b00&0&50F0";
    {
        CRegistry reg;
        HKEY key = nullptr;
        ASSERT_TRUE(reg.CreateKey(3, kTestKey, 10, &key));
        ASSERT_TRUE(reg.SetValue(key, "Path", 5, text, sizeof(text)));
        reg.CloseKey(key);
    }
    // The caller's buffer lies in front of a guard that must stay as it is.
    struct {
        char buffer[sizeof(text)];
        char guard[64];
    } area;
    // The value needs 40 bytes. The last size, 39, holds all its characters but not the
    // terminator, and must be refused too.
    const size_t sizes[] = {1, 8, sizeof(text) - 1};
    for (size_t size : sizes) {
        memset(&area, 'g', sizeof(area));
        CRegistryBufKey reader;
        EXPECT_FALSE(reader.GetString(3, kTestKey, "Path", area.buffer, static_cast<DWORD>(size))) << size;
        // Compares buffer and guard together, so a partial copy inside the allowed size is caught
        // as well as an overrun.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&area), sizeof(area)), std::string(sizeof(area), 'g'))
            << size;
    }
    // Exactly the value and its terminator: taken.
    memset(&area, 'g', sizeof(area));
    CRegistryBufKey reader;
    EXPECT_TRUE(reader.GetString(3, kTestKey, "Path", area.buffer, sizeof(area.buffer)));
    EXPECT_STREQ(area.buffer, text);
    EXPECT_EQ(std::string(area.guard, sizeof(area.guard)), std::string(sizeof(area.guard), 'g'));
}
