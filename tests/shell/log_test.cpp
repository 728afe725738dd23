#include "common/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <regex>

#include "common/text.h"
#include "common/write_guard.h"
#include "shell/log_file.h"
#include "shell/messages.h"
#include "shell/run_state.h"
#include "support/test_support.h"

namespace tb::shell {
namespace {

using test::ReadFile;
using test::TempDir;

// 2024-05-17 09:41:07.32 local time.
std::chrono::system_clock::time_point FixedTime() {
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 4;
    tm.tm_mday = 17;
    tm.tm_hour = 9;
    tm.tm_min = 41;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::milliseconds(327);
}

namespace fs = std::filesystem;

unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLogClock(FixedTime);
        CurrentRun().consoleEnabled = false;
        SetLogFileName(dir / "run.log");
        ClearRunPaths();
        const char* temp = std::getenv("TEMP");
        if (temp) savedTemp = temp;
        fs::create_directories(dir / "temp");
        setenv("TEMP", (dir / "temp").c_str(), 1);
    }
    void TearDown() override {
        SetLogFileName({});
        ClearRunPaths();
        if (savedTemp)
            setenv("TEMP", savedTemp->c_str(), 1);
        else
            unsetenv("TEMP");
    }
    // The default log name at the fixed time, with the stem "stem".
    fs::path DefaultName(const std::string& suffix = "") const {
        return dir / "temp" / "Tarnbrook" / ("2024-05-17_094107_stem" + suffix + ".log");
    }
    TempDir dir;
    std::optional<std::string> savedTemp;
};

TEST_F(LogTest, LineFormatAndBlankLines) {
    LogLine("Started from 4312");
    LogLine("   ");  // blank: no file line
    LogRaw("raw text");
    EXPECT_EQ(ReadFile(dir / "run.log"),
              "2024-05-17 09:41:07.32  Started from 4312\r\nraw text\r\n");
}

TEST_F(LogTest, ConsoleEchoWithoutTime) {
    CurrentRun().consoleEnabled = true;
    testing::internal::CaptureStdout();
    LogLine("hello");
    LogLine("   ");
    LogRaw("not on the console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\r\n   \r\n");
    CurrentRun().consoleEnabled = false;
}

TEST_F(LogTest, MissingFolderLosesTheLineButNotTheRun) {
    SetLogFileName(dir / "gone" / "x.log");
    LogLine("lost");
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST_F(LogTest, OpenLogBannerBackupAndDefaultName) {
    test::WriteFile(dir / "run.log", "old run\r\n");
    OpenLog("Tarnbrook", "Tarnbrook", dir / "run.log");
    EXPECT_EQ(ReadFile(dir / "run.log.bak"), "old run\r\n");
    const std::string log = ReadFile(dir / "run.log");
    EXPECT_EQ(log.find("old run"), std::string::npos);
    const auto lines = Split(log, "\r\n");
    EXPECT_EQ(lines[0], std::string(120, '*'));
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(lines[i].size(), 120u) << lines[i];
        EXPECT_EQ(lines[i].back(), '*');
    }
    EXPECT_TRUE(lines[1].starts_with("*  Application:   Tarnbrook "));
    EXPECT_TRUE(lines[6].starts_with("*  Description:   Tarnbrook "));
    EXPECT_EQ(lines[7], std::string(120, '*'));
    EXPECT_EQ(lines[9], "Log starting at 2024-05-17 09:41:07");
    EXPECT_EQ(lines[11], CentredStarLine("Begin of environment variables"));
    EXPECT_TRUE(log.ends_with(CentredStarLine("End of environment variables") + "\r\n\r\n"));

    // A folder that does not exist: the default name in TEMP/Tarnbrook.
    EXPECT_EQ(OpenLog("", "stem", dir / "missing" / "x.log"), std::nullopt);
    EXPECT_EQ(GetLogFileName(), DefaultName());
    EXPECT_EQ(ReadFile(GetLogFileName()).find("Description"), std::string::npos);
}

TEST_F(LogTest, DefaultNameIsMadeNewAndPrivate) {
    const mode_t old = ::umask(0);
    EXPECT_EQ(OpenLog("", "stem", {}), std::nullopt);
    ::umask(old);
    EXPECT_EQ(GetLogFileName(), DefaultName());
    EXPECT_EQ(Mode(DefaultName()), 0600u);
    EXPECT_EQ(Mode(DefaultName().parent_path()), 0700u);
    EXPECT_EQ(ConflictingRunPath(DefaultName(), RunPathRole::Output),
              "the log file " + DefaultName().string());
}

