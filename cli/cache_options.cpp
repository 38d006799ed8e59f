// The results cache's options and its default file.
#include <cstdlib>

#include "cli/cli.h"

namespace velkor {

void add_cache_options(CommandLine& cl, CacheChoice& choice) {
    cl.option("--cache", "FILE",
              "keep the engine's results in FILE and reuse them (default "
              "$XDG_CACHE_HOME/velkor/results.sqlite)",
              [&choice](const std::string&, const std::string& text) {
                  if (text.empty()) throw UsageError("--cache: no file named");
                  choice.file = text;
                  choice.off = false;
              });
    cl.flag("--no-cache", "neither reuse nor keep the engine's results",
            [&choice] { choice.off = true; });
}

std::string resolve_cache_path(const CacheChoice& choice) {
    if (choice.off) return "";
    if (!choice.file.empty()) return choice.file;
    // VELKOR_CACHE=off: no default cache (the test suite's setting, so that
    // no test reads or fills the user's); --cache FILE still names one.
    const char* env = std::getenv("VELKOR_CACHE");
    if (env && std::string(env) == "off") return "";
    // A relative $XDG_CACHE_HOME is to be ignored: it would name a folder
    // that moves with the working folder.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/velkor/results.sqlite";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/velkor/results.sqlite";
    return "";
}

}  // namespace velkor
