#include "shell/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "common/write_guard.h"
#include "platform/platform.h"
#include "shell/messages.h"
#include "shell/run_state.h"

namespace tb::shell {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBannerWidth = 120;
// The log lists the environment: for the user's eyes only.
constexpr mode_t kLogMode = 0600;

fs::path gLogFile;
Clock gClock = [] { return std::chrono::system_clock::now(); };

std::tm LocalTime(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    return tm;
}

std::string Format(std::chrono::system_clock::time_point t, const char* pattern) {
    const std::tm tm = LocalTime(t);
    char buf[64];
    const auto n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

bool IsPlainFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Opens a log file for writing; never through a symbolic link (one planted at the log's name
// after the start included), and only a plain file: O_NONBLOCK keeps a FIFO from hanging the run.
UniqueFd OpenLogFile(const fs::path& file, int flags) {
    UniqueFd fd(
        ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, kLogMode));
    if (fd && !IsPlainFile(fd.get())) fd.reset();
    return fd;
}

void AppendToLog(std::string_view text) {
    if (gLogFile.empty()) return;
    const UniqueFd fd = OpenLogFile(gLogFile, O_APPEND | O_CREAT);
    if (!fd) return;  // the line is lost and the run goes on
    WriteAll(fd.get(), text);
}

// "<TEMP>/<title>", made private when we make it; a link at that name (TEMP may be shared) or a
// folder we cannot write gives TEMP itself, as when the folder cannot be made.
fs::path DefaultLogFolder() {
    const fs::path temp = platform::TempVariable().value;
    const fs::path folder = temp / std::string(kAppTitle);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return temp;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0)
        return temp;
    return folder;
}

// The default name is predictable, so it is made exclusively: when it is taken (another run in
// the same second, or anything planted there) "_2", "_3"... is added to it, rather than opening
// what is there. Empty when no name could be had.
fs::path CreateDefaultLog(std::string_view stem, UniqueFd& fd) {
    const fs::path folder = DefaultLogFolder();
    std::string name = Format(gClock(), "%Y-%m-%d_%H%M%S_");
    name += !TrimBlanks(stem).empty()
                ? std::string(stem)
                : platform::ProgramFileName() + "_PID" + std::to_string(::getpid());
    for (int n = 1; n <= 100; ++n) {
        const fs::path file = folder / (name + (n > 1 ? "_" + std::to_string(n) : "") + ".log");
        fd = OpenLogFile(file, O_CREAT | O_EXCL);
        if (fd || errno != EEXIST) return file;
    }
    return {};
}

// Copies an existing log to its ".bak": never through a link at the ".bak" name (such a link is
// replaced), mode 0600 for a new one. True when there was nothing to copy.
bool CopyToBackup(const fs::path& from, const fs::path& backup) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in) return errno == ENOENT;
    if (!IsPlainFile(in.get())) return false;
    UniqueFd out = OpenLogFile(backup, O_CREAT | O_TRUNC);
    if (!out && errno == ELOOP && ::unlink(backup.c_str()) == 0)
        out = OpenLogFile(backup, O_CREAT | O_EXCL);
    if (!out) return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out.get(), std::string_view(buf, static_cast<std::size_t>(n)))) return false;
    }
}

// Why `path` may not be this run's log; the file is not touched.
std::optional<std::string> WhyNotLog(const fs::path& path) {
    if (auto why = WhyNotWritable(path, RunPathRole::Log)) return why;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return std::string("it is a symbolic link");
        if (::access(path.c_str(), W_OK) != 0) return std::string("it cannot be written");
    }
    const fs::path backup = path.string() + ".bak";
    if (auto other = ConflictingRunPath(backup, RunPathRole::Log))
        return "its copy " + backup.string() + " would replace " + *other;
    return std::nullopt;
}

std::string BannerField(std::string_view label, std::string_view value) {
    std::string line = std::string(label) + std::string(value);
    if (line.size() < kBannerWidth - 1) line.resize(kBannerWidth - 1, ' ');
    return line + "*";
}

bool IsSecretName(std::string_view name) {
    // The working folders, although their names end in PWD.
    if (IEquals(name, "PWD") || IEquals(name, "OLDPWD")) return false;
    const std::string upper = ToUpperAscii(name);
    for (const char* word : {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL", "AUTH"})
        if (upper.find(word) != std::string::npos) return true;
    return upper.ends_with("PWD");
}

// "pwd=" and "password=" of connection strings: the value up to the next ";", or a value in
// braces (ODBC's quoting, which may hold ";") up to its "}".
void MaskConnectionPasswords(std::string& text) {
    for (const std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
        std::size_t from = 0;
        for (std::size_t at; (at = IFind(text, key, from)) != std::string::npos;) {
            std::size_t start = at + key.size();
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            if (start >= text.size() || text[start] != '=') {
                from = at + 1;
                continue;
            }
            ++start;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            std::size_t end;
            if (start < text.size() && text[start] == '{') {
                end = text.find('}', start);
                end = end == std::string::npos ? text.size() : end + 1;
            } else {
                end = text.find(';', start);
                if (end == std::string::npos) end = text.size();
            }
            if (end > start) text.replace(start, end - start, "****");
            from = start;
        }
    }
}

// "scheme://user:password@host": everything between the first ":" after the user and the last
// "@" before a blank, so that a password holding "/" or "@" is masked whole (a path or a second
// URL behind it may be masked too: that errs on the safe side).
void MaskUrlPasswords(std::string& text) {
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("://", from)) != std::string::npos;) {
        const std::size_t start = at + 3;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        const std::size_t atSign = text.rfind('@', end - 1);
        const std::size_t colon = text.find(':', start);
        if (atSign != std::string::npos && atSign >= start && colon < atSign && colon + 1 < atSign)
            text.replace(colon + 1, atSign - colon - 1, "****");
        from = start;
    }
}

