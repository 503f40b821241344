#pragma once

namespace brevora {

// Lets pending window events run from inside a handler, at the few places an exchange
// allows it (after a transfer, after the charset sniff). A click processed here runs its
// handler nested in the current one.
//
// The window installs its toolkit's pump with set_event_pump at start-up; until then, or
// after set_event_pump(nullptr), nothing runs, as in a program without a window. Install
// the pump before any exchange starts, on the thread that runs the window.
using EventPump = void (*)();
void set_event_pump(EventPump pump);

void pump_pending_events();

// How many times pump_pending_events has run in this process; tests read it to see where
// an exchange let events through.
long pump_pending_events_count();

}  // namespace brevora