TEST_F(LogTest, TakenDefaultNameIsNeverOpened) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& victim)> plant;
    } cases[] = {
        {"link to a file elsewhere",
         [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
        {"dangling link",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("/nowhere/x", at); }},
        {"log of another run in the same second",
         [](const fs::path& at, const fs::path& victim) { fs::copy_file(victim, at); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "temp" / "Tarnbrook");
        fs::create_directories(dir / "temp" / "Tarnbrook");
        test::WriteFile(dir / "victim", "not a log\n");
        c.plant(DefaultName(), dir / "victim");
        OpenLog("", "stem", {});
        LogLine("a line");
        EXPECT_EQ(ReadFile(dir / "victim"), "not a log\n") << c.name;
        EXPECT_FALSE(fs::exists("/nowhere/x")) << c.name;
        EXPECT_EQ(GetLogFileName(), DefaultName("_2")) << c.name;
        EXPECT_EQ(Mode(DefaultName("_2")), 0600u) << c.name;
        EXPECT_TRUE(ReadFile(DefaultName("_2")).ends_with("  a line\r\n")) << c.name;
    }
}

TEST_F(LogTest, LinkAtTheDefaultFolderIsNotFollowed) {
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "temp" / "Tarnbrook");
    OpenLog("", "stem", {});
    EXPECT_EQ(GetLogFileName(), dir / "temp" / "2024-05-17_094107_stem.log");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(LogTest, LinkPlantedAtTheLogNameAfterTheStartIsNotFollowed) {
    test::WriteFile(dir / "victim", "not a log\n");
    // The log of the batch writer is only named, not opened; the same rule holds for it.
    for (const bool opened : {true, false}) {
        fs::remove(dir / "run.log");
        if (opened) {
            OpenLog("", "stem", dir / "run.log");
            fs::remove(dir / "run.log");
        } else {
            SetLogFileName(dir / "run.log");
        }
        fs::create_symlink(dir / "victim", dir / "run.log");
        LogLine("a line");
        LogRaw("raw");
        EXPECT_EQ(ReadFile(dir / "victim"), "not a log\n") << opened;
        EXPECT_TRUE(fs::is_symlink(dir / "run.log")) << opened;
    }
}

TEST_F(LogTest, NamedLogThatMayNotBeWrittenIsRefused) {
    struct Case {
        const char* name;
        // Makes what /log names and returns the reason expected.
        std::function<std::string(const fs::path& log)> setup;
    } cases[] = {
        {"directory",
         [](const fs::path& log) {
             fs::create_directories(log);
             return std::string("it is a directory");
         }},
        {"input of the run",
         [](const fs::path& log) {
             test::WriteFile(log, "SQLite format 3");
             RegisterRunPath(log, RunPathRole::Input, "plant database");
             return "it is the plant database " + log.string();
         }},
        {"output of the run",
         [](const fs::path& log) {
             RegisterRunPath(log, RunPathRole::Output, "output file");
             return "it is the output file " + log.string();
         }},
        {"input reached through a link",
         [](const fs::path& log) {
             test::WriteFile(log.string() + ".db", "SQLite format 3");
             RegisterRunPath(log.string() + ".db", RunPathRole::Input, "plant database");
             fs::create_symlink(log.string() + ".db", log);
             return "it is the plant database " + log.string() + ".db";
         }},
        {"link to a file elsewhere",
         [](const fs::path& log) {
             test::WriteFile(log.string() + ".db", "SQLite format 3");
             fs::create_symlink(log.string() + ".db", log);
             return std::string("it is a symbolic link");
         }},
        {"input at the backup's name",
         [](const fs::path& log) {
             test::WriteFile(log, "old log");
             test::WriteFile(log.string() + ".bak", "SQLite format 3");
             RegisterRunPath(log.string() + ".bak", RunPathRole::Input, "plant database");
             return "its copy " + log.string() + ".bak would replace the plant database " +
                    log.string() + ".bak";
         }},
    };
    for (const auto& c : cases) {
        TempDir case_dir;
        ClearRunPaths();
        const fs::path log = case_dir / "x.log";
        const std::string reason = c.setup(log);
        const auto before = fs::is_regular_file(log) ? ReadFile(log) : std::string();
        EXPECT_EQ(OpenLog("", "stem", log),
                  "Cannot write the log file " + log.string() + ": " + reason + ".")
            << c.name;
        EXPECT_EQ(GetLogFileName().parent_path(), DefaultName().parent_path()) << c.name;
        EXPECT_NE(ReadFile(GetLogFileName()).find("Begin of environment"), std::string::npos)
            << c.name;
        if (fs::is_regular_file(log)) {
            EXPECT_EQ(ReadFile(log), before) << c.name;
        }
        if (fs::exists(log.string() + ".bak")) {
            EXPECT_EQ(ReadFile(log.string() + ".bak"), "SQLite format 3") << c.name;
        }
        fs::remove(GetLogFileName());
    }
}

TEST_F(LogTest, NamedLogBackupIsMadeSafely) {
    const fs::path log = dir / "named.log";
    // A new file: 0600.
    EXPECT_EQ(OpenLog("", "stem", log), std::nullopt);
    EXPECT_EQ(GetLogFileName(), log);
    EXPECT_EQ(Mode(log), 0600u);
    EXPECT_FALSE(fs::exists(log.string() + ".bak"));

    // A link planted at the ".bak" name is replaced, never written through.
    test::WriteFile(log, "earlier run\r\n");
    test::WriteFile(dir / "victim", "not a log\n");
    fs::create_symlink(dir / "victim", log.string() + ".bak");
    EXPECT_EQ(OpenLog("", "stem", log), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "victim"), "not a log\n");
    EXPECT_FALSE(fs::is_symlink(log.string() + ".bak"));
    EXPECT_EQ(ReadFile(log.string() + ".bak"), "earlier run\r\n");
    EXPECT_EQ(Mode(log.string() + ".bak"), 0600u);
    EXPECT_TRUE(ReadFile(log).starts_with(std::string(120, '*')));
}

