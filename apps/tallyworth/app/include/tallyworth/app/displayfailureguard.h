#pragma once

namespace tallyworth {

// While it lives (around the making of the GUI application object), a display that cannot
// be opened ends the program with one line that says so and names DISPLAY and
// WAYLAND_DISPLAY, and exit code 1, instead of the toolkit's abort and its advice to
// reinstall. The toolkit's other messages of that time are held and passed on when the
// guard ends. One guard at a time.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

} // namespace tallyworth
