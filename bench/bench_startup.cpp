// Start-up of the real app to its first frame, and the app's peak memory, against the
// smallest Qt Quick program doing the same (bench_startup_reference/main.cpp).
//
// Each iteration starts `owlvana --self-test` and the reference once each, offscreen, in
// alternating order, and waits for both to exit. The manual time is the app's wall time from
// the start to its exit after the first frame; the counters give both times, both peak
// resident set sizes (from wait4's rusage of each child) and the ratios. The app's data,
// configuration and cache go to a temporary folder: the first start makes a fresh store,
// the later ones open it as a normal start does. The file cache is warm after the first
// start, so this is a warm start rather than a start after boot.
//
//   build/bench/bench_startup            # OWLVANA_BENCH_STARTS=10 for more starts
//
// OWLVANA_APP and OWLVANA_STARTUP_REFERENCE override the programs' paths.
#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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
    double seconds = 0;
    double maxRssMiB = 0;
    std::string problem;
};

std::string pathFrom(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    return value && *value ? value : fallback;
}

// Starts `program` with `arguments`, its output thrown away, and waits for it.
Run runOnce(const std::string &program, const std::vector<std::string> &arguments)
{
    Run run;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.problem = "cannot start " + program;
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        run.problem = "lost " + program;
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssMiB = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.problem = program + " did not quit cleanly after its first frame (status " +
                      std::to_string(status) + ")";
    return run;
}

void BM_StartupToFirstFrame(benchmark::State &state)
{
    const std::string app = pathFrom("OWLVANA_APP", OWLVANA_APP_PATH);
    const std::string reference = pathFrom("OWLVANA_STARTUP_REFERENCE", OWLVANA_REFERENCE_PATH);
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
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
        state.SetIterationTime(appRun.seconds);
        appTotal.seconds += appRun.seconds;
        appTotal.maxRssMiB += appRun.maxRssMiB;
        referenceTotal.seconds += referenceRun.seconds;
        referenceTotal.maxRssMiB += referenceRun.maxRssMiB;
    }
    const double n = double(state.iterations());
    if (n == 0 || referenceTotal.seconds == 0)
        return;
    state.counters["app_ms"] = 1000 * appTotal.seconds / n;
    state.counters["reference_ms"] = 1000 * referenceTotal.seconds / n;
    state.counters["time_ratio"] = appTotal.seconds / referenceTotal.seconds;
    state.counters["app_rss_mib"] = appTotal.maxRssMiB / n;
    state.counters["reference_rss_mib"] = referenceTotal.maxRssMiB / n;
    state.counters["rss_ratio"] = appTotal.maxRssMiB / referenceTotal.maxRssMiB;
}

} // namespace

int main(int argc, char **argv)
{
    const char *starts = std::getenv("OWLVANA_BENCH_STARTS");
    const int iterations = starts && std::atoi(starts) > 0 ? std::atoi(starts) : 5;
    benchmark::RegisterBenchmark("BM_StartupToFirstFrame", BM_StartupToFirstFrame)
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
