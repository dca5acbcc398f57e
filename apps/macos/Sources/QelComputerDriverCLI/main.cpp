// qel-computer-driver: the desktop shell's driver process. Requests come on standard input, responses
// and events leave on standard output; nothing is written to standard error.

#include <csignal>
#include <cstdlib>

#include "Platform/LinuxPlatform.h"
#include "Server/DriverServer.h"

int main() {
    std::signal(SIGPIPE, SIG_IGN);  // a closed output pipe is a failed write, not the end of the process
    auto* platform = new qel::driver::LinuxPlatform();  // lives until exit, like the server
    auto* host = new qel::driver::Platform(platform->platform());
    // The keep-alives are restored by now; requests still running on other threads are not awaited, and
    // no static object is torn down under them.
    std::_Exit(qel::driver::runComputerDriver(*host));
}
