#include "net/event_pump.h"

#include <atomic>

namespace brevora {
namespace {

EventPump installed_pump = nullptr;
// Counted from every thread that runs an exchange; only the GUI thread installs a pump.
std::atomic<long> pump_count = 0;

}  // namespace

void set_event_pump(EventPump pump) {
    installed_pump = pump;
}

void pump_pending_events() {
    ++pump_count;
    if (installed_pump != nullptr) {
        installed_pump();
    }
}

long pump_pending_events_count() {
    return pump_count;
}

}  // namespace brevora
