// SPDX-License-Identifier: GPL-2.0-or-later
// Temporary directories, files and texts of the tests.
#include "text.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives tests a scratch directory of their own and helpers to read files and prepare captured text
// for comparison. The constructor makes the directory and the destructor clears it; write and read
// take names relative to its path, and both read and log end in slurp. mask_times walks the text
// with time_text_at, so that output holding changing times can be compared exactly.
temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer, and path is
    // taken only after it has succeeded.
    if (!mkdtemp(pattern.data()))
        std::abort();
    path = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    // The owner's rights come back first, because remove_all cannot empty a directory that was
    // made read-only. Errors go to ec, as a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

void temp_dir::write(const std::string &name, const std::string &text) const
{
    std::ofstream(path + "/" + name, std::ios::binary) << text;
}

std::string temp_dir::read(const std::string &name) const
{
    return slurp(path + "/" + name);
}

std::string temp_dir::log() const
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path + "/log.txt", ec);
    return std::filesystem::is_regular_file(st) ? read("log.txt") : "";
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

namespace {

// Whether text holds a time text ("Thu Dec 18 09:28:47 2026\n") at at.
bool time_text_at(const std::string &text, size_t at)
{
    static const char shape[] = "Aaa Aaa _9 99:99:99 9999\n";  // A upper, a lower, 9 digit, _ blank or digit
    // mask_times keeps at below text.size(), so the subtraction cannot wrap.
    if (text.size() - at < sizeof shape - 1)
        return false;
    for (size_t i = 0; i < sizeof shape - 1; i++) {
        // The is... functions are undefined for negative values, which a plain char can hold.
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        const char want = shape[i];
        const bool ok = want == 'A'   ? std::isupper(c)
                        : want == 'a' ? std::islower(c)
                        : want == '9' ? std::isdigit(c)
                        : want == '_' ? (c == ' ' || std::isdigit(c))
                                      : c == static_cast<unsigned char>(want);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

std::string mask_times(const std::string &text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (time_text_at(text, at)) {
            out += "<TIME>\n";
            // The length of shape without its null: 11 for the date, 9 for the time, 5 for year
            // and newline.
            at += 25;
        } else {
            out += text[at++];
        }
    }
    return out;
}
