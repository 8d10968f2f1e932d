// Start-up of the real app to its first frame, and the app's peak memory, against the
// smallest Qt Quick program doing the same (bench_startup_reference/main.cpp).
//
// Each iteration starts `owlvana --self-test` and the reference once each, offscreen, in
// alternating order. Both say on standard output when they have drawn their first frame,
// with their resident memory then ("Self-test: first frame, resident 52.7 MiB"); the app
// also when a frame has drawn its home screen (made after the launch screen's first frame),
// and quits then; the reference quits at its first frame. The times are taken as the lines
// arrive through a pipe. The manual time is the app's time to its first frame; the counters
// give both programs' times to their first frame and to their exit, the app's time to its
// home screen, the resident memory at the first frame and the peak (wait4's rusage), and the
// ratios. The app's data,
// configuration and cache go to a temporary folder: the first start makes a fresh store,
// the later ones open it as a normal start does (`records:10000`: the store holds ten
// thousand records from the first start on). The file cache is warm after the first
// start, so this is a warm start rather than a start after boot.
//
//   build/bench/bench_startup            # OWLVANA_BENCH_STARTS=10 for more starts
//
// OWLVANA_APP and OWLVANA_STARTUP_REFERENCE override the programs' paths.
#include "HistoryFixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double firstFrameSeconds = 0;
    double firstFrameRssMiB = 0;
    double homeScreenSeconds = 0; // the app only
    double seconds = 0;           // to the exit
    double maxRssMiB = 0;
    std::string problem;
};

// "Self-test: <milestone>, resident <MiB> MiB"
bool readMilestone(const std::string &line, const char *milestone, double *rssMiB)
{
    const std::string prefix = std::string("Self-test: ") + milestone + ", resident ";
    if (line.rfind(prefix, 0) != 0)
        return false;
    *rssMiB = std::atof(line.c_str() + prefix.size());
    return true;
}

std::string pathFrom(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    return value && *value ? value : fallback;
}

// Starts `program` with `arguments`, reads its milestone lines as they come (the rest of its
// output thrown away), and waits for it.
Run runOnce(const std::string &program, const std::vector<std::string> &arguments)
{
    Run run;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        run.problem = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    const auto since = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        run.problem = "cannot start " + program;
        return run;
    }
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const double now = since();
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            double rss = 0;
            if (readMilestone(line, "first frame", &rss)) {
                run.firstFrameSeconds = now;
                run.firstFrameRssMiB = rss;
            } else if (readMilestone(line, "home screen", &rss)) {
                run.homeScreenSeconds = now;
            }
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        run.problem = "lost " + program;
        return run;
    }
    run.seconds = since();
    run.maxRssMiB = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.problem = program + " did not quit cleanly after its first frame (status " +
                      std::to_string(status) + ")";
    else if (run.firstFrameSeconds == 0)
        run.problem = program + " did not say when it drew its first frame";
    return run;
}

// state.range(0): the records in the history the app opens (HistoryFixture's).
void BM_StartupToFirstFrame(benchmark::State &state)
{
    const std::string app = pathFrom("OWLVANA_APP", OWLVANA_APP_PATH);
    const std::string reference = pathFrom("OWLVANA_STARTUP_REFERENCE", OWLVANA_REFERENCE_PATH);
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    if (const int records = int(state.range(0)); records > 0) {
        QDir(home.path()).mkpath(QStringLiteral("data/owlvana"));
        double textBytes = 0;
        HistoryFixture::fill(home.filePath(QStringLiteral("data/owlvana/Owlvana.sqlite")), records,
                             &textBytes);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    // Nothing in this measurement talks to a model or an analytics endpoint.
    unsetenv("OWLVANA_ANALYTICS_ENDPOINT");

    Run appTotal;
    Run referenceTotal;
    bool appFirst = true;
    for (auto _ : state) {
        Run appRun;
        Run referenceRun;
        if (appFirst) {
            appRun = runOnce(app, {"--self-test"});
            referenceRun = runOnce(reference, {});
        } else {
            referenceRun = runOnce(reference, {});
            appRun = runOnce(app, {"--self-test"});
        }
        appFirst = !appFirst;
        const std::string problem = !appRun.problem.empty() ? appRun.problem : referenceRun.problem;
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        if (appRun.homeScreenSeconds == 0) {
            state.SkipWithError("the app did not say when it drew its home screen");
            break;
        }
        state.SetIterationTime(appRun.firstFrameSeconds);
        for (auto [total, one] :
             {std::pair{&appTotal, &appRun}, {&referenceTotal, &referenceRun}}) {
            total->firstFrameSeconds += one->firstFrameSeconds;
            total->firstFrameRssMiB += one->firstFrameRssMiB;
            total->homeScreenSeconds += one->homeScreenSeconds;
            total->seconds += one->seconds;
            total->maxRssMiB += one->maxRssMiB;
        }
    }
    const double n = double(state.iterations());
    if (n == 0 || referenceTotal.firstFrameSeconds == 0)
        return;
    state.counters["app_ms"] = 1000 * appTotal.firstFrameSeconds / n;
    state.counters["reference_ms"] = 1000 * referenceTotal.firstFrameSeconds / n;
    state.counters["time_ratio"] = appTotal.firstFrameSeconds / referenceTotal.firstFrameSeconds;
    state.counters["app_home_ms"] = 1000 * appTotal.homeScreenSeconds / n;
    state.counters["home_ratio"] = appTotal.homeScreenSeconds / referenceTotal.firstFrameSeconds;
    state.counters["app_exit_ms"] = 1000 * appTotal.seconds / n;
    state.counters["reference_exit_ms"] = 1000 * referenceTotal.seconds / n;
    state.counters["app_rss_mib"] = appTotal.firstFrameRssMiB / n;
    state.counters["reference_rss_mib"] = referenceTotal.firstFrameRssMiB / n;
    state.counters["rss_ratio"] = appTotal.firstFrameRssMiB / referenceTotal.firstFrameRssMiB;
    state.counters["app_peak_rss_mib"] = appTotal.maxRssMiB / n;
    state.counters["reference_peak_rss_mib"] = referenceTotal.maxRssMiB / n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the history fixture's database driver

    const char *starts = std::getenv("OWLVANA_BENCH_STARTS");
    const int iterations = starts && std::atoi(starts) > 0 ? std::atoi(starts) : 5;
    benchmark::RegisterBenchmark("BM_StartupToFirstFrame", BM_StartupToFirstFrame)
        ->ArgName("records")
        ->Arg(0)
        ->Arg(10'000)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
