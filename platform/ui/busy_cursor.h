#pragma once

namespace brevora {

// Shows the busy cursor over the program's windows for as long as it lives. A request
// blocks the window; the cursor tells the user why. Nests: the cursor comes back when the
// outermost one goes.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Whether a busy cursor is showing now.
    static bool showing();
};

}  // namespace brevora
