// The -net argument of the tools that evaluate: reads the network, or names
// the 43-weight evaluation for "off".
#include <cstdio>
#include <cstring>
#include <memory>

#include "eval/nnue_network.h"
#include "tools/commands.h"

namespace tools {

bool use_network_arg(const char* tool, const char* source, bool& network) {
    network = strcmp(source, "off") != 0;
    if (!network) return true;
    std::unique_ptr<eval::Network> net(new eval::Network);
    char why[160];
    if (!eval::read_network_named(source, *net, why, sizeof why)) {
        fprintf(stderr, "orlo-tools %s: network %s refused (%s)\n", tool, source, why);
        return false;
    }
    eval::install_network(*net);
    return true;
}

} // namespace tools
