// quorvel-cli where the system fails it: a read of a damaged disc, a full disk, a source that is
// no regular file, and a standard output that takes nothing more.
#include "tests/support/RefusingOutput.h"
#include "tests/support/SystemReason.h"
#include "tests/support/TestDisc.h"
#include "tests/support/TestPlaylist.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel::testmux {
namespace {

const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);
const fs::path kFailingRead = fs::absolute(QUORVEL_FAILING_READ_PATH);

struct Ended {
    int status = -1; // the exit status; -1 when a signal ended the program
    int signal = 0;  // that signal
    std::string out;
    std::string err;
};

// How a run is started: where its standard output goes (a descriptor of the test's; a file
// of the run's own by default), what it finds in its environment, and SIGPIPE ignored as some
// launchers leave it.
struct Start {
    int out = -1;
    std::vector<std::string> environment;
    bool ignoreBrokenPipe = false;
};

class FailureTest : public ::testing::Test {
protected:
    // Runs quorvel-cli in the disc's root folder with nothing on standard input.
    Ended cli(const std::vector<std::string>& args, const Start& start = {}) {
        const fs::path outFile = disc.root() / "stdout.txt";
        const fs::path errFile = disc.root() / "stderr.txt";
        std::vector<std::string> texts{kCli.string()};
        texts.insert(texts.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment = start.environment;
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            envp.push_back(*entry);
        }
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int out = start.out >= 0 ? start.out
                                       : ::open(outFile.c_str(),
                                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || err < 0 || out < 0) {
            throw std::runtime_error(std::string("cannot open the run's files: ") +
                                     std::strerror(errno));
        }
        const std::string folder = disc.root().string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGPIPE, start.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
            // A run that hangs (a FIFO's open waiting for a writer) ends rather than holding
            // the suite.
            ::alarm(60);
            if (::chdir(folder.c_str()) == 0 && ::dup2(in, 0) == 0 && ::dup2(out, 1) == 1 &&
                ::dup2(err, 2) == 2) {
                ::execve(argv[0], argv.data(), envp.data());
            }
            ::_exit(127);
        }
        ::close(in);
        ::close(err);
        if (start.out < 0) {
            ::close(out);
        }
        int raw = 0;
        ::waitpid(child, &raw, 0);
        Ended run;
        if (WIFEXITED(raw)) {
            run.status = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            run.signal = WTERMSIG(raw);
        }
        run.out = start.out < 0 ? test::readWholeFile(outFile) : "";
        run.err = test::readWholeFile(errFile);
        return run;
    }

    Disc disc;
};

// A read the system fails ends the command with the specified words, the file and the
// system's reason: for the EVO file wherever the read falls, and for the playlist.
TEST_F(FailureTest, AFailedReadNamesTheFileAndTheSystemsReason) {
    // More than two of the source's stretches, so that the second read is one of the pass's.
    const Muxer mux = makeFeature(71, 600);
    ASSERT_GT(mux.bytes().size(), std::size_t{1} << 20);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    writeText(disc.playlist(), kTwoTitlePlaylist);
    const std::string evo = disc.evo("FEATURE_1.EVO").string();
    const std::string xpl = disc.playlist().string();
    const struct {
        std::vector<std::string> args;
        const char* file;
        const char* failingRead;
        std::string named;
    } cases[] = {
        {{"scan", evo}, "FEATURE_1.EVO", "1", evo},
        {{"scan", evo}, "FEATURE_1.EVO", "2", evo},
        {{"demux", evo, "-o", disc.out().string()}, "FEATURE_1.EVO", "2", evo},
        {{"playlist", xpl}, "VPLST000.XPL", "1", xpl},
        {{"playlist", xpl, "--evo", evo}, "VPLST000.XPL", "1", xpl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.file + ", read " + c.failingRead);
        const Ended run =
            cli(c.args, {.out = -1,
                         .environment = {"LD_PRELOAD=" + kFailingRead.string(),
                                         std::string("QUORVEL_FAIL_READ_OF=") + c.file,
                                         std::string("QUORVEL_FAIL_READ_AT=") + c.failingRead}});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "Stream read error: \"" + c.named + "\": " + test::systemReasonText(EIO) + "\n");
        EXPECT_EQ(run.out.find("Done."), std::string::npos) << run.out;
    }
}

