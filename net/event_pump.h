#pragma once

namespace brevora {

// Lets pending window events run from inside a handler, at the few places an exchange
// allows it (after a transfer, after the charset sniff). A click processed here runs its
// handler nested in the current one.
//
// The application installs its window toolkit's pump with set_event_pump; until then, or
// after set_event_pump(nullptr), pending Qt events are processed when a QCoreApplication
// exists and nothing happens otherwise. GUI thread only.
using EventPump = void (*)();
void set_event_pump(EventPump pump);

void pump_pending_events();

// How many times pump_pending_events has run in this process; tests read it to see where
// an exchange let events through.
long pump_pending_events_count();

}  // namespace brevora
