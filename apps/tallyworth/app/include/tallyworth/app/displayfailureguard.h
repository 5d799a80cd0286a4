#pragma once

namespace tallyworth {

// While it lives (around the making of the GUI application object), a start the toolkit
// cannot go on with ends the program with exit code 1 and one line instead of the
// toolkit's abort and its advice to reinstall: a display that cannot be opened is named
// as such, with DISPLAY and WAYLAND_DISPLAY; any other failure (a platform plugin not
// found or not loaded) with the toolkit's own cause. The toolkit's other messages of that
// time are held and passed on when the guard ends. One guard at a time.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

} // namespace tallyworth