TEST(LogBanner, CentringAndEnvironmentLines) {
    const std::string begin = CentredStarLine("Begin of environment variables");
    EXPECT_EQ(begin.size(), 120u);
    EXPECT_EQ(begin.find('B'), 45u);  // (120 - 30) / 2
    EXPECT_EQ(CentredStarLine("odd").find('o'), 58u);

    struct Case {
        const char* variable;
        std::string expected;
    } cases[] = {
        {"A=b=c", "A" + std::string(23, ' ') + "b" + std::string(23, ' ') + "c"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234=v",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234" + std::string(6, ' ') + "v"},
        {"DB_PASSWORD=hunter2", "DB_PASSWORD" + std::string(13, ' ') + "****"},
        {"my_pwd=x=y", "my_pwd" + std::string(18, ' ') + "****"},
        {"DB_PWD=s", "DB_PWD" + std::string(18, ' ') + "****"},
        {"API_TOKEN=abc", "API_TOKEN" + std::string(15, ' ') + "****"},
        {"SSH_KEYFILE=/k", "SSH_KEYFILE" + std::string(13, ' ') + "****"},
        {"client_secret=s", "client_secret" + std::string(11, ' ') + "****"},
        {"AWS_Credentials=c", "AWS_Credentials" + std::string(9, ' ') + "****"},
        {"MY_AUTH_HEADER=Bearer x", "MY_AUTH_HEADER" + std::string(10, ' ') + "****"},
        // The working folders are no secret.
        {"PWD=/home/u", "PWD" + std::string(21, ' ') + "/home/u"},
        {"oldpwd=/tmp", "oldpwd" + std::string(18, ' ') + "/tmp"},
        {"PATH=/bin", "PATH" + std::string(20, ' ') + "/bin"},
        {"EMPTY=", "EMPTY" + std::string(19, ' ')},
        {"NOEQUALS", "NOEQUALS"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnvironmentLine(c.variable), c.expected) << c.variable;
}

TEST(LogBanner, SecretsInValuesAreMasked) {
    struct Case {
        const char* value;
        const char* masked;
    } cases[] = {
        {"postgres://u:secret@host/db", "postgres://u:****@host/db"},
        {"postgres://u@host/db", "postgres://u@host/db"},
        {"http://host:8080/path", "http://host:8080/path"},
        {"https://u:p/w@d@host/x", "https://u:****@host/x"},
        {"a=http://u:1@h1 b=ftp://v:2@h2", "a=http://u:****@h1 b=ftp://v:****@h2"},
        {"Driver=x;Uid=u;Pwd=secret;Server=s", "Driver=x;Uid=u;Pwd=****;Server=s"},
        {"Driver=x;PASSWORD = secret", "Driver=x;PASSWORD = ****"},
        {"pwd={se;cret};Server=s", "pwd=****;Server=s"},
        {"password=abc", "password=****"},
        {"pwd=;uid=u", "pwd=;uid=u"},
        {"a=b=c", "a=b=c"},
        {"/usr/share/passwords", "/usr/share/passwords"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.value), c.masked) << c.value;
    // Masked before the blanks of the environment block replace the "=" signs.
    EXPECT_EQ(EnvironmentLine("X=password=abc"),
              "X" + std::string(23, ' ') + "password" + std::string(23, ' ') + "****");
    for (const char* variable : {"DATABASE_URL=postgres://u:secret@host/db",
                                 "ODBC_CONN=Driver=x;Uid=u;Pwd=secret;Server=s"}) {
        EXPECT_EQ(EnvironmentLine(variable).find("secret"), std::string::npos) << variable;
        EXPECT_NE(EnvironmentLine(variable).find("****"), std::string::npos) << variable;
    }
}

TEST(Messages, FormatMessageFillsPlaceholders) {
    struct Case {
        std::string templ;
        bool removeAmpersand;
        std::string shown;
        std::string filled;
    } cases[] = {
        {"Start path '%0%' doesn't exist|||c:\\x", true, "Start path 'c:\\x' doesn't exist",
         "Start path 'c:\\x' doesn't exist"},
        {"plain text", true, "plain text", "plain text"},
        {"%0% and %1%|||a|||b|||surplus", true, "a and b", "a and b"},
        {"%0% and %1%|||a", true, "a and %1%", "a and %1%"},
        {"P&&ID %0%|||x", true, "PID x", "P&&ID x"},
        {"P&ID", false, "P&ID", "P&ID"},
        {"empty arg '%0%'|||", true, "empty arg ''", "empty arg ''"},
    };
    for (auto& c : cases) {
        std::string t = c.templ;
        EXPECT_EQ(FormatMessage(t, true, c.removeAmpersand), c.shown) << c.templ;
        EXPECT_EQ(t, c.filled) << c.templ;
    }
}

TEST(Messages, DefaultButtonAnswers) {
    const int rows[6][3] = {{1, 1, 1}, {1, 2, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7, 7}, {4, 2, 2}};
    for (int set = 0; set < 6; ++set) {
        EXPECT_EQ(DefaultAnswer(set | kMbIconQuestion), rows[set][0]) << set;
        EXPECT_EQ(DefaultAnswer(set | kMbDefButton2), rows[set][1]) << set;
        EXPECT_EQ(DefaultAnswer(set | kMbDefButton3), rows[set][2]) << set;
        EXPECT_EQ(DefaultAnswer(set | kMbDefButton4 | kMbIconStop), rows[set][2]) << set;
    }
}

TEST_F(LogTest, ReportErrorLogsSourceAndText) {
    CurrentRun().batchMode = true;
    struct Case {
        Error error;
        std::string logged;
    } cases[] = {
        {Error(1, ""), "Unknown error."},
        {Error(1, "Site Ini x does not exist.", "Tarnbrook"), "Site Ini x does not exist."},
        {Error(5, "boom", "PID2MDB:17:AdoRead"), "PID2MDB:17:AdoRead:boom"},
        {Error(5, "line one\r\nline two", "Extract"), "Extract:\r\nline one\r\nline two"},
        {Error(1, "Folder '%0%' missing|||/x&y", ""), "Folder '/xy' missing"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "run.log");
        EXPECT_EQ(ReportError(c.error, kMbYesNo | kMbDefButton2), kIdNo);
        EXPECT_EQ(ReadFile(dir / "run.log"), "2024-05-17 09:41:07.32  " + c.logged + "\r\n");
    }
    CurrentRun().batchMode = false;
}

TEST_F(LogTest, FileContentBetweenStarLines) {
    test::WriteFile(dir / "plant.ini", "[General]\nAllLoops=0\r\n");
    LogFileContent(dir / "plant.ini");
    const std::string name = (dir / "plant.ini").string();
    EXPECT_EQ(ReadFile(dir / "run.log"),
              CentredStarLine("Begin of '" + name + "' file") + "\r\n[General]\r\nAllLoops=0\r\n" +
                  CentredStarLine("End of '" + name + "' file") + "\r\n\r\n");
}

TEST_F(LogTest, StatusLinesAndTheCommonSink) {
    InstallLogSink();
    std::string shown;
    SetStatusHandler([&](std::string_view t) { shown = t; });
    tb::ShowStatus("Copying '%0%'|||a\r\nb");
    tb::ShowProgress("Done");
    SetStatusHandler(nullptr);
    EXPECT_EQ(shown, "Done");
    EXPECT_EQ(ReadFile(dir / "run.log"),
              "2024-05-17 09:41:07.32  Copying 'a b'\r\n2024-05-17 09:41:07.32  Done\r\n");
    SetLogSink(nullptr);
}

}  // namespace
}  // namespace tb::shell
