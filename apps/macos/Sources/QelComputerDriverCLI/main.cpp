// qel-computer-driver: the desktop shell's driver process. Requests come on standard input, responses
// and events leave on standard output; standard error gets one line only when a thread of the server's
// own (the answer writer, the deadline keeper, or both) cannot start, and one when memory ran out for good
// at the end before a key or the button was let go or focus handed back. The numbers in the usage are the
// server's (AnswerQueue::defaultBound, DriverServer::drainBound, the lanes' TargetExecutors::maxThreads
// and maxReleased); a test holds them to it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/LinuxPlatform.h"
#include "Server/DriverServer.h"

namespace {
constexpr const char* usage =
    "usage: qel-computer-driver\n"
    "Serves length-prefixed driver requests read on standard input and answers on standard output.\n"
    "AI_COMPUTER_DRIVER_GENERATION sets the generation reported in the ready event (default 1).\n"
    "Read the answers while writing requests: the driver reads at most 32768 requests (and 64 MiB of\n"
    "them) ahead of the answers read, and starts no request's work while 64 MiB of answers wait to be\n"
    "read; work already under way still adds its answer, up to 256 applications' at once. A client\n"
    "that writes more than 32768 requests before reading any answer waits for good.\n"
    "At the end of the conversation queued requests are answered cancelled, running ones get 2 s to\n"
    "answer, and the answers are written while the client takes some at least every 2 s.\n"
    "Exit status: 0 at the end of input; 65 for a bad length, an unreadable frame, input ending inside\n"
    "a frame or a frame there is no memory for; 74 when standard input cannot be read, and when memory\n"
    "ran out for good at the end (2 s after it) before a key or the button was let go or focus was\n"
    "handed back, whatever the end was.\n"
    "Standard error gets one line only when the driver's own answer or deadline thread cannot start,\n"
    "and one line with status 74 when memory ran out for good at the end.\n";
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a closed output pipe is a failed write, not the end of the process
    auto* platform = new qel::driver::LinuxPlatform();  // lives until exit, like the server
    const qel::driver::Platform host = platform->platform();
    // The keep-alives are restored by now; requests still running on other threads are not awaited, and
    // no static object is torn down under them.
    std::_Exit(qel::driver::runComputerDriver(host));
}
