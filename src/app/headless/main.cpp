// linktrawl: the search of the window program without a window. The same
// controller, harvester, progress file and cleaner run on the real engine
// off screen; accepted links go to standard output.
#include "app/headless/CommandFiles.h"
#include "app/headless/ConsoleStreams.h"
#include "app/headless/EngineProcesses.h"
#include "app/headless/HeadlessHelp.h"
#include "app/headless/HeadlessOptions.h"
#include "app/headless/ParallelRun.h"
#include "app/headless/ProgressLine.h"
#include "app/headless/RunFiles.h"
#include "app/headless/SecretArguments.h"
#include "app/headless/StateFolder.h"
#include "app/headless/SteppedRun.h"
#include "base/Error.h"
#include "base/Files.h"
#include "search/ParallelSettings.h"
#include "search/engine/EngineStartup.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    const char byte = signal == SIGINT ? 'I' : 'T';
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool verboseMessages = false;

// The engine reports its start-up (graphics, sandbox, paths) through Qt's
// messages; on a console that is noise around the links. Only real failures
// of Qt are let through, unless --verbose.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (verboseMessages || type == QtCriticalMsg || type == QtFatalMsg)
        lt::say(message.toStdString());
}

} // namespace

// The search on the engine; the application, and with it the engine, ends
// when this returns.
static int search(const lt::HeadlessOptions& options, const lt::PageAccess& access, lt::StateFolder& state,
                  lt::RunFiles& runFiles, char* argv0)
{
    lt::ConsoleStreams::separate(options.verbose);
    lt::prepareWebEngine(lt::EngineDisplay::Offscreen);
    verboseMessages = options.verbose;
    qInstallMessageHandler(quietQtMessages);
    // The command's own options are not for Qt to read; the engine takes its
    // switches after --webEngineArgs.
    std::vector<std::string> engineSwitches = lt::proxySwitches(access.proxy);
    // The engine's own log lines (certificate checks, chrome://kill) would
    // stand among the command's messages: only its fatal ones, unless asked.
    if (!options.verbose)
        engineSwitches.push_back("--log-level=3");
    // Pages without a window count as in the background, and the engine
    // would give their renderers a lower priority: on a busy machine a
    // page then took minutes to answer.
    engineSwitches.push_back("--disable-renderer-backgrounding");
    if (options.jobs) {
        // Every page in flight has a renderer of its own; V8 gives up on a
        // script's heap before the pool ends a renderer for its memory.
        lt::ParallelSettings settings;
        settings.pageMemoryMiB = options.pageMemoryMiB;
        engineSwitches.push_back("--js-flags=--max-old-space-size=" + std::to_string(settings.scriptHeapMiB()));
    }
    lt::EngineCommandLine commandLine({argv0}, engineSwitches);
    QApplication app(commandLine.argc(), commandLine.argv());
    QApplication::setApplicationName(QStringLiteral("linktrawler"));

    if (::pipe(signalPipe) != 0) {
        lt::say("cannot set up the interrupt handler");
        return lt::kFailed;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away is seen as a failed write, which ends the run
    // quietly with the position saved.
    ::signal(SIGPIPE, SIG_IGN);

    {
        std::unique_ptr<lt::HeadlessRun> run;
        if (options.jobs)
            run = std::make_unique<lt::ParallelRun>(options, access, app, state, runFiles);
        else
            run = std::make_unique<lt::SteppedRun>(options, access, app, state, runFiles);
        QSocketNotifier interrupts(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&interrupts, &QSocketNotifier::activated, [&] {
            char buf[16];
            const ssize_t n = ::read(signalPipe[0], buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                run->interrupt(buf[i] == 'I' ? lt::Interruption::CtrlC : lt::Interruption::Terminate);
        });
        run->begin();
        app.exec();
        return run->exitCode();
    }
}

static int command(int argc, char** argv)
{
    lt::HeadlessOptions options;
    try {
        options = lt::parseHeadlessOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const lt::UsageError& e) {
        lt::hideSecretArguments(argc, argv);
        lt::say(std::string(e.what()) + " (see linktrawl --help)");
        return lt::kUsage;
    } catch (const lt::Error& e) {
        // A file an option names (--header @FILE) that cannot be read.
        lt::hideSecretArguments(argc, argv);
        lt::say(lt::messageNamingFile(e));
        return lt::kFailed;
    }
    lt::hideSecretArguments(argc, argv);
    if (options.help) {
        std::fputs(lt::headlessHelpText().c_str(), stdout);
        return lt::kDone;
    }
    if (options.version) {
        std::fputs(lt::headlessVersionText().c_str(), stdout);
        return lt::kDone;
    }
    options.listStreamed =
        !options.continueAfter && options.addresses.empty() && lt::isStreamedList(options.listFile);
    // The files named on the command line, before the engine starts.
    if (!options.continueAfter && options.addresses.empty() && !options.readsStandardInput())
        if (const auto problem = lt::listFileProblem(options.listFile)) {
            lt::say(*problem);
            return lt::kFailed;
        }
    if (!options.saveFile.empty())
        if (const auto problem = lt::outputFileProblem("--save", options.saveFile)) {
            lt::say(*problem);
            return lt::kFailed;
        }
    // Refused here, before the engine starts, like the options themselves.
    lt::PageAccess access;
    try {
        access.proxy = options.proxy ? *options.proxy : lt::proxyFromEnvironment(lt::processEnvironment());
        // As curl: the desktop's own proxy settings do not count.
        if (access.proxy.kind == lt::ProxyChoice::Kind::System)
            access.proxy.kind = lt::ProxyChoice::Kind::Direct;
        if (!options.cookieFile.empty())
            access.cookies = lt::readCookieFile(options.cookieFile, std::time(nullptr));
    } catch (const lt::Error& e) {
        lt::say(lt::messageNamingFile(e));
        return lt::kFailed;
    }
    std::unique_ptr<lt::StateFolder> state;
    std::unique_ptr<lt::RunFiles> runFiles;
    try {
        state = std::make_unique<lt::StateFolder>(options.stateDir);
        runFiles = lt::prepareRunFiles(options, state->filesFolder());
    } catch (const lt::Error& e) {
        lt::say(lt::messageNamingFile(e));
        return lt::kFailed;
    }

    lt::adoptEngineProcesses();
    int code = lt::kFailed;
    // No failure ends the command unsaid, and every engine process ends.
    try {
        code = search(options, access, *state, *runFiles, argv[0]);
    } catch (const std::exception& e) {
        lt::say(lt::messageNamingFile(e));
    } catch (...) {
        lt::say("an unknown failure ended the run");
    }
    lt::endEngineProcesses(2000);
    return code;
}

int main(int argc, char** argv)
{
    try {
        return command(argc, argv);
    } catch (const std::exception& e) {
        lt::say(lt::messageNamingFile(e));
    } catch (...) {
        lt::say("an unknown failure ended the run");
    }
    return lt::kFailed;
}
