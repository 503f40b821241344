#include "net/event_pump.h"

#include <QCoreApplication>

#include <atomic>

namespace brevora {
namespace {

EventPump installed_pump = nullptr;
// Counted from whichever thread runs an exchange (the command-line program runs several).
std::atomic<long> pump_count = 0;

void process_qt_events() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

void set_event_pump(EventPump pump) {
    installed_pump = pump;
}

void pump_pending_events() {
    ++pump_count;
    (installed_pump != nullptr ? installed_pump : process_qt_events)();
}

long pump_pending_events_count() {
    return pump_count;
}

}  // namespace brevora
