/*
 * Prepares Qt WebEngine's start-up and derives settings from the environment. prepareWebEngine
 * sets environment variables and an application attribute before the application exists.
 * EngineCommandLine builds the argc and argv the application is made with: it puts the engine's
 * switches after "--webEngineArgs" and, when QTWEBENGINE_CHROMIUM_FLAGS is set, appends them to
 * that variable too. sessionProxy reads a proxy from the environment only when neither place
 * already carries proxy switches. The remaining functions compute the engine's default User-Agent
 * and Accept-Language, and turn curl-style --resolve entries into host-resolver rules.
 */
#include "search/engine/EngineStartup.h"

#include <QLocale>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include "base/Error.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <unistd.h>

namespace lt {

namespace {
constexpr const char* kEngineArgs = "--webEngineArgs";
constexpr const char* kEngineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";

bool isProxySwitch(const std::string& arg)
{
    return arg.rfind("--proxy-", 0) == 0 || arg.rfind("--no-proxy-server", 0) == 0;
}
} // namespace

void prepareWebEngine(EngineDisplay display)
{
    // The effective user id counts, so a setuid-root run is treated as root too.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (display == EngineDisplay::Offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine shares GL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

EngineCommandLine::EngineCommandLine(std::vector<std::string> arguments, const std::vector<std::string>& engineSwitches)
    : arguments_(std::move(arguments))
{
    if (!engineSwitches.empty()) {
        // The marker is added only once; the new switches always go at the end of the line.
        if (std::find(arguments_.begin(), arguments_.end(), kEngineArgs) == arguments_.end())
            arguments_.push_back(kEngineArgs);
        arguments_.insert(arguments_.end(), engineSwitches.begin(), engineSwitches.end());
    }
    // When the variable is set, the engine takes its switches from there
    // and passes over those of the command line: they join the variable's,
    // after them.
    if (qEnvironmentVariableIsSet(kEngineFlags) && !engineSwitches.empty()) {
        QByteArray flags = qgetenv(kEngineFlags);
        for (const std::string& s : engineSwitches) {
            const QByteArray arg = QByteArray::fromStdString(s);
            // A switch holding a space is wrapped in double quotes, so the space-separated
            // variable keeps it whole.
            flags += ' ' + (arg.contains(' ') ? '"' + arg + '"' : arg);
        }
        qputenv(kEngineFlags, flags);
    }
    // argv_ points into the strings of arguments_, so arguments_ must not change after this;
    // copying is deleted for the same reason.
    for (std::string& a : arguments_)
        argv_.push_back(a.data());
    // argv ends with a null pointer as main's does; argc_ does not count it.
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
}

ProxyChoice sessionProxy(const std::vector<std::string>& arguments)
{
    const auto engineArgs = std::find(arguments.begin(), arguments.end(), kEngineArgs);
    // Only arguments after the marker are checked, since those are the engine's switches.
    if (engineArgs != arguments.end() && std::any_of(engineArgs, arguments.end(), isProxySwitch))
        return {};
    const std::string flags = qEnvironmentVariable(kEngineFlags).toStdString();
    // A plain substring search: "--proxy-" anywhere in the variable counts.
    if (flags.find("--proxy-") != std::string::npos || flags.find("--no-proxy-server") != std::string::npos)
        return {};
    try {
        // A broken proxy variable throws Error, which becomes a warning and the empty choice.
        return proxyFromEnvironment(processEnvironment());
    } catch (const Error& e) {
        qWarning("%s; the proxy variables are not used", e.what());
        return {};
    }
}

std::string engineUserAgent()
{
    return std::string("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/")
        + qWebEngineVersion() + " Chrome/" + qWebEngineChromiumVersion() + " Safari/537.36";
}

std::string engineAcceptLanguage()
{
    const QLocale system = QLocale::system();
    // The C locale sends no Accept-Language.
    if (system.language() == QLocale::C)
        return {};
    const std::string tag = system.bcp47Name().toStdString();
    const std::string language = tag.substr(0, tag.find('-'));
    // "de-CH" gives "de-CH,de;q=0.9", while a bare "de" stays "de".
    return tag == language ? tag : tag + "," + language + ";q=0.9";
}

std::string hostResolverRules(const std::vector<std::string>& entries)
{
    std::string rules;
    for (std::string entry : entries) {
        // A leading '+' is dropped before the entry is parsed.
        if (!entry.empty() && entry[0] == '+')
            entry.erase(0, 1);
        const std::size_t host = entry.find(':');
        // The host ends at the first ':' and the port at the second; an entry with fewer than two
        // colons is skipped.
        const std::size_t port = host == std::string::npos ? host : entry.find(':', host + 1);
        if (port == std::string::npos)
            continue;
        const std::string address = entry.substr(port + 1, entry.find(',', port + 1) - port - 1);
        rules += (rules.empty() ? "MAP " : ", MAP ") + entry.substr(0, port) + " " + address;
    }
    return rules;
}

} // namespace lt
