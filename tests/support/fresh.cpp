// Child processes and temporary directories for tests.
#include "fresh.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    path = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ec;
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
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

int wait_status(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string out_name(const temp_dir &dir) { return dir.path + "/.stdout"; }

// The directory's log.txt when it is a plain file (not a link to a device).
std::string log_of(const temp_dir &dir)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.path + "/log.txt", ec)))
        return "";
    return dir.read("log.txt");
}

}  // namespace

fresh_result run_fresh(const temp_dir &dir, const std::function<void()> &body)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out_name(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(dir.path.c_str()) != 0)
            _exit(120);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    const int status = wait_status(pid);
    return {status, dir.read(".stdout"), log_of(dir)};
}

fresh_result run_program(const temp_dir &dir, const std::string &program,
                         const std::string &input, const std::string &args)
{
    const std::string command = "cd '" + dir.path + "' && exec '" + program + "' " + args + " < '" +
                                (input.empty() ? std::string("/dev/null") : input) + "' > '" +
                                out_name(dir) + "'";
    const int raw = std::system(command.c_str());
    const int status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return {status, dir.read(".stdout"), log_of(dir)};
}

namespace {

// Whether text holds a time text ("Thu Dec 18 09:28:47 2026\n") at at.
bool time_text_at(const std::string &text, size_t at)
{
    static const char shape[] = "Aaa Aaa _9 99:99:99 9999\n";  // A upper, a lower, 9 digit, _ blank or digit
    if (text.size() - at < sizeof shape - 1)
        return false;
    for (size_t i = 0; i < sizeof shape - 1; i++) {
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
            at += 25;
        } else {
            out += text[at++];
        }
    }
    return out;
}
