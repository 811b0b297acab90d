#pragma once
// Threads of the host are started detached and never joined; one that cannot be started is a
// failed internal check.
#include <functional>

namespace lt {

void start_host_thread(std::function<void()> body);

} // namespace lt