class ShellSink final : public LogSink {
  public:
    void Line(std::string_view text) override { shell::LogLine(text); }
    void Raw(std::string_view text) override { shell::LogRaw(text); }
    void Status(std::string_view messageTemplate) override { shell::ShowStatus(messageTemplate); }
};

}  // namespace

std::string CentredStarLine(std::string_view text) {
    const std::size_t left = text.size() >= kBannerWidth ? 0 : (kBannerWidth - text.size()) / 2;
    std::string line(left, '*');
    line += text;
    if (line.size() < kBannerWidth) line.resize(kBannerWidth, '*');
    return line;
}

std::string MaskSecrets(std::string_view text) {
    std::string masked(text);
    MaskConnectionPasswords(masked);
    MaskUrlPasswords(masked);
    return masked;
}

std::string EnvironmentLine(std::string_view variable) {
    const auto eq = variable.find('=');
    const std::string_view name = variable.substr(0, eq);
    std::string text(variable);
    if (eq != std::string_view::npos)
        text = std::string(name) + "=" +
               (IsSecretName(name) ? std::string("****") : MaskSecrets(variable.substr(eq + 1)));
    const std::size_t gap = name.size() > 24 ? name.size() - 24 : 24 - name.size();
    return ReplaceAll(text, "=", std::string(gap, ' '));
}

std::string LogBanner(std::string_view description) {
    const fs::path program = platform::ProgramPath();
    std::string date;
    std::string size;
    struct stat st {};
    if (::stat(program.c_str(), &st) == 0) {
        date = Format(std::chrono::system_clock::from_time_t(st.st_mtime), "%Y-%m-%d %H:%M:%S");
        size = std::to_string(st.st_size) + " Bytes";
    }
    const std::string stars(kBannerWidth, '*');
    std::string out = stars + "\r\n";
    out += BannerField("*  Application:   ", kAppTitle) + "\r\n";
    out += BannerField("*  Path:          ", program.string()) + "\r\n";
    out += BannerField("*  Version:       ", platform::ProgramVersion()) + "\r\n";
    out += BannerField("*  Date:          ", date) + "\r\n";
    out += BannerField("*  Size:          ", size) + "\r\n";
    if (!TrimBlanks(description).empty())
        out += BannerField("*  Description:   ", description) + "\r\n";
    out += stars + "\r\n";
    out += "\r\nLog starting at " + Format(gClock(), "%Y-%m-%d %H:%M:%S") + "\r\n\r\n";
    out += CentredStarLine("Begin of environment variables") + "\r\n";
    for (const auto& v : platform::EnvironmentStrings()) out += EnvironmentLine(v) + "\r\n";
    out += CentredStarLine("End of environment variables") + "\r\n\r\n";
    return out;
}

std::optional<std::string> OpenLog(std::string_view description, std::string_view stem,
                                   const fs::path& path) {
    std::error_code ec;
    std::optional<std::string> refusal;
    UniqueFd fd;
    gLogFile.clear();
    if (!path.empty() && fs::is_directory(path.has_parent_path() ? path.parent_path() : ".", ec)) {
        const fs::path named = fs::absolute(path, ec);
        const fs::path backup = named.string() + ".bak";
        std::optional<std::string> why = WhyNotLog(named);
        if (!why && !CopyToBackup(named, backup))
            why = "its copy " + backup.string() + " cannot be written";
        if (why) {
            refusal = "Cannot write the log file " + path.string() + ": " + *why + ".";
        } else {
            gLogFile = named;
            fd = OpenLogFile(named, O_CREAT | O_TRUNC);
        }
    }
    if (gLogFile.empty()) gLogFile = CreateDefaultLog(stem, fd);
    if (fd) WriteAll(fd.get(), LogBanner(description));
    if (!gLogFile.empty()) RegisterRunPath(gLogFile, RunPathRole::Log, "log file");
    return refusal;
}

void SetLogFileName(const fs::path& path) {
    gLogFile = path;
}
const fs::path& GetLogFileName() {
    return gLogFile;
}

void LogLine(std::string_view text) {
    if (!TrimBlanks(text).empty()) {
        const auto now = gClock();
        // The hundredths of the second, as the Windows product showed them.
        const auto centis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000 / 10;
        const std::string hundredths{static_cast<char>('0' + centis / 10),
                                     static_cast<char>('0' + centis % 10)};
        AppendToLog(Format(now, "%Y-%m-%d %H:%M:%S") + "." + hundredths + "  " + std::string(text) +
                    "\r\n");
    }
    if (CurrentRun().consoleEnabled) WriteConsoleLine(text);
}

void LogRaw(std::string_view text) {
    AppendToLog(std::string(text) + "\r\n");
}

void LogFileContent(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string body;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        body += line + "\r\n";
    }
    AppendToLog(CentredStarLine("Begin of '" + file.string() + "' file") + "\r\n" + body +
                CentredStarLine("End of '" + file.string() + "' file") + "\r\n\r\n");
}

void WriteConsoleLine(std::string_view text) {
    platform::ConsoleWrite(std::string(text) + "\r\n");
}

void InstallLogSink() {
    static ShellSink sink;
    SetLogSink(&sink);
}

void SetLogClock(Clock clock) {
    gClock = std::move(clock);
}

}  // namespace tb::shell
