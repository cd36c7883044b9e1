// Event texts: a prefix ("+" down, "-" up, "*" repeat) and an event name
// ("a", "pgdown", "mb1", "mwup", "jb3", "povFR", ...).
#pragma once

#include <string>

#include "kv/event.h"

// Splits an event text into its prefix and name; true when a prefix was
// written. A text of one character is the key itself, pressed.
bool B_SplitEventText(const char* text, char* prefix, const char** name);
// Reads a name with its prefix into an event; never fails (a button number
// outside 1..32 gives an empty mask, an unknown hat direction -1).
InputEvent B_ReadEvent(char prefix, const char* name);
// The text of a key, button or hat event (empty for a key without a name or
// character); other event types are a fatal error.
std::string B_EventText(const InputEvent& ev);
// Equal types, and equal keys or hat directions, or masks sharing a button.
bool B_EventsMatch(const InputEvent& a, const InputEvent& b);
bool B_IsButtonEvent(const InputEvent& ev);