// An output on a full disk names the file and the system's reason as the window does.
TEST_F(FailureTest, AFailedWriteOfAnOutputNamesTheFileAndTheSystemsReason) {
    const test::RefusingOutput full;
    QUORVEL_REQUIRE_REFUSING_OUTPUT(full)
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(72, 40));
    writeText(disc.playlist(), kTwoTitlePlaylist);
    const Ended run = cli({"playlist", disc.playlist().string(), "--evo",
                           disc.evo("FEATURE_1.EVO").string(), "--chapters", full.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Stream write error: \"" + full.path() +
                           "\": " + test::systemReasonText(ENOSPC) + "\n");
}

// A FIFO or a device is refused at the open, saying what it is; read, it gave a few bytes or
// none and the command ended as if it had read a file.
TEST_F(FailureTest, ASourceThatIsNoRegularFileIsRefused) {
    const fs::path fifo = disc.evo("FEATURE_1.EVO");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    ASSERT_EQ(::mkfifo(disc.playlist().c_str(), 0600), 0) << std::strerror(errno);
    const std::string refused = "\". It is ";
    const struct {
        std::vector<std::string> args;
        std::string source;
        const char* kind;
    } cases[] = {
        {{"scan", fifo.string()}, fifo.string(), "a FIFO"},
        {{"scan", "/dev/zero"}, "/dev/zero", "a character device"},
        {{"demux", "/dev/zero", "-o", disc.out().string()}, "/dev/zero", "a character device"},
        {{"playlist", disc.playlist().string()}, disc.playlist().string(), "a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.source);
        const Ended run = cli(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "Cannot open file \"" + c.source + refused + c.kind + ", not a regular file.\n");
        EXPECT_EQ(run.out.find("Done."), std::string::npos) << run.out;
    }
    EXPECT_TRUE(disc.outputs().empty());
}

// A pipe whose reader has gone: the system's SIGPIPE ends the program at the write.
class ClosedPipe {
public:
    ClosedPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        ::close(ends[0]);
        writer_ = ends[1];
    }
    ~ClosedPipe() { ::close(writer_); }
    ClosedPipe(const ClosedPipe&) = delete;
    ClosedPipe& operator=(const ClosedPipe&) = delete;
    int writer() const { return writer_; }

private:
    int writer_;
};

// Standard output on a full disk, or on a pipe whose reader has gone while SIGPIPE is
// ignored, ends the command with status 1 and the reason; it used to go on and end with 0.
TEST_F(FailureTest, AStandardOutputThatTakesNothingMoreEndsTheCommand) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(73, 40));
    writeText(disc.playlist(), kTwoTitlePlaylist);
    const std::string evo = disc.evo("FEATURE_1.EVO").string();
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    const ClosedPipe pipe;
    const struct {
        std::vector<std::string> args;
        int out;
        int reason;
    } cases[] = {
        {{"scan", evo}, full, ENOSPC},
        {{"scan", "--json", evo}, full, ENOSPC},
        {{"demux", evo, "-o", disc.out().string()}, full, ENOSPC},
        {{"playlist", disc.playlist().string()}, full, ENOSPC},
        {{"playlist", disc.playlist().string(), "--evo", evo}, full, ENOSPC},
        {{"--version"}, full, ENOSPC},
        {{"scan", evo}, pipe.writer(), EPIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.out == full ? " > /dev/full" : " > closed pipe"));
        const Ended run = cli(c.args, {.out = c.out, .environment = {}, .ignoreBrokenPipe = true});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quorvel-cli: cannot write to standard output: " +
                               test::systemReasonText(c.reason) + "\n");
    }
    ::close(full);
}

// A reader that closes the pipe on purpose (`| head`) ends the program by SIGPIPE, quietly,
// as it always has.
TEST_F(FailureTest, AReaderThatLeavesThePipeEndsTheProgramAsItAlwaysHas) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(74, 40));
    const ClosedPipe pipe;
    const Ended run = cli({"scan", disc.evo("FEATURE_1.EVO").string()},
                          {.out = pipe.writer(), .environment = {}});
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace quorvel::testmux
