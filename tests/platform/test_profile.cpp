// SPDX-License-Identifier: GPL-2.0-or-later
// Profile reading: the parsing rules on text in memory, output buffers,
// real files in a temporary directory, and the current directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "profile.h"

using namespace std::string_literals;

namespace {

// The text in a heap block of exactly its size, so that AddressSanitizer
// catches any read past the end.
std::unique_ptr<char[]> exact_copy(const std::string &text)
{
    // An empty text still gets a block of one byte. No NUL is added after the text, so a reader
    // has only the length passed beside the pointer to tell it where to stop.
    std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// Reads one key through an exact copy of text and returns what landed in the buffer. The '#' fill
// leaves no stray NUL, so a missing terminator shows up in the strlen check instead of passing by
// luck. size must be at least 1, since strlen needs a terminator to find.
std::string read_string(const std::string &text, const char *section, const char *key,
                        uint32_t size = 64)
{
    std::unique_ptr<char[]> data = exact_copy(text);
    std::vector<char> out(size, '#');
    const uint32_t n =
        profile_get_string(data.get(), text.size(), section, key, "dflt", out.data(), size);
    EXPECT_EQ(n, std::strlen(out.data()));
    return std::string(out.data(), n);
}

// One text read twice, as a number and as a string. text is a std::string so that it can hold NUL
// bytes; the rows that do so use the s suffix, because a plain literal would end at its first NUL.
struct parse_case {
    const char *what;
    std::string text;
    const char *section;
    const char *key;
    int32_t def;
    // Unsigned, as the reader returns it: a negative number or default appears modulo 2^32, so
    // -0x10 is 4294967296 - 16 = 4294967280.
    uint32_t wantInt;
    const char *wantStr;  // with the string default "dflt"
};

TEST(ProfileParse, Rules)
{
    // An absent or empty value gives the default, 7 or "dflt", while a value that is present but
    // not a number gives 0. Numbers keep their low 32 bits: 99999999999 - 23 * 4294967296 =
    // 1215752191. The first matching section and key settle the result even if they hold nothing,
    // so "K=" followed by "K=2" still gives 7.
    const parse_case cases[] = {
        {"plain", "[S]\nK=5\n", "S", "K", 7, 5, "5"},
        {"letter case of names ignored", "[net]\nBase=5\n", "NET", "BASE", 7, 5, "5"},
        {"blanks around names, = and value", " \t[ S ] \n \tK \t= \t5 \t\n", "S", "K", 7, 5, "5"},
        {"blanks inside a value kept", "[S]\nNAME= Harbour  net \n", "S", "NAME", 7, 0,
         "Harbour  net"},
        {"; comment never matches", "[S]\n;K=5\nK=6\n", "S", "K", 7, 6, "6"},
        {"# comment never matches", "[S]\n#K=5\n", "S", "K", 7, 7, "dflt"},
        {"indented comment", "[S]\n  ; K=5\n", "S", "K", 7, 7, "dflt"},
        {"comment not a section", "[S]\n;[T]\nK=5\n", "S", "K", 7, 5, "5"},
        {"no inline comments", "[S]\nK=5 ;x\n", "S", "K", 7, 5, "5 ;x"},
        {"CRLF", "[S]\r\nK=5\r\nL=6\r\n", "S", "K", 7, 5, "5"},
        {"CR only", "[S]\rK=5\rL=6", "S", "L", 7, 6, "6"},
        {"no final line end", "[S]\nK=abc", "S", "K", 7, 0, "abc"},
        {"byte-order mark", "\xEF\xBB\xBF[S]\nK=5\n", "S", "K", 7, 5, "5"},
        {"byte-order mark later is part of a name", "[S]\n\xEF\xBB\xBFK=5\n", "S", "K", 7, 7,
         "dflt"},
        {"double quotes removed", "[S]\nK=\"a b\"\n", "S", "K", 7, 0, "a b"},
        {"single quotes removed", "[S]\nK='12'\n", "S", "K", 7, 12, "12"},
        {"blanks inside quotes kept", "[S]\nK=\" -0x10 \"\n", "S", "K", 7, 4294967280u,
         " -0x10 "},
        {"only one pair of quotes removed", "[S]\nK=\"\"a\"\"\n", "S", "K", 7, 0, "\"a\""},
        {"mismatched quotes kept", "[S]\nK=\"abc'\n", "S", "K", 7, 0, "\"abc'"},
        {"lone quote kept", "[S]\nK=\"\n", "S", "K", 7, 0, "\""},
        {"first duplicate key wins", "[S]\nK=1\nk=2\n", "S", "K", 7, 1, "1"},
        {"first duplicate key wins even when empty", "[S]\nK=\nK=2\n", "S", "K", 7, 7, "dflt"},
        {"first duplicate section wins", "[S]\nK=1\n[T]\n[s]\nK=3\nL=4\n", "S", "L", 7, 7,
         "dflt"},
        {"key of another section", "[T]\nK=2\n[S]\nL=1\n", "S", "K", 7, 7, "dflt"},
        {"key after the section ends", "[S]\nL=1\n[T]\nK=2\n", "S", "K", 7, 7, "dflt"},
        {"key before any section", "K=5\n[S]\n", "S", "K", 7, 7, "dflt"},
        {"missing section", "[T]\nK=5\n", "S", "K", 7, 7, "dflt"},
        {"section name must match whole", "[S1]\nK=5\n", "S", "K", 7, 7, "dflt"},
        {"key name must match whole", "[S]\nKK=5\nK2=6\n", "S", "K", 7, 7, "dflt"},
        {"empty data", "", "S", "K", 7, 7, "dflt"},
        {"empty value", "[S]\nK=\n", "S", "K", 7, 7, "dflt"},
        {"blank value", "[S]\nK= \t \n", "S", "K", 7, 7, "dflt"},
        {"quoted empty value", "[S]\nK=''\n", "S", "K", 7, 7, "dflt"},
        {"negative default", "", "S", "K", -1, 4294967295u, "dflt"},
        {"line without = ignored", "[S]\nK\nK 5\nK=5\n", "S", "K", 7, 5, "5"},
        {"value holds =", "[S]\nK=a=b\n", "S", "K", 7, 0, "a=b"},
        {"text after ] ignored", "[S] x ]\nK=5\n", "S", "K", 7, 5, "5"},
        {"[ without ] names the rest of the line", "[abc \nK=5\n", "ABC", "K", 7, 5, "5"},
        {"bare [ ends the section", "[S]\n[\nK=5\n", "S", "K", 7, 7, "dflt"},
        {"bare [ names the empty section", "[S]\n[\nK=5\n", "", "K", 7, 5, "5"},
        {"NUL ends a line", "[S]\nK=ab\0L=6\n"s, "S", "K", 7, 0, "ab"},
        {"after NUL a new line", "[S]\nK=ab\0L=6\n"s, "S", "L", 7, 6, "6"},
        {"NUL ends a header", "[S\0x]\nK=5\n"s, "S", "K", 7, 5, "5"},
        {"bytes above 0x7f ordinary", "[\xC3\xA9t\xE9]\nK=\xFF\xFE\n", "\xC3\xA9t\xE9", "K", 7,
         0, "\xFF\xFE"},
        {"decimal", "[S]\nK=2290000\n", "S", "K", 7, 2290000, "2290000"},
        {"reading stops at other bytes", "[S]\nK=12abc\n", "S", "K", 7, 12, "12abc"},
        {"leading 0 is decimal", "[S]\nK=010\n", "S", "K", 7, 10, "010"},
        {"hexadecimal", "[S]\nK=0x1F\n", "S", "K", 7, 31, "0x1F"},
        {"hexadecimal upper X", "[S]\nK=0XfFz\n", "S", "K", 7, 255, "0XfFz"},
        {"0x alone", "[S]\nK=0x\n", "S", "K", 7, 0, "0x"},
        {"0x without hex digit", "[S]\nK=0xg\n", "S", "K", 7, 0, "0xg"},
        {"not a number gives 0", "[S]\nK=abc\n", "S", "K", 7, 0, "abc"},
        {"plus sign", "[S]\nK=+5\n", "S", "K", 7, 5, "+5"},
        {"minus one", "[S]\nK=-1\n", "S", "K", 7, 4294967295u, "-1"},
        {"minus hexadecimal", "[S]\nK=-0x10\n", "S", "K", 7, 4294967280u, "-0x10"},
        {"most negative", "[S]\nK=-2147483648\n", "S", "K", 7, 2147483648u, "-2147483648"},
        {"sign alone", "[S]\nK=-\n", "S", "K", 7, 0, "-"},
        {"blank after sign", "[S]\nK=- 5\n", "S", "K", 7, 0, "- 5"},
        {"two signs", "[S]\nK=--5\n", "S", "K", 7, 0, "--5"},
        {"largest", "[S]\nK=4294967295\n", "S", "K", 7, 4294967295u, "4294967295"},
        {"wraps at 2^32", "[S]\nK=4294967297\n", "S", "K", 7, 1, "4294967297"},
        {"wraps many times", "[S]\nK=99999999999\n", "S", "K", 7, 1215752191u, "99999999999"},
        {"hexadecimal wraps", "[S]\nK=0x1000000005\n", "S", "K", 7, 5, "0x1000000005"},
    };
    for (const parse_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<char[]> data = exact_copy(c.text);
        EXPECT_EQ(profile_get_int(data.get(), c.text.size(), c.section, c.key, c.def), c.wantInt);
        // The string keeps the text that the number reading skips or stops at: "12abc" is 12 above
        // and the whole "12abc" here.
        EXPECT_EQ(read_string(c.text, c.section, c.key), c.wantStr);
    }
}

// A null section, key or data counts as not found and gives the default. A null string default
// matters only when the key is missing, and then acts as an empty string.
TEST(ProfileParse, NullNamesAndDataGiveDefaults)
{
    const std::string text = "[S]\nK=5\n";
    EXPECT_EQ(profile_get_int(text.data(), text.size(), nullptr, "K", 7), 7u);
    EXPECT_EQ(profile_get_int(text.data(), text.size(), "S", nullptr, 7), 7u);
    EXPECT_EQ(profile_get_int(nullptr, 0, "S", "K", 7), 7u);
    char out[8];
    EXPECT_EQ(profile_get_string(text.data(), text.size(), "S", "K", nullptr, out, sizeof out),
              1u);
    // L is not in the text, so the null default is used: length 0, and the buffer is still
    // terminated.
    EXPECT_EQ(profile_get_string(text.data(), text.size(), "S", "L", nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

// wantLen leaves out the terminator, which takes one byte of size: with size 3, "abcdef" becomes
// "ab" and a NUL, length 2.
struct buffer_case {
    const char *key;  // "K" holds abcdef; "L" is missing, default "dflt"
    uint32_t size;
    uint32_t wantLen;
    const char *want;
};

// The value and the default are cut by the same rule, and the length returned is that of the cut
// text, not of the whole one.
TEST(ProfileParse, SmallBuffersCutAndTerminate)
{
    const std::string text = "[S]\nK=abcdef\n";
    const buffer_case cases[] = {
        {"K", 0, 0, ""},       {"K", 1, 0, ""},        {"K", 3, 2, "ab"},
        {"K", 6, 5, "abcde"},  {"K", 7, 6, "abcdef"},  {"K", 12, 6, "abcdef"},
        {"L", 1, 0, ""},       {"L", 3, 2, "df"},      {"L", 5, 4, "dflt"},
    };
    for (const buffer_case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        // Larger than the biggest size in the table, 12, so that the bytes from size onwards are
        // left as guards to be checked below.
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(profile_get_string(text.data(), text.size(), "S", c.key, "dflt", out, c.size),
                  c.wantLen);
        // With size 0 there is no room even for a terminator, so the first byte must keep its '#'.
        if (c.size == 0) {
            EXPECT_EQ(out[0], '#');
        } else {
            // Compares one byte more than the length, so that the terminator is checked together
            // with the text.
            EXPECT_EQ(std::string(out, c.wantLen + 1), std::string(c.want) + '\0');
        }
        for (uint32_t i = c.size; i < sizeof out; i++)
            EXPECT_EQ(out[i], '#') << "written past the buffer at " << i;
    }
    char out[4] = "##";
    // A null buffer gives 0 even when the size claims room for 4 bytes.
    EXPECT_EQ(profile_get_string(text.data(), text.size(), "S", "K", "dflt", nullptr, 4), 0u);
    EXPECT_EQ(profile_get_string(text.data(), text.size(), "S", "K", "dflt", out, 0), 0u);
    EXPECT_STREQ(out, "##");
}

TEST(ProfileParse, NameOf254SurvivesA255Buffer)
{
    // 254 characters and the terminator fill the 255 bytes exactly; the longer names must be cut
    // to the same 254.
    for (size_t len : {size_t{254}, size_t{255}, size_t{300}, size_t{100000}}) {
        SCOPED_TRACE(len);
        std::string name(len, 'n');
        name[0] = 'A';
        // Index 253 is the last character that fits, so a cut one byte too early would lose the Z.
        name[253] = 'Z';
        const std::string text = "[0x7fff]\nNAME=" + name + "\n";
        const std::string got = read_string(text, "0x7fff", "NAME", 255);
        EXPECT_EQ(got, name.substr(0, 254));
    }
}

// Garbage from the bytes that matter to the parser never makes the reader
// read or write outside its buffers, and the result always matches the
// text written.
TEST(ProfileParse, GarbageIsSafe)
{
    static const char alphabet[] = "[]=;#\"' \t\r\n\0kKsS05x-+\xEF\xBB\xBF";
    // A fixed seed repeats the same sequence of texts on each run, so a failure can be reproduced.
    std::mt19937 rng(1327);
    std::uniform_int_distribution<size_t> len(0, 40);
    // sizeof counts the terminator the compiler adds, so the last real index is sizeof - 2. The
    // NUL inside the alphabet is one of the bytes to pick.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    for (int round = 0; round < 20000; round++) {
        std::string text(len(rng), ' ');
        for (char &c : text)
            c = alphabet[pick(rng)];
        std::unique_ptr<char[]> data = exact_copy(text);
        // "dflt!" and its terminator fill these 6 bytes exactly, so the default fits with nothing
        // to spare.
        char out[6];
        const uint32_t n =
            profile_get_string(data.get(), text.size(), "s", "k", "dflt!", out, sizeof out);
        // An ASSERT, so that the first bad text ends the test instead of being followed by
        // thousands of similar reports.
        ASSERT_LT(n, sizeof out) << testing::PrintToString(text);
        ASSERT_EQ(n, std::strlen(out)) << testing::PrintToString(text);
        // The number has no simple expected value here; the call is made only so that a read
        // outside the block is caught.
        profile_get_int(data.get(), text.size(), "s", "k", 7);
    }
}

// Gives each test its own empty directory and puts the current directory back afterwards, because
// some tests change it for the whole process.
class ProfileFiles : public testing::Test {
protected:
    void SetUp() override
    {
        saved = std::filesystem::current_path();
        // mkdtemp replaces the six X in place, so it needs a writable string.
        std::string tmpl = testing::TempDir() + "profile.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // Symbolic links are resolved, because a test compares dir with the path profile_path
        // builds from the current directory, and the system reports that one resolved.
        dir = std::filesystem::canonical(tmpl).string();
    }
    void TearDown() override
    {
        // Leaves the test's directory before it is removed. saved is absolute, so this works even
        // when the current directory no longer exists.
        ASSERT_EQ(chdir(saved.c_str()), 0);
        std::error_code ec;
        // With ec given, a failed removal is ignored rather than thrown.
        std::filesystem::remove_all(dir, ec);
    }
    std::string saved;
    std::string dir;
};

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    // A failed ASSERT returns from this helper only; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(f.good()) << path;
}

// The tracker's defaults, read as the tracker reads its five keys.
void expect_defaults(const std::string &path)
{
    EXPECT_EQ(GetPrivateProfileIntA("0xffff", "BASE", 2290000, path.c_str()), 2290000u);
    // The default -2 comes back unsigned: 4294967296 - 2 = 4294967294.
    EXPECT_EQ(GetPrivateProfileIntA("0xffff", "OFFSET", -2, path.c_str()), 4294967294u);
    char name[255];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(GetPrivateProfileStringA("0xffff", "NAME", "Unknown network", name, sizeof name,
                                       path.c_str()),
              15u);
    EXPECT_STREQ(name, "Unknown network");
}

// Each value differs from the defaults in expect_defaults, so a test that expects defaults fails
// if this file is read after all.
const char *const kGoodProfile = "[0xffff]\nBASE=1\nOFFSET=1\nNAME=x\n";

TEST_F(ProfileFiles, MissingDirectoryOrPipeGivesDefaults)
{
    {
        // Must come first: the next block creates a directory under this same name.
        SCOPED_TRACE("missing");
        expect_defaults(dir + "/pelmora.ini");
    }
    {
        SCOPED_TRACE("directory");
        ASSERT_EQ(mkdir((dir + "/pelmora.ini").c_str(), 0755), 0);
        expect_defaults(dir + "/pelmora.ini");
    }
    {
        SCOPED_TRACE("pipe without a writer");
        // A plain blocking open of a pipe for reading waits until a writer comes, so a reader that
        // did this would hang here instead of giving defaults.
        ASSERT_EQ(mkfifo((dir + "/fifo.ini").c_str(), 0644), 0);
        expect_defaults(dir + "/fifo.ini");
    }
    {
        SCOPED_TRACE("missing directory on the way");
        expect_defaults(dir + "/none/pelmora.ini");
    }
}

// profile_load tells a missing file (no error for the profile rules) from
// one that exists but cannot be read, and reads a file whole.
TEST_F(ProfileFiles, LoadTellsMissingFromUnreadable)
{
    write_file(dir + "/good.ini", kGoodProfile);
    ASSERT_EQ(mkdir((dir + "/dir.ini").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.ini").c_str(), 0644), 0);
    // Only the first row succeeds. ENOTDIR comes from a path that passes through a regular file,
    // and /dev/zero stands for a device that never reaches an end.
    const struct {
        std::string path;
        int err;
        std::string text;
    } cases[] = {
        {dir + "/good.ini", 0, kGoodProfile},
        {dir + "/missing.ini", ENOENT, ""},
        {dir + "/none/pelmora.ini", ENOENT, ""},
        {dir + "/good.ini/pelmora.ini", ENOTDIR, ""},
        {dir + "/dir.ini", EISDIR, ""},
        {dir + "/fifo.ini", EINVAL, ""},
        {"/dev/zero", EINVAL, ""},
    };
    for (const auto &c : cases) {
        // Starts non-empty to show that a load replaces the old content, and leaves the string
        // empty when it fails.
        std::string text = "left over";
        EXPECT_EQ(profile_load(c.path.c_str(), &text), c.err) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
    }
}

TEST_F(ProfileFiles, UnreadableFileGivesDefaults)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their permissions";
    const std::string path = dir + "/pelmora.ini";
    write_file(path, kGoodProfile);
    // The file exists but may not be opened. Removing it later needs rights on the directory only,
    // so TearDown still works.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    expect_defaults(path);
}

// The example profile of README.md, written with Windows line ends and
// a byte-order mark, found through profile_path in the current directory.
TEST_F(ProfileFiles, ExampleProfileWithWindowsLineEnds)
{
    const std::string text =
        "\xEF\xBB\xBF; networks heard on the harbour receiver\r\n"
        "[0xffff]\r\n"
        "BASE = 2290000\r\n"
        "\r\n"
        "[0x7FFF]\r\n"
        "Name = \"Harbour network\"\r\n"
        "BASE = 2290000\r\n"
        "OFFSET = 1\r\n"
        "STEP = 250\r\n"
        "CC = 2290000\r\n";
    write_file(dir + "/pelmora.ini", text);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string path = profile_path("pelmora.ini");
    EXPECT_EQ(path, dir + "/pelmora.ini");
    const char *p = path.c_str();
    // The section and the NAME key are asked for in another letter case than the file uses, and
    // each default differs from the value in the file, so a missed lookup shows.
    EXPECT_EQ(GetPrivateProfileIntA("0x7fff", "BASE", 1, p), 2290000u);
    EXPECT_EQ(GetPrivateProfileIntA("0x7fff", "OFFSET", 2, p), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("0x7fff", "STEP", 125, p), 250u);
    EXPECT_EQ(GetPrivateProfileIntA("0x7fff", "CC", 1, p), 2290000u);
    char name[255];
    EXPECT_EQ(GetPrivateProfileStringA("0x7fff", "NAME", "Unknown network", name, sizeof name, p),
              15u);
    EXPECT_STREQ(name, "Harbour network");
    EXPECT_EQ(GetPrivateProfileIntA("0xffff", "BASE", 1, p), 2290000u);
    // [0xffff] has no OFFSET, so the default 2 is returned and not the 1 of the other section.
    EXPECT_EQ(GetPrivateProfileIntA("0xffff", "OFFSET", 2, p), 2u);
    EXPECT_EQ(GetPrivateProfileStringA("0x0001", "NAME", "Unknown network", name, sizeof name, p),
              15u);
    EXPECT_STREQ(name, "Unknown network");
}

TEST_F(ProfileFiles, TenMegabyteFileWithLongLines)
{
    // A comment line of 3 MiB, then a section whose BASE and NAME must not be taken for the wanted
    // ones. Padding passes 10 MiB before the wanted section is added, so a reader that stopped
    // early would return the default 7.
    std::string text = "; " + std::string(3u << 20, 'c') + "\r\n[other]\r\n";
    while (text.size() < (10u << 20))
        text += "BASE=1\r\nNAME=other\r\n";
    const std::string name(200000, 'h');
    text += "[0x0509]\r\nBASE=1620625\r\nNAME=" + name + "\r\n";
    write_file(dir + "/big.ini", text);
    const std::string path = dir + "/big.ini";
    const char *p = path.c_str();
    EXPECT_EQ(GetPrivateProfileIntA("0x0509", "BASE", 7, p), 1620625u);
    // One byte more than the name, for the terminator, so that all 200000 characters come back
    // uncut.
    std::vector<char> out(name.size() + 1);
    EXPECT_EQ(GetPrivateProfileStringA("0x0509", "NAME", "", out.data(), out.size(), p),
              name.size());
    EXPECT_EQ(std::string(out.data()), name);
}

TEST_F(ProfileFiles, RemovedCurrentDirectoryFallsBackToTheBareName)
{
    const std::string sub = dir + "/gone";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(chdir(sub.c_str()), 0);
    write_file("pelmora.ini", kGoodProfile);
    // rmdir takes only an empty directory, so the file has to go first.
    ASSERT_EQ(unlink((sub + "/pelmora.ini").c_str()), 0);
    ASSERT_EQ(rmdir(sub.c_str()), 0);
    // The process now stands in a directory without a name, so no absolute path can be built and
    // the name comes back as it was given.
    EXPECT_EQ(profile_path("pelmora.ini"), "pelmora.ini");
    expect_defaults(profile_path("pelmora.ini"));
}

// A current directory longer than the system will name: whichever way
// profile_path goes, its result reaches the file in that directory.
TEST_F(ProfileFiles, VeryLongCurrentDirectoryStillFindsTheFile)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string part(200, 'd');
    // 30 levels of 200 characters and a slash make 6030 bytes, more than Linux's PATH_MAX of 4096,
    // while each single name stays within the usual limit of 255.
    const int depth = 30;
    int made = 0;
    for (; made < depth; made++) {
        // Goes down one level at a time by relative name, since the full path would be too long
        // for a single call.
        if (mkdir(part.c_str(), 0755) != 0 || chdir(part.c_str()) != 0)
            break;
    }
    // An EXPECT, so that after a failure the test still reaches the loop below that climbs out and
    // removes the levels made.
    EXPECT_EQ(made, depth);
    if (made == depth) {
        write_file("pelmora.ini", "[0xffff]\nBASE=42\n");
        EXPECT_EQ(GetPrivateProfileIntA("0xffff", "BASE", 7, profile_path("pelmora.ini").c_str()),
                  42u);
        unlink("pelmora.ini");
    }
    // Steps out of each level before removing it, deepest first, so every directory is empty when
    // rmdir reaches it.
    for (; made > 0; made--) {
        EXPECT_EQ(chdir(".."), 0);
        EXPECT_EQ(rmdir(part.c_str()), 0);
    }
}

}  // namespace
