// CString, the fixed-buffer copies and CArray: texts of data files and
// registry values go through these, so bounds matter more than features.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TvxArray.h"
#include "TvxString.h"

TEST(CString, SubstringsClampOutOfRangeArguments)
{
    // Seven characters, indexes 0 to 6. Mid(2, 3) takes indexes 2 to 4, "ann"; a negative start
    // moves to 0 while the count stays, so Mid(-5, 2) gives "Ch".
    const CString s("Channel");
    struct Case {
        const char* what;
        CString got;
        const char* want;
    } cases[] = {
        {"Left negative", s.Left(-3), ""},
        {"Left past end", s.Left(99), "Channel"},
        {"Mid inside", s.Mid(2, 3), "ann"},
        {"Mid to end", s.Mid(4), "nel"},
        {"Mid negative first", s.Mid(-5, 2), "Ch"},
        {"Mid first past end", s.Mid(40, 2), ""},
        {"Mid count past end", s.Mid(5, 99), "el"},
        {"Right", s.Right(3), "nel"},
        {"Right past start", s.Right(50), "Channel"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want) << c.what;
    // Index 7 is one past the last character. Both sides outside the text read as the terminator.
    EXPECT_EQ(s.GetAt(7), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
}

TEST(CString, FindAndCompare)
{
    CString path("C:\\Telvix\\rc\\skin.bin");
    EXPECT_EQ(path.ReverseFind('\\'), 12);
    EXPECT_EQ(path.Find("rc"), 10);
    // The start index itself is searched: the 'x' stands at 8, so starting at 9 misses it.
    EXPECT_EQ(path.Find('x', 8), 8);
    EXPECT_EQ(path.Find('x', 9), -1);
    EXPECT_EQ(path.Find('T', 99), -1);
    // A negative start is refused, not clamped to 0, where "C:" would be found.
    EXPECT_EQ(path.Find("C:", -1), -1);
    EXPECT_EQ(CString("PowerDVD").Compare("PowerDVD"), 0);
    EXPECT_NE(CString("PowerDVD").Compare("powerdvd"), 0);
    EXPECT_EQ(CString("PowerDVD").CompareNoCase("powerdvd"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE(CString(nullptr).IsEmpty()); // a null text is the empty text
}

TEST(CString, FormatGrowsAndEditsInPlace)
{
    CString s;
    std::string big(5000, 'x');
    // The precision .10 pads 42 with zeros to ten digits, so the total is 10 + 5000 + 2 = 5012
    // characters.
    s.Format("%.10d%s%d", 42, big.c_str(), -7);
    EXPECT_EQ(s.GetLength(), 10 + 5000 + 2);
    EXPECT_EQ(s.Left(10), CString("0000000042"));
    EXPECT_EQ(s.Right(2), CString("-7"));

    CString t("  a-b-a  ");
    t.Trim();
    EXPECT_STREQ(t, "a-b-a");
    EXPECT_EQ(t.Replace("a", "aa"), 2); // the replacement is not scanned again
    EXPECT_STREQ(t, "aa-b-aa");
    // An empty search text matches nowhere; it must not loop or insert anything.
    EXPECT_EQ(t.Replace("", "z"), 0);
    EXPECT_STREQ(CString("Mixed").MakeUpper(), "MIXED");
}

TEST(CString, BufferForSystemCalls)
{
    CString s("old");
    // GetBuffer(20) has to provide room for 20 characters and the terminator, 21 bytes.
    char* buf = s.GetBuffer(20);
    // A call that fills 20 characters and its terminator.
    memset(buf, 'q', 20);
    buf[20] = '\0';
    // Without an argument the length is taken from the terminator that was written.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 20);
    strcpy(s.GetBuffer(30), "short");
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "short");
    // The old text survives GetBuffer, so releasing with length 2 cuts "short" to "sh".
    s.GetBuffer(10);
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "sh");
}

TEST(FixedText, CopyAndAppendNeverOverrun)
{
    char path[TVX_MAX_PATH + 8];
    memset(path, '#', sizeof(path));
    // The field covers all but the last 8 bytes of path, which stay '#' as guards. The array
    // reference carries the size from which the copy functions take their bound.
    char(&field)[TVX_MAX_PATH] = *reinterpret_cast<char(*)[TVX_MAX_PATH]>(path);
    std::string longText(400, 'p');
    // FALSE reports a cut text; the field still holds as much as fits, with its terminator.
    EXPECT_FALSE(CopyText(field, longText.c_str()));
    EXPECT_EQ(strlen(field), static_cast<size_t>(TVX_MAX_PATH - 1));
    EXPECT_EQ(path[TVX_MAX_PATH], '#'); // nothing written behind the field

    EXPECT_TRUE(CopyText(field, "C:\\TV"));
    EXPECT_TRUE(AppendText(field, "\\rc\\"));
    EXPECT_STREQ(field, "C:\\TV\\rc\\");
    EXPECT_FALSE(AppendText(field, longText.c_str()));
    EXPECT_EQ(strlen(field), static_cast<size_t>(TVX_MAX_PATH - 1));
    EXPECT_EQ(path[TVX_MAX_PATH], '#');

    char small[4] = {'a', 'b', 'c', 'd'}; // not terminated, as read from a file
    // The last character 'd' gives way to a terminator, and with no room left for "x" the call
    // reports failure.
    EXPECT_FALSE(AppendText(small, "x"));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(CopyText(small, nullptr));
    EXPECT_STREQ(small, "");
}

TEST(CArray, RefusesIndexesOutside)
{
    CArray<int> a;
    EXPECT_EQ(a.Add(1), 0);
    EXPECT_EQ(a.Add(3), 1);
    // From {1, 3} the two inserts make {1, 2, 3, 4}. The refused calls below must leave that
    // untouched, which the loop checks.
    EXPECT_TRUE(a.InsertAt(1, 2));
    EXPECT_TRUE(a.InsertAt(3, 4)); // at the end
    EXPECT_FALSE(a.InsertAt(9, 5));
    EXPECT_FALSE(a.InsertAt(-1, 5));
    EXPECT_FALSE(a.SetAt(4, 0));
    EXPECT_FALSE(a.RemoveAt(2, 3)); // runs past the end
    EXPECT_FALSE(a.RemoveAt(-1));
    ASSERT_EQ(a.GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], i + 1);
    // Takes out the 2 and the 3 and leaves {1, 4}.
    EXPECT_TRUE(a.RemoveAt(1, 2));
    ASSERT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], 4);
    // A negative size counts as zero.
    a.SetSize(-5);
    EXPECT_TRUE(a.IsEmpty());
}
