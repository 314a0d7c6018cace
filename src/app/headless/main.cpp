// linktrawl: the search of the window program without a window. The same
// controller, harvester, progress file and cleaner run on the real engine
// off screen; accepted links go to standard output.
#include "app/headless/CommandFiles.h"
#include "app/headless/ConsoleStreams.h"
#include "app/headless/ContinueCommand.h"
#include "app/headless/EngineProcesses.h"
#include "app/headless/HeadlessHelp.h"
#include "app/headless/HeadlessOptions.h"
#include "app/headless/OutputMarks.h"
#include "app/headless/ParallelRun.h"
#include "app/headless/ProgressLine.h"
#include "app/headless/QueueCollect.h"
#include "app/headless/RunFiles.h"
#include "app/headless/RunOptionsText.h"
#include "app/headless/RunSignals.h"
#include "app/headless/SecretArguments.h"
#include "app/headless/StateFolder.h"
#include "app/headless/SteppedRun.h"
#include "base/Error.h"
#include "base/Files.h"
#include "base/IoErrors.h"
#include "parallel/ParallelSettings.h"
#include "search/ProgressFile.h"
#include "search/engine/EngineStartup.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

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

// Whether a file the run writes is one it reads or keeps: before any is
// opened, since opening empties it.
static std::optional<std::string> outputConflict(const lt::HeadlessOptions& options, const std::string& folder)
{
    std::vector<lt::NamedFile> kept;
    if (!options.continueAfter && options.addresses.empty() && !options.readsStandardInput())
        kept.push_back({"the address list", options.listFile});
    if (const auto saved = lt::savedSearch(folder); saved && options.continueAfter)
        kept.push_back({"the address list of the saved search", saved->listPath});
    kept.push_back({"--cookies", options.cookieFile});
    for (const char* name : {lt::kProgressFileName, lt::kMustContainFileName, lt::kMustNotContainFileName,
                             lt::kOutputMarksFileName, lt::kAddressListFileName, lt::kProofFileName,
                             lt::kCrawlFileName, lt::kOptionsFileName, lt::kLearntFileName})
        kept.push_back({std::string("the state folder's ") + name, folder + name});
    return lt::outputConflict({{"--output", options.outputFile}, {"--report", options.reportFile},
                               {"--save", options.saveFile}},
                              kept);
}

// The options file of the saved search in folder, when there is one.
static void continueWithSavedOptions(lt::HeadlessOptions& options, const std::string& folder)
{
    const std::string path = folder + lt::kOptionsFileName;
    if (!lt::fileExists(path))
        return;
    std::string text;
    int err = 0;
    if (!lt::readWholeFile(path, text, err))
        throw lt::FileError("cannot read " + path + ": " + lt::ioErrorMessage(err), path);
    lt::adoptSavedOptions(options, text);
}

// What the run is told besides its options: the command that goes on
// with it when it is stopped.
struct RunNotes {
    std::string goOn;
};

// The search on the engine; the application, and with it the engine, ends
// when this returns.

static int search(const lt::HeadlessOptions& options, const lt::PageAccess& access, lt::StateFolder& state,
                  lt::RunFiles& runFiles, const RunNotes& notes, char* argv0)
{
    // Caught before the engine starts: a signal that comes while it starts
    // waits in the pipe for the run.
    if (!lt::RunSignals::install()) {
        lt::say("cannot set up the interrupt handler");
        return lt::kFailed;
    }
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
    if (!options.resolve.empty())
        engineSwitches.push_back("--host-resolver-rules=" + lt::hostResolverRules(options.resolve));
    if (options.jobs) {
        // Every page in flight has a renderer of its own; V8 gives up on a
        // script's heap before the pool ends a renderer for its memory. Sized
        // for speed, a renderer's heap held the garbage of the pages before
        // until it reached some 100 MB; sized for memory, it stays near 30.
        engineSwitches.push_back("--js-flags=--max-old-space-size="
                                 + std::to_string(lt::parallelSettingsOf(options).scriptHeapMiB())
                                 + " --optimize-for-size");
    }
    lt::EngineCommandLine commandLine({argv0}, engineSwitches);
    QApplication app(commandLine.argc(), commandLine.argv());
    QApplication::setApplicationName(QStringLiteral("linktrawler"));

    {
        lt::RunContext context(options, access, app, state, runFiles);
        context.setContinueCommand(notes.goOn);
        std::unique_ptr<lt::SearchRun> search;
        if (options.jobs)
            search = std::make_unique<lt::ParallelRun>(context);
        else
            search = std::make_unique<lt::SteppedRun>(context);
        context.bind(*search);
        QSocketNotifier interrupts(lt::RunSignals::readDescriptor(), QSocketNotifier::Read);
        QObject::connect(&interrupts, &QSocketNotifier::activated, [&] {
            char buf[16];
            const ssize_t n = ::read(lt::RunSignals::readDescriptor(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                context.interrupt(static_cast<unsigned char>(buf[i]));
        });
        context.begin();
        app.exec();
        return context.exitCode();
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
        std::fputs(lt::headlessHelpText(options.helpTopic).c_str(), stdout);
        return lt::kDone;
    }
    if (options.version) {
        std::fputs(lt::headlessVersionText().c_str(), stdout);
        return lt::kDone;
    }
    options.listStreamed =
        !options.continueAfter && options.addresses.empty() && lt::isStreamedList(options.listFile);
    // The files named on the command line, before the engine starts.
    const bool readsQueue = options.collect || options.status;
    if (!readsQueue && !options.continueAfter && options.addresses.empty() && !options.readsStandardInput()
        && !(options.listFile.empty() && !options.sitemaps.empty()))
        if (const auto problem = lt::listFileProblem(options.listFile)) {
            lt::say(*problem);
            return lt::kFailed;
        }
    for (const auto& [option, file] : {std::pair{"--output", &options.outputFile},
                                       std::pair{"--report", &options.reportFile}, std::pair{"--save", &options.saveFile}})
        if (!file->empty())
            if (const auto problem = lt::outputFileProblem(option, *file)) {
                lt::say(*problem);
                return lt::kFailed;
            }
    // A queue run's output or status needs no engine.
    if (readsQueue) {
        try {
            return options.collect ? lt::collectQueueRun(options) : lt::printQueueStatus(options);
        } catch (const lt::Error& e) {
            lt::say(lt::messageNamingFile(e));
            return lt::kFailed;
        }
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
    RunNotes notes;
    try {
        state = !options.queueAddress.empty() && options.stateDir.empty()
            ? std::make_unique<lt::StateFolder>(lt::StateFolder::Temporary{})
            : std::make_unique<lt::StateFolder>(options.stateDir, options.continueAfter.has_value());
        // A continued search goes on with the options it was run with.
        if (options.continueAfter)
            continueWithSavedOptions(options, state->filesFolder());
        if (const auto conflict = outputConflict(options, state->filesFolder())) {
            lt::say(*conflict + " (see linktrawl --help)");
            return lt::kUsage;
        }
        runFiles = lt::prepareRunFiles(options, state->filesFolder());
    } catch (const lt::UsageError& e) {
        lt::say(std::string(e.what()) + " (see linktrawl --help)");
        return lt::kUsage;
    } catch (const lt::Error& e) {
        lt::say(lt::messageNamingFile(e));
        return lt::kFailed;
    }

    lt::adoptEngineProcesses();
    int code = lt::kFailed;
    // No failure ends the command unsaid, and every engine process ends.
    try {
        notes.goOn = lt::continueCommand(options, std::vector<std::string>(argv + 1, argv + argc));
        code = search(options, access, *state, *runFiles, notes, argv[0]);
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
