#pragma once

// Private audio servers for a benchmark: the tests' servers script started in a fresh folder, and this
// process pointed at them.
#include "tests/support/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench {

inline std::string serversScriptCommand()
{
    return "bash '" + testing_support::audioServersScript().toStdString() + "'";
}

inline int runServersScript(const std::string& args)
{
    const std::string command = serversScriptCommand() + " " + args;
    return std::system(command.c_str());
}

// Starts private servers ("all": JACK and the PulseAudio daemon, or "pipewire") in a fresh folder (dir) and
// sets this process's client variables to them.
inline bool startPrivateServers(std::string& dir, const char* which)
{
    char pattern[] = "/tmp/aur-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    dir = pattern;
    const std::string jackName = "aur-bench-" + std::to_string(getpid());
    if (runServersScript("start " + dir + " " + jackName + " " + which) != 0)
        return false;
    const std::string command = serversScriptCommand() + " env " + dir + " " + jackName;
    FILE* env = popen(command.c_str(), "r");
    if (!env)
        return false;
    char line[1024];
    while (fgets(line, sizeof line, env)) {
        std::string entry(line);
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
            entry.pop_back();
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    pclose(env);
    return true;
}

// Stops the servers of a folder startPrivateServers() made and removes it; an empty dir does nothing.
inline void stopPrivateServers(const std::string& dir)
{
    if (dir.empty())
        return;
    runServersScript("stop " + dir);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace bench
