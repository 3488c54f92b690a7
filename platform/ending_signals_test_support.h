// Every catchable signal whose default ends the process, as the tests of the
// interrupt cleanup send them (SIGPIPE and SIGXFSZ among them, as another
// process sends them). POSIX only; used only by tests.
#pragma once

#include <csignal>

namespace tarvosen {

namespace test_support {

inline constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,
                                         SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
                                         SIGPROF,   SIGXCPU,
#ifdef SIGPWR
                                         SIGPWR,
#endif
#ifdef SIGIO
                                         SIGIO,
#endif
#ifdef SIGSTKFLT
                                         SIGSTKFLT,
#endif
                                         SIGPIPE,   SIGXFSZ};

}  // namespace test_support

}  // namespace tarvosen
