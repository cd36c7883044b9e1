// An X display for the tests that draw into a real window.
#pragma once

// Makes sure DISPLAY names a server: keeps the one given, or starts a
// private Xvfb on a free display number for the rest of the process (it is
// stopped at exit). Returns false when no server could be started.
bool KvEnsureDisplay();
